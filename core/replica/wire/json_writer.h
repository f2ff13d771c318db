#pragma once

// The compact JSON form of the sync records: no whitespace, and in strings only the quotation
// mark, the reverse solidus and control characters escaped. Byte lengths of this form count
// against the upload limits, so it must never grow.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quenza::sync::json {

void write_string(std::string& out, std::string_view text);
void write_value(std::string& out, const nlohmann::ordered_json& value);
std::string compact(const nlohmann::ordered_json& value);

} // namespace quenza::sync::json

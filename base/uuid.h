#pragma once

// UUIDs in their hyphenated lower-case text form: random (version 4) for new identities,
// name-based (version 5) where the same name must always give the same identity.

#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string uuid_v4();
// `namespace_uuid` must be a valid UUID text; the result is stable for equal inputs.
std::string uuid_v5(std::string_view namespace_uuid, std::string_view name);
// The canonical lower-case form of a UUID text, or nothing when it is not a UUID.
std::optional<std::string> canonical_uuid(std::string_view text);

} // namespace base

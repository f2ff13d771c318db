#pragma once

// application/x-www-form-urlencoded, as browsers write and read it: letters, digits and
// "*-._" kept, space as "+", every other byte as %XX. Used for the authorization URL's
// query, the token requests' bodies and the sign-in callback's query.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenza::cloud {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

std::string form_encode(const FormPairs& pairs);
// Splits on "&", skips empty pieces, splits each at its first "="; "+" reads as a space and
// a "%" not followed by two hex digits is kept as it is.
FormPairs form_decode(std::string_view query);

} // namespace quenza::cloud

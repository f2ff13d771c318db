/*
 * Converts between UUID text and libuuid's binary value; the public functions all format their
 * result through one helper, which gives them the same lower-case layout.
 */
#include "base/uuid.h"

#include <string>

#include <uuid/uuid.h>

#include "base/error.h"

namespace base {

namespace {

std::string unparse(const uuid_t value) {
    // Room for 36 characters and the terminating zero.
    char text[37];
    uuid_unparse_lower(value, text);
    return std::string(text);
}

bool parse(std::string_view text, uuid_t out) {
    if (text.size() != 36) {
        return false;
    }
    // uuid_parse reads up to a terminating zero, which a string_view need not have.
    std::string copy(text);
    return uuid_parse(copy.c_str(), out) == 0;
}

} // namespace

std::string uuid_v4() {
    uuid_t value;
    uuid_generate_random(value);
    return unparse(value);
}

std::string uuid_v5(std::string_view namespace_uuid, std::string_view name) {
    uuid_t ns;
    if (!parse(namespace_uuid, ns)) {
        fatal("uuid_v5 needs a valid namespace UUID");
    }
    uuid_t value;
    uuid_generate_sha1(value, ns, name.data(), name.size());
    return unparse(value);
}

std::optional<std::string> canonical_uuid(std::string_view text) {
    uuid_t value;
    if (!parse(text, value)) {
        return std::nullopt;
    }
    // Formatting the parsed value again, rather than returning the input, is what lowers
    // upper-case digits.
    return unparse(value);
}

} // namespace base

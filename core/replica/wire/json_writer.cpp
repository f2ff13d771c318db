/*
 * Appends JSON text without whitespace to a string the caller owns. write_value walks a value
 * recursively and passes strings and member names to write_string for quoting and escaping;
 * compact starts that walk on an empty buffer. Existing content of the buffer is kept, so callers
 * can build larger text around these calls.
 */
#include "core/replica/wire/json_writer.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quenza::sync::json {

void write_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        // Where plain char is signed, the bytes of a multi-byte UTF-8 character are negative and
        // would pass the test for below 0x20; the unsigned copy keeps them out of that branch.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20) {
                out += fmt::format("\\u{:04x}", byte);
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void write_value(std::string& out, const nlohmann::ordered_json& value) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded:
        out += "null";
        break;
    case Type::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Type::number_integer:
        out += std::to_string(value.get<int64_t>());
        break;
    case Type::number_unsigned:
        out += std::to_string(value.get<uint64_t>());
        break;
    case Type::number_float:
        // dump keeps a float recognisable as one, 1.0 and not 1, and gives null for NaN and
        // infinity, which JSON cannot express.
        out += value.dump();
        break;
    case Type::string:
        write_string(out, value.get_ref<const std::string&>());
        break;
    case Type::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) {
                out += ',';
            }
            first = false;
            write_value(out, item);
        }
        out += ']';
        break;
    }
    case Type::object: {
        out += '{';
        bool first = true;
        // ordered_json iterates in insertion order, so members are not sorted here.
        for (const auto& [name, member] : value.items()) {
            if (!first) {
                out += ',';
            }
            first = false;
            write_string(out, name);
            out += ':';
            write_value(out, member);
        }
        out += '}';
        break;
    }
    case Type::binary:
        out += "null";
        break;
    }
}

std::string compact(const nlohmann::ordered_json& value) {
    std::string out;
    write_value(out, value);
    return out;
}

} // namespace quenza::sync::json

/*
 * Converts between name and value pairs and URL-encoded form text. Both directions treat names and
 * values alike, and pairs keep their order and their duplicates, so a caller that needs a unique
 * name has to count.
 */
#include "core/cloud/form.h"

#include "base/hex.h"

namespace quenza::cloud {

namespace {

bool is_kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

void encode_into(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // Unsigned bytes keep `c >> 4` within 0 to 15 for text outside ASCII. "sync apps" becomes
    // "sync+apps", and ":" (0x3A) becomes "%3A".
    for (unsigned char c : text) {
        if (is_kept(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            // A "%" without two hex digits after it is no error and stays as it is: "100%" decodes
            // to "100%", while "%2F" gives "/".
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && base::hex_value(text[i + 1]) >= 0 &&
                   base::hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(base::hex_value(text[i + 1]) * 16 + base::hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string form_encode(const FormPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) {
            out += '&';
        }
        encode_into(out, name);
        out += '=';
        encode_into(out, value);
    }
    return out;
}

// Splits before decoding, so an escaped "%26" or "%3D" stays inside its value. "a=1&&b" gives
// ("a", "1") and ("b", ""), and "a=b=c" gives ("a", "b=c").
FormPairs form_decode(std::string_view query) {
    FormPairs pairs;
    while (!query.empty()) {
        auto end = query.find('&');
        auto piece = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (piece.empty()) {
            continue;
        }
        auto equals = piece.find('=');
        if (equals == std::string_view::npos) {
            pairs.emplace_back(decode(piece), std::string());
        } else {
            pairs.emplace_back(decode(piece.substr(0, equals)), decode(piece.substr(equals + 1)));
        }
    }
    return pairs;
}

} // namespace quenza::cloud

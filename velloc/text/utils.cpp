/*
 * Produces the marker text of a list item and extracts the encoded image from a data: URL. For a
 * URL, control runs from the scheme check through splitting at the first comma and matching the
 * MIME type to percent-decoding and, if requested, base64-decoding the body. A malformed or
 * unsupported URL ends in a null pointer, not in a partial image. The helpers work on ASCII bytes
 * alone and keep no state, so the locale has no influence.
 */
#include "velloc/text/utils.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/hex.h"

namespace velloc::utils {

namespace {

constexpr uint32_t max_number = 4294967295u;

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

// Vertical tab is left out, so it is neither trimmed nor skipped inside base64 data.
bool is_ascii_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trim_ascii_whitespace(std::string_view text) {
    while (!text.empty() && is_ascii_whitespace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_whitespace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the percent sign; otherwise the sign is kept
        // literally, as in "%4" or "%zz". For "%41" the result is 4 * 16 + 1 = 65, the letter A.
        if (text[i] == '%' && i + 2 < text.size() && base::hex_value(text[i + 1]) >= 0 &&
            base::hex_value(text[i + 2]) >= 0) {
            out += char(base::hex_value(text[i + 1]) * 16 + base::hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The forgiving base64 decode of the WHATWG infra standard.
std::optional<std::vector<uint8_t>> forgiving_base64(std::string_view text) {
    std::string data;
    for (char c : text) {
        if (!is_ascii_whitespace(c)) {
            data += c;
        }
    }
    // Padding is removed only when the length is a multiple of four, so at least three characters
    // remain after the first pop. "QQ==" becomes "QQ", while "QQ=" keeps its sign and fails in the
    // loop below.
    if (data.size() % 4 == 0 && !data.empty() && data.back() == '=') {
        data.pop_back();
        if (data.back() == '=') {
            data.pop_back();
        }
    }
    // One leftover character carries six bits, too few for a byte.
    if (data.size() % 4 == 1) {
        return std::nullopt;
    }
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') {
            return c - 'A';
        }
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 26;
        }
        if (c >= '0' && c <= '9') {
            return c - '0' + 52;
        }
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : data) {
        int v = value(c);
        if (v < 0) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((buffer >> bits) & 0xff));
        }
    }
    return out;
}

// Matches exactly, so the caller passes the type in lower case and without parameters.
std::optional<ImageFormat> image_format(std::string_view mime) {
    if (mime == "image/png") {
        return ImageFormat::Png;
    }
    if (mime == "image/jpeg" || mime == "image/jpg") {
        return ImageFormat::Jpeg;
    }
    if (mime == "image/gif") {
        return ImageFormat::Gif;
    }
    if (mime == "image/bmp") {
        return ImageFormat::Bmp;
    }
    if (mime == "image/webp") {
        return ImageFormat::Webp;
    }
    if (mime == "image/svg+xml") {
        return ImageFormat::Svg;
    }
    return std::nullopt;
}

} // namespace

std::string list_item_prefix(size_t index, std::optional<uint32_t> start, bool ordered, size_t depth) {
    if (!ordered) {
        static constexpr std::array<const char*, 5> bullets { "•", "◦", "▪", "‣", "⁃" };
        // Depths past the last bullet reuse it: depth 7 takes index 4.
        return fmt::format("{} ", bullets[std::min<size_t>(depth, bullets.size() - 1)]);
    }
    uint64_t n = 0;
    // Tested before adding, so the 64-bit sums below cannot wrap. Start 5 with index 2 gives 7;
    // without a start, index 2 gives 3.
    if (index > max_number) {
        n = max_number;
    } else if (start) {
        n = std::min<uint64_t>(uint64_t(*start) + index, max_number);
    } else {
        n = std::min<uint64_t>(uint64_t(index) + 1, max_number);
    }
    // A list that starts at zero keeps digits at every depth, because zero has no letter.
    if (depth == 0 || start == 0u) {
        return fmt::format("{}. ", n);
    }
    // Letters repeat after 26: number 1 is A, 26 is Z and 27 is A again. Depth 1 takes capitals,
    // deeper levels small letters.
    uint64_t k = n == 0 ? 0 : n - 1;
    const char* letters = depth == 1 ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "abcdefghijklmnopqrstuvwxyz";
    return fmt::format("{}. ", letters[k % 26]);
}

std::shared_ptr<const DataImage> data_url_image(std::string_view url) {
    url = trim_ascii_whitespace(url);
    if (url.size() < 5 || lower(url.substr(0, 5)) != "data:") {
        return nullptr;
    }
    auto rest = url.substr(5);
    // A fragment is not part of the data.
    rest = rest.substr(0, rest.find('#'));
    size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
        return nullptr;
    }
    auto mime_part = trim_ascii_whitespace(rest.substr(0, comma));
    auto body = rest.substr(comma + 1);
    bool base64 = false;
    // Only the last parameter can switch on base64. "image/png;base64;x=1" is therefore read as
    // plain percent-encoded data.
    if (size_t semicolon = mime_part.rfind(';'); semicolon != std::string_view::npos) {
        auto parameter = trim_ascii_whitespace(mime_part.substr(semicolon + 1));
        if (lower(parameter) == "base64") {
            base64 = true;
            mime_part = mime_part.substr(0, semicolon);
        }
    }
    auto essence = lower(trim_ascii_whitespace(mime_part.substr(0, mime_part.find(';'))));
    size_t slash = essence.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == essence.size()) {
        return nullptr;
    }
    auto format = image_format(essence);
    if (!format) {
        return nullptr;
    }
    // Escapes are resolved first, so "%2B" and "%3D" reach the base64 decoder as "+" and "=".
    std::string decoded = percent_decode(body);
    std::vector<uint8_t> bytes;
    if (base64) {
        auto decoded_bytes = forgiving_base64(decoded);
        if (!decoded_bytes) {
            return nullptr;
        }
        bytes = std::move(*decoded_bytes);
    } else {
        bytes.assign(decoded.begin(), decoded.end());
    }
    // The bytes are not checked against the format, and an empty body still yields an image with
    // no bytes.
    return std::make_shared<const DataImage>(DataImage { *format, std::move(bytes) });
}

} // namespace velloc::utils

#include "app/main_view/links.h"

namespace quenza {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_trailing_punctuation(char c) {
    return std::string_view(".,;:!?)]}>'\"").find(c) != std::string_view::npos;
}

template<typename F> void for_each_link(std::string_view text, F f) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        size_t end = i;
        while (end > start && is_trailing_punctuation(text[end - 1])) {
            --end;
        }
        std::string_view word = text.substr(start, end - start);
        size_t scheme = word.starts_with("https://") ? 8 : word.starts_with("http://") ? 7 : 0;
        if (scheme && word.size() > scheme && !f(ByteRange { start, end })) {
            return;
        }
    }
}

} // namespace

std::vector<ByteRange> http_url_ranges(std::string_view text) {
    std::vector<ByteRange> ranges;
    for_each_link(text, [&](ByteRange range) {
        ranges.push_back(range);
        return true;
    });
    return ranges;
}

std::optional<std::string> first_http_url(std::string_view text) {
    std::optional<std::string> url;
    for_each_link(text, [&](ByteRange range) {
        url = std::string(text.substr(range.start, range.end - range.start));
        return false;
    });
    return url;
}

} // namespace quenza

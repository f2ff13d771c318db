#include "velloc/text/format/html_guard.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "velloc/text/format/html_minify.h"

namespace velloc::html {

namespace {

// Elements that do not nest: void elements, and those whose end tag is implied by the next
// one of their kind.
constexpr std::array<std::string_view, 12> not_nesting {
    "p", "li", "dt", "dd", "tr", "td", "th", "option", "tbody", "thead", "tfoot", "colgroup"
};

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':';
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

size_t find_case_insensitive(std::string_view text, std::string_view needle, size_t from) {
    for (size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (lower(text.substr(at, needle.size())) == needle) {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::string bound_nesting(std::string_view html) {
    size_t depth = 0;
    size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        if (html.substr(at).starts_with("<!--")) {
            size_t end = html.find("-->", at + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        bool closing = at + 1 < html.size() && html[at + 1] == '/';
        size_t name_start = at + (closing ? 2 : 1);
        size_t name_end = name_start;
        while (name_end < html.size() && is_name_char(html[name_end])) {
            ++name_end;
        }
        if (name_end == name_start || !std::isalpha(static_cast<unsigned char>(html[name_start]))) {
            ++at;
            continue;
        }
        std::string name = lower(html.substr(name_start, name_end - name_start));
        size_t tag_end = html.find('>', name_end);
        tag_end = tag_end == std::string_view::npos ? html.size() : tag_end + 1;
        bool counts = !html5minify::is_self_closing(name) &&
                      std::find(not_nesting.begin(), not_nesting.end(), name) == not_nesting.end();
        if (closing) {
            if (counts && depth > 0) {
                --depth;
            }
        } else if (counts && !(tag_end >= 2 && html[tag_end - 2] == '/')) {
            if (++depth > max_nesting) {
                std::string out(html.substr(0, at));
                for (char c : html.substr(at)) {
                    if (c == '<') {
                        out += "&lt;";
                    } else if (c == '&') {
                        out += "&amp;";
                    } else {
                        out += c;
                    }
                }
                return out;
            }
            if (name == "script" || name == "style" || name == "textarea" || name == "title") {
                // Raw text up to the end tag holds no tags.
                size_t end = find_case_insensitive(html, "</" + name, tag_end);
                if (end != std::string_view::npos) {
                    --depth;
                    size_t close = html.find('>', end);
                    at = close == std::string_view::npos ? html.size() : close + 1;
                    continue;
                }
            }
        }
        at = tag_end;
    }
    return {};
}

} // namespace velloc::html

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

// Elements whose content up to their end tag is text.
constexpr std::array<std::string_view, 9> raw_text { "script", "style",   "textarea", "title",    "xmp",
                                                     "iframe", "noembed", "noframes", "plaintext" };

// One past the ">" that ends the tag whose name ends at `from`; quoted attribute values may hold
// ">".
size_t end_of_tag(std::string_view html, size_t from) {
    char quote = 0;
    for (size_t i = from; i < html.size(); ++i) {
        char c = html[i];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return html.size();
}

void escape_into(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
}

} // namespace

std::string bound_nesting(std::string_view html) {
    std::string out;
    // Up to where `html` has been copied to `out`; `out` is made only once a tag goes.
    size_t copied = 0;
    bool dropped = false;
    auto drop = [&](size_t from, size_t to) {
        out.append(html.substr(copied, from - copied));
        copied = to;
        dropped = true;
    };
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
        size_t tag_end = end_of_tag(html, name_end);
        bool counts = !html5minify::is_self_closing(name) &&
                      std::find(not_nesting.begin(), not_nesting.end(), name) == not_nesting.end();
        if (closing) {
            if (counts && depth > 0) {
                if (depth > max_nesting) {
                    drop(at, tag_end);
                }
                --depth;
            }
            at = tag_end;
            continue;
        }
        if (!counts || (tag_end >= 2 && html[tag_end - 2] == '/')) {
            at = tag_end;
            continue;
        }
        bool too_deep = ++depth > max_nesting;
        if (too_deep) {
            drop(at, tag_end);
        }
        if (std::find(raw_text.begin(), raw_text.end(), name) != raw_text.end()) {
            // Raw text up to the end tag holds no tags.
            size_t end = find_case_insensitive(html, "</" + name, tag_end);
            size_t after = end == std::string_view::npos ? html.size() : end_of_tag(html, end + 2);
            if (too_deep) {
                drop(tag_end, after);
                if (name != "script" && name != "style") {
                    // Without its element the text would read as markup.
                    escape_into(out, html.substr(tag_end, std::min(end, html.size()) - tag_end));
                }
            }
            --depth;
            at = after;
            continue;
        }
        at = tag_end;
    }
    if (!dropped) {
        return {};
    }
    out.append(html.substr(copied));
    return out;
}

} // namespace velloc::html

#include "velloc/text/format/math_spans.h"

#include "velloc/text/format/byte_scan.h"

namespace velloc::markdown {

namespace {

// A byte that may start Markdown; ":" and "w" only with "://" and "www." after them.
bool may_trigger(char c) {
    return c == '!' || c == '&' || c == '*' || c == '<' || c == '[' || c == '\\' || c == '_' || c == '`' ||
           c == '~' || c == ':' || c == 'w';
}

bool triggers_at(std::string_view slice, size_t i) {
    char c = slice[i];
    if (c == ':') {
        return slice.substr(i).starts_with("://");
    }
    if (c == 'w') {
        return slice.substr(i).starts_with("www.");
    }
    return may_trigger(c);
}

} // namespace

bool has_reparse_trigger(std::string_view slice) {
    // Whole texts are scanned: a closer look only when a candidate byte is in them.
    if (!has_any_byte<'!', '&', '*', '<', '[', '\\', '_', '`', '~', ':', 'w'>(slice)) {
        return false;
    }
    for (size_t i = 0; i < slice.size(); ++i) {
        if (triggers_at(slice, i)) {
            return true;
        }
    }
    return false;
}

} // namespace velloc::markdown

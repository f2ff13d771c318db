#include "velloc/input/mask_pattern.h"

#include "base/utf8.h"

namespace velloc {

MaskPattern MaskPattern::number(char thousands, char decimal) {
    MaskPattern mask;
    mask.m_kind = Kind::Number;
    mask.m_thousands = thousands;
    mask.m_decimal = decimal;
    return mask;
}

bool MaskPattern::is_in_force() const {
    return m_kind == Kind::Number || (m_kind == Kind::Pattern && !m_pattern.empty());
}

bool MaskPattern::is_valid(std::string_view text) const {
    if (m_kind != Kind::Number) {
        return true;
    }
    bool seen_decimal = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if ((c >= '0' && c <= '9') || c == m_thousands || ((c == '-' || c == '+') && i == 0)) {
            continue;
        }
        if (c == m_decimal && !seen_decimal) {
            seen_decimal = true;
            continue;
        }
        return false;
    }
    return true;
}

std::string MaskPattern::mask(std::string_view text) const {
    return std::string(text);
}

std::string MaskPattern::unmask_number(std::string_view text) const {
    std::string out;
    for (char c : text) {
        if (c == m_thousands) {
            continue;
        }
        out.push_back(c == m_decimal ? '.' : c);
    }
    return out;
}

namespace mask_pattern {

std::string normalize_number_input(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool changed = false;
    size_t i = 0;
    while (i < text.size()) {
        size_t len = std::min(base::utf8::char_len(text[i]), text.size() - i);
        char32_t c = base::utf8::decode(text.substr(i, len));
        if (c >= 0xFF10 && c <= 0xFF19) {
            out.push_back(static_cast<char>('0' + (c - 0xFF10)));
            changed = true;
        } else if (c >= 0xFF0B && c <= 0xFF0E) {
            out.push_back("+,-."[c - 0xFF0B]);
            changed = true;
        } else if (c == 0x2212) {
            out.push_back('-');
            changed = true;
        } else if (c == 0x3002) {
            out.push_back('.');
            changed = true;
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return changed ? out : std::string(text);
}

} // namespace mask_pattern

} // namespace velloc

/*
 * Formats, strips and checks field text against a fixed pattern of tokens or a number format with
 * grouped thousands. Text is decoded to code points first, so one token stands for one character
 * whatever its byte length. Masking takes raw or partly masked input, while unmasking a pattern
 * goes purely by position and so expects text that masking produced. Validation is looser than
 * masking and accepts unfinished input. Normalizing number input is a separate step, to be run
 * before checking, because the digit test knows only ASCII.
 */
#include "velloc/input/mask_pattern.h"

#include <algorithm>

#include "base/utf8.h"

namespace velloc {

namespace {

std::u32string decode_all(std::string_view text) {
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        // A sequence cut off at the end of the text is limited to the bytes that remain.
        size_t len = std::min(base::utf8::char_len(text[i]), text.size() - i);
        out.push_back(base::utf8::decode(text.substr(i, len)));
        i += len;
    }
    return out;
}

using base::utf8::append;

bool is_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool MaskToken::fits(char32_t c) const {
    switch (kind) {
    case Kind::Digit:
        return is_digit(c);
    case Kind::Letter:
        return is_letter(c);
    case Kind::Alphanumeric:
        return is_digit(c) || is_letter(c);
    case Kind::Literal:
        return c == literal;
    case Kind::Any:
        return true;
    }
    return false;
}

MaskPattern MaskPattern::pattern(std::string_view source) {
    std::vector<MaskToken> tokens;
    std::u32string chars = decode_all(source);
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        switch (c) {
        case '9':
            tokens.push_back({ MaskToken::Kind::Digit, 0 });
            break;
        case 'a':
            tokens.push_back({ MaskToken::Kind::Letter, 0 });
            break;
        case '*':
            tokens.push_back({ MaskToken::Kind::Alphanumeric, 0 });
            break;
        case '?':
            tokens.push_back({ MaskToken::Kind::Any, 0 });
            break;
        case '\\':
            // A backslash makes the next character a literal, so an escaped 9 stands for itself
            // and not for a digit. A backslash at the very end adds no token.
            if (i + 1 < chars.size()) {
                tokens.push_back({ MaskToken::Kind::Literal, chars[++i] });
            }
            break;
        default:
            tokens.push_back({ MaskToken::Kind::Literal, c });
        }
    }
    MaskPattern mask = MaskPattern::tokens(std::move(tokens));
    // Set after the token builder, which stores an empty source string.
    mask.m_pattern = std::make_shared<const std::string>(source);
    return mask;
}

MaskPattern MaskPattern::tokens(std::vector<MaskToken> tokens) {
    MaskPattern mask;
    mask.m_kind = Kind::Pattern;
    mask.m_tokens = std::move(tokens);
    mask.m_pattern = std::make_shared<const std::string>();
    return mask;
}

MaskPattern MaskPattern::number(std::optional<char32_t> separator, std::optional<size_t> fraction) {
    MaskPattern mask;
    mask.m_kind = Kind::Number;
    mask.m_separator = separator;
    mask.m_fraction = fraction;
    return mask;
}

bool MaskPattern::is_in_force() const {
    // A number mask is in force even without a separator, although mask and unmask then return the
    // text unchanged.
    return m_kind == Kind::Number || (m_kind == Kind::Pattern && !m_tokens.empty());
}

// Literals show as themselves and the other tokens as underscores: (99) 9 becomes (__) _.
std::optional<std::string> MaskPattern::placeholder() const {
    if (m_kind != Kind::Pattern) {
        return std::nullopt;
    }
    std::string out;
    for (const MaskToken& token : m_tokens) {
        if (token.kind == MaskToken::Kind::Literal) {
            append(out, token.literal);
        } else {
            out += '_';
        }
    }
    return out;
}

std::string MaskPattern::mask(std::string_view text) const {
    if (m_kind == Kind::None || (m_kind == Kind::Pattern && m_tokens.empty()) ||
        (m_kind == Kind::Number && !m_separator)) {
        return std::string(text);
    }
    std::u32string chars = decode_all(text);
    std::string out;
    if (m_kind == Kind::Pattern) {
        size_t at = 0;
        for (const MaskToken& token : m_tokens) {
            // Stopping when the input runs out keeps trailing literals from appearing early: with
            // (999), 123 gives (123 and the closing bracket comes only with a further character.
            if (at >= chars.size()) {
                break;
            }
            if (token.kind == MaskToken::Kind::Literal) {
                append(out, token.literal);
                // A literal is written whether or not it was typed, but consumed only if it was,
                // so 12 and (12 both give (12.
                if (chars[at] == token.literal) {
                    ++at;
                }
            } else if (token.fits(chars[at])) {
                append(out, chars[at++]);
            } else {
                // The first character that does not fit ends the result; with (999), 1x3 gives (1.
                break;
            }
        }
        return out;
    }

    // Removing old separators first lets already grouped text be grouped anew. With a comma and
    // two fraction digits, 1234567.891 becomes 1,234,567.89.
    std::erase(chars, *m_separator);
    size_t point = chars.find(U'.');
    std::u32string integer = chars.substr(0, point);
    std::u32string fraction;
    if (point != std::u32string::npos) {
        fraction = chars.substr(point + 1);
        // A second point cuts the fraction short: 1.2.3 keeps 1.2.
        fraction = fraction.substr(0, fraction.find(U'.'));
        if (m_fraction && fraction.size() > *m_fraction) {
            fraction.resize(*m_fraction);
        }
    }
    std::optional<char32_t> sign;
    // The last sign in the integer part moves to the front, so 12- becomes -12. It must be taken
    // out before grouping, or it would count as a digit.
    for (size_t i = integer.size(); i-- > 0;) {
        if (integer[i] == '+' || integer[i] == '-') {
            sign = integer[i];
            integer.erase(i, 1);
            break;
        }
    }
    if (sign) {
        append(out, *sign);
    }
    for (size_t i = 0; i < integer.size(); ++i) {
        // A separator goes wherever the digits left are a multiple of three: with seven digits,
        // before positions 1 and 4.
        if (i > 0 && (integer.size() - i) % 3 == 0) {
            append(out, *m_separator);
        }
        append(out, integer[i]);
    }
    // The point is kept even with no digits after it, so 12. can still be typed on. A fraction
    // limit of zero drops it; no limit does not.
    if (point != std::u32string::npos && m_fraction != size_t { 0 }) {
        out += '.';
        for (char32_t c : fraction) {
            append(out, c);
        }
    }
    return out;
}

std::string MaskPattern::unmask(std::string_view text) const {
    if (m_kind == Kind::None || (m_kind == Kind::Number && !m_separator)) {
        return std::string(text);
    }
    std::u32string chars = decode_all(text);
    std::string out;
    if (m_kind == Kind::Pattern) {
        // Compares positions, not contents: with (999), (123 gives 123. Characters beyond the last
        // token are dropped.
        for (size_t i = 0; i < chars.size() && i < m_tokens.size(); ++i) {
            if (m_tokens[i].kind != MaskToken::Kind::Literal) {
                append(out, chars[i]);
            }
        }
        return out;
    }
    for (char32_t c : chars) {
        if (c != *m_separator) {
            append(out, c);
        }
    }
    // Trailing zeros carry no value only after a point: 1,200.50 becomes 1200.5, but 1,200 stays
    // 1200.
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') {
            out.pop_back();
        }
    }
    return out;
}

bool MaskPattern::is_valid(std::string_view text) const {
    if (m_kind == Kind::None || (m_kind == Kind::Pattern && m_tokens.empty())) {
        return true;
    }
    std::u32string chars = decode_all(text);
    if (m_kind == Kind::Pattern) {
        // A token that does not fit is passed over, so literals may be left out and the text may
        // be incomplete. The text is valid if all its characters were used up in order: with
        // (999), 12 and (12 pass, while 12x and 1234 do not.
        size_t at = 0;
        for (const MaskToken& token : m_tokens) {
            if (at < chars.size() && token.fits(chars[at])) {
                ++at;
            }
        }
        return at == chars.size();
    }
    if (chars.empty()) {
        return true;
    }
    size_t point = chars.find(U'.');
    std::u32string integer = chars.substr(0, point);
    std::u32string fraction = point == std::u32string::npos ? std::u32string() : chars.substr(point + 1);
    if (fraction.find(U'.') != std::u32string::npos) {
        return false;
    }
    auto digit_or_separator = [&](char32_t c) { return is_digit(c) || (m_separator && c == *m_separator); };
    for (size_t i = 0; i < integer.size(); ++i) {
        char32_t c = integer[i];
        // A sign is allowed only as the first character, and a sign alone passes, as it may be the
        // start of a number.
        if ((c == '+' || c == '-') && i == 0) {
            continue;
        }
        if (!digit_or_separator(c)) {
            return false;
        }
    }
    // An empty fraction passes, so 12. is valid. The number of fraction digits is not checked
    // here.
    return std::all_of(fraction.begin(), fraction.end(), digit_or_separator);
}

namespace mask_pattern {

// Turns full-width digits and signs, the Unicode minus and the ideographic full stop into ASCII.
// Other characters keep their original bytes. Each replacement is a single byte, so the result
// never outgrows the reserved size.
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
            // The string follows the order of the code points: 0xFF0D is 2 past the first and
            // gives the minus.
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

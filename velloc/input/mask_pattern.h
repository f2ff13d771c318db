#pragma once

// The input mask of a single-line field: none (the default), a pattern of character slots, or a
// number mask that groups the integer digits in threes with a separator and keeps at most
// `fraction` digits after the ".". The field's edit path normalises typed and pasted text,
// checks the edited text with `is_valid` and re-formats it with `mask`; the owner reads the raw
// value back with `unmask`.
//
// Pattern text: "9" a digit, "a" a letter, "*" a letter or digit, "?" any character, a
// backslash makes the next character a literal, and every other character is a literal.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc {

struct MaskToken {
    enum class Kind { Digit, Letter, Alphanumeric, Literal, Any };
    Kind kind { Kind::Any };
    char32_t literal { 0 };

    bool fits(char32_t c) const;
    bool operator==(const MaskToken&) const = default;
};

class MaskPattern {
public:
    enum class Kind { None, Pattern, Number };

    static MaskPattern none() { return {}; }
    static MaskPattern pattern(std::string_view source);
    static MaskPattern tokens(std::vector<MaskToken> tokens);
    static MaskPattern number(std::optional<char32_t> separator = U',', std::optional<size_t> fraction = {});

    Kind kind() const { return m_kind; }
    bool is_number() const { return m_kind == Kind::Number; }
    // A mask that changes or checks text: a number mask, or a pattern with at least one token.
    bool is_in_force() const;

    // "_" for every slot and the literal for every literal; none for other masks.
    std::optional<std::string> placeholder() const;
    std::string mask(std::string_view text) const;
    std::string unmask(std::string_view text) const;
    bool is_valid(std::string_view text) const;

private:
    Kind m_kind { Kind::None };
    std::vector<MaskToken> m_tokens;
    std::shared_ptr<const std::string> m_pattern;
    std::optional<char32_t> m_separator;
    std::optional<size_t> m_fraction;
};

namespace mask_pattern {
// Full-width digits and signs, U+2212 and U+3002 become their ASCII counterparts.
std::string normalize_number_input(std::string_view text);
} // namespace mask_pattern

} // namespace velloc

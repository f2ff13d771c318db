#pragma once

// The input mask of a single-line field: none (the default), a pattern of mask tokens, or a
// number mask with thousands and decimal separators. Only the parts the editing pipeline
// consults live here; the masking itself arrives with the editor services.

#include <string>
#include <string_view>

namespace velloc {

class MaskPattern {
public:
    enum class Kind { None, Pattern, Number };

    static MaskPattern none() { return {}; }
    static MaskPattern number(char thousands = ',', char decimal = '.');

    Kind kind() const { return m_kind; }
    bool is_number() const { return m_kind == Kind::Number; }
    // A number mask, or a pattern with at least one mask token.
    bool is_in_force() const;
    bool is_valid(std::string_view text) const;
    std::string mask(std::string_view text) const;
    // A number mask's text without its thousands separators and with a '.' decimal point.
    std::string unmask_number(std::string_view text) const;

private:
    Kind m_kind { Kind::None };
    std::string m_pattern;
    char m_thousands { ',' };
    char m_decimal { '.' };
};

namespace mask_pattern {
// Full-width digits and signs, U+2212 and U+3002 become their ASCII counterparts.
std::string normalize_number_input(std::string_view text);
} // namespace mask_pattern

} // namespace velloc

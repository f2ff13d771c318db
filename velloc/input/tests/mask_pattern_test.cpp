// Input masks: formatting, raw values, validity and placeholders of pattern and number masks;
// and a single-line field fed by typing and pasting through its mask.

#include <gtest/gtest.h>

#include "velloc/input/mask_pattern.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

// Both calls get the same raw text. For "12+34" mask moves the sign to the front and groups the
// digits, while unmask leaves the sign where it was.
TEST(MaskPattern, NumberMasksGroupCutAndUnmask) {
    struct Case {
        MaskPattern mask;
        std::string text;
        std::string masked;
        std::string unmasked;
    };
    auto comma = MaskPattern::number(U',');
    // Fractions are cut, not rounded: 3.14159 at two places gives 3.14, and at zero places 3.9
    // loses its point as well. Without a separator the text passes through whole, even with a
    // limit of 2. Unmasking drops the fraction's trailing zeros but not the point, so 100.00
    // becomes "100.".
    std::vector<Case> cases = {
        { comma, "1234567.891", "1,234,567.891", "1234567.891" },
        { comma, "-1234", "-1,234", "-1234" },
        { comma, "12.", "12.", "12." },
        { comma, "1,234.500", "1,234.500", "1234.5" },
        { comma, "100.00", "100.00", "100." },
        { comma, "12+34", "+1,234", "12+34" },
        { comma, "1.2.3", "1.2", "1.2.3" },
        { MaskPattern::number(U',', 2), "3.14159", "3.14", "3.14159" },
        { MaskPattern::number(U',', 0), "3.9", "3", "3.9" },
        { MaskPattern::number(std::nullopt, 2), "1234.5678", "1234.5678", "1234.5678" },
        { MaskPattern::number(U' '), "1234567", "1 234 567", "1234567" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.mask.mask(c.text), c.masked);
        EXPECT_EQ(c.mask.unmask(c.text), c.unmasked);
    }
}

TEST(MaskPattern, PatternMasksFillSlotsAndStopWhereTextStopsFitting) {
    // 9 is a digit slot, the brackets are literals. A literal appears when a later character needs
    // it: "12" gives "(12" with no closing bracket, while the 3 of "1234" brings in ")" and then
    // finds no slot.
    auto phone = MaskPattern::pattern("(99)");
    EXPECT_EQ(phone.placeholder(), "(__)");
    EXPECT_EQ(phone.mask("12"), "(12");
    EXPECT_EQ(phone.mask("(12)"), "(12)");
    EXPECT_EQ(phone.mask("1a"), "(1");
    EXPECT_EQ(phone.mask("1234"), "(12)");
    EXPECT_EQ(phone.unmask("(12)"), "12");
    // Validity accepts the text with or without its literals but, unlike mask, refuses leftover
    // characters such as the 3 of "123".
    EXPECT_TRUE(phone.is_valid("12"));
    EXPECT_TRUE(phone.is_valid("(12)"));
    EXPECT_FALSE(phone.is_valid("123"));

    // The escaped 9 is a literal, not a slot: the placeholder shows it as it is, and unmask strips
    // it together with the hyphen.
    auto plate = MaskPattern::pattern("aa-999\\9");
    EXPECT_EQ(plate.placeholder(), "__-___9");
    EXPECT_EQ(plate.mask("AB123"), "AB-123");
    EXPECT_EQ(plate.unmask("AB-1239"), "AB123");
    EXPECT_FALSE(MaskPattern::number().placeholder().has_value());
}

TEST(MaskPattern, NumberValidity) {
    auto mask = MaskPattern::number(U',');
    // Half-typed numbers have to pass, or they couldn't be typed: the empty text, "12." and ".5"
    // are valid. A sign is accepted at the front alone, and one point at most.
    for (const char* valid : { "", "+12", "-1,234.5", "12.", ".5" }) {
        EXPECT_TRUE(mask.is_valid(valid)) << valid;
    }
    for (const char* invalid : { "1+2", "1.2.3", "12a", "--1", "1.-2" }) {
        EXPECT_FALSE(mask.is_valid(invalid)) << invalid;
    }
}

TEST(MaskPattern, FullWidthNumberInputBecomesAscii) {
    EXPECT_EQ(mask_pattern::normalize_number_input("\xEF\xBC\x91\xEF\xBC\x92\xE3\x80\x82\xEF\xBC\x95"),
              "12.5");
    // The literal is split because a hex escape takes as many hex digits as follow: joined, the 3
    // would become part of the escape.
    EXPECT_EQ(mask_pattern::normalize_number_input("\xE2\x88\x92"
                                                   "3"),
              "-3");
}

// Typing and pasting into a masked single-line field.
TEST(MaskedField, TypedAndPastedTextGoesThroughTheMask) {
    struct Step {
        enum class Kind { Type, Paste } kind;
        std::string text;
    };
    struct Case {
        const char* name;
        MaskPattern mask;
        std::vector<Step> steps;
        std::string text;
        size_t caret;
    };
    using K = Step::Kind;
    // Typing refuses single characters, a paste is refused whole: typing "123" still leaves "(12",
    // while pasting "ab" after "1" adds nothing. The caret counts in the masked text: after
    // "1,234,567" it is at 9, seven digits and two commas.
    std::vector<Case> cases = {
        { "slots fill", MaskPattern::pattern("(99)"), { { K::Type, "12" } }, "(12", 3 },
        { "a character past the slots is refused",
          MaskPattern::pattern("(99)"),
          { { K::Type, "123" } },
          "(12",
          3 },
        { "a letter in a digit slot is refused",
          MaskPattern::pattern("(99)"),
          { { K::Type, "1x" } },
          "(1",
          2 },
        { "a paste that fails the mask changes nothing",
          MaskPattern::pattern("(99)"),
          { { K::Type, "1" }, { K::Paste, "ab" } },
          "(1",
          2 },
        { "a paste that fits", MaskPattern::pattern("99-99"), { { K::Paste, "1234" } }, "12-34", 5 },
        { "digits group as typed", MaskPattern::number(U','), { { K::Type, "1234567" } }, "1,234,567", 9 },
        { "a fraction is cut", MaskPattern::number(U',', 2), { { K::Type, "1234.567" } }, "1,234.56", 8 },
        { "a pasted number is grouped",
          MaskPattern::number(U','),
          { { K::Paste, "-98765.4" } },
          "-98,765.4",
          9 },
        { "a pasted word is refused",
          MaskPattern::number(U','),
          { { K::Type, "12" }, { K::Paste, "abc" } },
          "12",
          2 },
        { "full-width digits arrive as digits",
          MaskPattern::number(U','),
          { { K::Paste, "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94" } },
          "1,234",
          5 },
        { "line breaks are dropped from a paste",
          MaskPattern::none(),
          { { K::Paste, "ab\r\ncd\n" } },
          "abcd",
          4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldFixture f(InputMode {}, [&](InputBaseState s) { return std::move(s).mask(c.mask); });
        for (const auto& step : c.steps) {
            if (step.kind == K::Type) {
                f.type(step.text);
            } else {
                // The clipboard must be filled before the key press that reads it.
                f.t.platform.write_to_clipboard(ui::ClipboardItem::plain(step.text));
                f.keys("cmd-v");
            }
        }
        EXPECT_EQ(f.text(), c.text);
        EXPECT_EQ(f.ranges(), carets({ c.caret }));
    }
}

TEST(MaskedField, TheOwnerReadsTheRawValue) {
    FieldFixture f(InputMode {},
                   [](InputBaseState s) { return std::move(s).mask(MaskPattern::number(U',')); });
    f.type("1234.50");
    EXPECT_EQ(f.text(), "1,234.50");
    // The field's text stays masked; the raw value loses the comma and the last zero, as in the
    // unmask cases above.
    EXPECT_EQ(f.state().unmask_value(), "1234.5");
    EXPECT_EQ(f.state().presentation().mask_placeholder, std::nullopt);
}

} // namespace
} // namespace velloc::test

#include "base/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace base::utf8 {
namespace {

TEST(Utf8Test, ValidationRejectsEveryMalformedForm) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        { "", true },
        { "plain ascii", true },
        { "a\xC3\xB1"
          "b",
          true },                      // ñ
        { "\xE2\x82\xAC", true },      // €
        { "\xF0\x9F\x98\x80", true },  // 😀
        { "\xF4\x8F\xBF\xBF", true },  // U+10FFFF
        { "\x80", false },             // stray continuation
        { "\xC3", false },             // truncated
        { "\xC0\xAF", false },         // overlong '/'
        { "\xE0\x80\xAF", false },     // overlong
        { "\xED\xA0\x80", false },     // surrogate half
        { "\xF4\x90\x80\x80", false }, // above U+10FFFF
        { "\xF0\x9F\x98", false },     // truncated emoji
        { "ok\xFFok", false },
        // Past runs of ASCII read eight bytes at a time, at every alignment.
        { "0123456789abcdef\xE2\x82\xAC"
          "0123456789",
          true },
        { "0123456\xF0\x9F\x98\x80", true },
        { "eight ascii bytes then \x80", false },
        { "01234567\xC3", false },
        { "0123456789abcdef0\xED\xA0\x80", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid(c.text), c.valid) << c.text;
        std::string repaired = make_valid(c.text);
        EXPECT_TRUE(is_valid(repaired));
        if (c.valid) {
            EXPECT_EQ(repaired, c.text);
        }
    }
    EXPECT_EQ(make_valid("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(Utf8Test, RepairReplacesEachMaximalInvalidPartOnce) {
    // A truncated emoji is one replacement; two stray bytes are two.
    EXPECT_EQ(make_valid("a\xF0\x9F\x98"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(make_valid("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(make_valid("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Test, CountsCharactersAndUtf16UnitsAcrossWordBoundaries) {
    // Long enough to cross the eight-byte steps, with every width at every alignment.
    std::string text;
    size_t chars = 0, units = 0;
    const char32_t samples[] = { U'a', U'\u00F1', U'\u20AC', U'\U0001F600', U'\n' };
    for (int i = 0; i < 200; ++i) {
        char32_t c = samples[(i * 7 + i / 5) % 5];
        append(text, c);
        ++chars;
        units += c > 0xFFFF ? 2 : 1;
        EXPECT_EQ(count_chars(text), chars);
        EXPECT_EQ(count_utf16(text), units);
        EXPECT_EQ(decode_last(text), c);
    }
    EXPECT_EQ(decode("\xF0\x9F\x98\x80"), U'\U0001F600');
}

} // namespace
} // namespace base::utf8

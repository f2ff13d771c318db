// The kit's language rules through a code editor's keys: Python indents after a colon and
// outdents before a closer, JSON closes only its three pairs, plain text closes nothing, and
// `kit::init` installs the provider for every field that names its language.

#include <gtest/gtest.h>

#include "kit/init.h"
#include "kit/languages.h"
#include "velloc/input/tests/field_fixture.h"

namespace kit {
namespace {

using velloc::test::carets;
using velloc::test::FieldFixture;

struct Case {
    const char* language;
    std::string text;
    size_t caret;
    std::string input;
    bool keys;
    std::string expected;
};

TEST(KitLanguages, RulesPerLanguageThroughTheRegistry) {
    std::vector<Case> cases = {
        { "python", "def f():", 8, "enter", true, "def f():\n    " },
        { "Python", "        return x)", 16, "enter", true, "        return x\n    )" },
        { "python", "x = ", 4, "'", false, "x = ''" },
        { "json", "", 0, "{", false, "{}" },
        { "json", "", 0, "(", false, "(" },
        { "json", "", 0, "'", false, "'" },
        { "json", "", 0, "\"", false, "\"\"" },
        { "text", "", 0, "(", false, "(" },
        { "text", "", 0, "\"", false, "\"" },
        { "rust", "", 0, "[", false, "[]" },
    };
    for (const auto& c : cases) {
        auto settings = std::make_shared<velloc::LanguageSettings>(velloc::LanguageSettings::make_default());
        settings->provider = std::make_shared<const KitLanguages>();
        FieldFixture f(velloc::EditorMode {}, [&](velloc::InputBaseState s) {
            return std::move(s).language(c.language, velloc::TabSize { 4, false }, settings);
        });
        f.set(c.text, carets({ c.caret }));
        if (c.keys) {
            f.keys(c.input);
        } else {
            f.type(c.input);
        }
        EXPECT_EQ(f.text(), c.expected) << c.language << " " << c.input;
    }
}

TEST(KitLanguages, InitInstallsTheProvider) {
    ui::test::TestApp t;
    init(t.app);
    auto settings = velloc::Languages::global(t.app);
    EXPECT_NE(dynamic_cast<const KitLanguages*>(settings->provider.get()), nullptr);
    auto text = settings->config_for("Text");
    EXPECT_TRUE(text->closing_pairs().begin() == text->closing_pairs().end());
    EXPECT_TRUE(settings->config_for("python")->opens_indent("class A:"));
    EXPECT_FALSE(settings->config_for("rust")->opens_indent("class A:"));
}

} // namespace
} // namespace kit

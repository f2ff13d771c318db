// The demo provider in a code editor: typing completes words of the document, colour literals
// arrive as document colours after the pause, the hover names the word and the definition is
// its first whole occurrence.

#include <gtest/gtest.h>

#include "kit/demo_language_provider.h"
#include "velloc/input/tests/field_fixture.h"

namespace kit {
namespace {

using namespace std::chrono_literals;
using velloc::test::carets;
using velloc::test::FieldFixture;

// The two lines are 22 and 25 bytes long, so the caret at 47 stands at the end of the text, and
// the typed "ba" covers 47 to 49, the range that the completion later replaces.
TEST(DemoLanguageProvider, CompletesWordsAndFindsColoursInAField) {
    auto provider = std::make_shared<DemoLanguageProvider>();
    FieldFixture f(velloc::EditorMode {}, [&](velloc::InputBaseState s) {
        DemoLanguageProvider::install(provider, *s.lsp);
        return s;
    });
    f.set("background = #ff0000;\nbackdrop #00FF00 #12345g\n", carets({ 47 }));
    f.type("b");
    f.type("a");
    // Completions and colours wait for a pause in typing, and the test clock moves only when told
    // to.
    f.t.platform.advance_clock(150ms);
    const auto& state = f.state();
    ASSERT_TRUE(state.completion_menu_open);
    std::vector<std::string> labels;
    for (const auto& item : state.completion_items) {
        labels.push_back(item.label);
    }
    // The labels come in alphabetical order, not in that of the text, so item 1 is "background".
    EXPECT_EQ(labels, (std::vector<std::string> { "backdrop", "background" }));
    f.update([&](velloc::InputBaseState& s, ui::Window& w, velloc::InputBaseState::Cx& cx) {
        s.insert_completion(s.completion_items[1], { 47, 49 }, w, cx);
    });
    EXPECT_EQ(f.text(), "background = #ff0000;\nbackdrop #00FF00 #12345g\nbackground");

    // Two colours, not three: "#12345g" has a letter that is no hex digit. The first starts after
    // the 13 characters of "background = ".
    ASSERT_EQ(f.state().lsp->document_colors.size(), 2u);
    EXPECT_EQ(f.state().lsp->document_colors[0].first, (velloc::lsp::Range { { 0, 13 }, { 0, 20 } }));
    EXPECT_EQ(f.state().lsp->document_colors[0].second, ui::hsla(0, 1, 0.5F, 1));
    EXPECT_EQ(f.state().lsp->document_colors[1].first.start, (velloc::lsp::Position { 1, 9 }));
}

// Offset 23 lies inside the second "value", which covers 21 to 26, so the hover counts both uses
// while the definition points back to the first at 4 to 9.
TEST(DemoLanguageProvider, HoverAndDefinitionWithinTheText) {
    ui::test::TestApp t;
    ui::WindowHandle handle = t.open_window([](ui::Window&, ui::App&) {});
    DemoLanguageProvider provider;
    rope::Rope text("let value = 1;\nprint(value)\n");
    auto hover = provider.hover(text, 23, t.window(handle), t.app);
    ASSERT_TRUE(hover.is_ready());
    ASSERT_TRUE(hover.value().has_value() && hover.value()->has_value());
    EXPECT_EQ((*hover.value())->contents[0].value,
              "### `value`\n\nA *word* of this **document**:\n\n- first on line 1\n- used 2 times\n\n"
              "Read [about hovers](https://example.com/hover).");
    auto links = provider.definitions(text, 23, t.window(handle), t.app);
    ASSERT_TRUE(links.value().has_value());
    ASSERT_EQ(links.value()->size(), 1u);
    EXPECT_EQ((*links.value())[0].target_range, (velloc::lsp::Range { { 0, 4 }, { 0, 9 } }));
    // Offset 10 is the "=" sign: the task still succeeds, but the hover inside it is empty.
    auto nothing = provider.hover(text, 10, t.window(handle), t.app);
    EXPECT_FALSE(nothing.value()->has_value());
}

} // namespace
} // namespace kit

// Key bindings and theme overrides from outside: bad entries are refused by name, the rest
// applies, the defaults stay and nothing aborts.

#include <gtest/gtest.h>

#include "velloc/actions.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/theme_overrides.h"
#include "velloc/user_key_bindings.h"

namespace velloc {
namespace {

// Flattens errors with their causes, as in "what is refused: why", and keeps their order, so an
// index into the result matches the same index in `errors`.
std::vector<std::string> messages(const std::vector<base::Error>& errors) {
    std::vector<std::string> out;
    for (const base::Error& e : errors) {
        out.push_back(e.chain());
    }
    return out;
}

// One list mixes good and bad entries: the good one must work beside the default bindings, and the
// bad ones must come back as errors that name the key and its context.
TEST(UserKeyBindings, RefusesBadEntriesByNameAndBindsTheRest) {
    std::vector<std::string> seen;
    // Filled by the fixture's setup callback, since a handle needs an app; the render callback
    // dereferences it, so setup has to come before the first frame.
    std::optional<ui::FocusHandle> focus;
    test::WindowFixture f(
        [&](ui::Window&, ui::App&) {
            return ui::into_any_element(ui::div()
                                            .key_context("Dialog")
                                            .track_focus(*focus)
                                            .on_action<Cancel>([&](const Cancel&, ui::Window&, ui::App&) {
                                                seen.push_back("cancel");
                                            })
                                            .on_action<Confirm>([&](const Confirm&, ui::Window&, ui::App&) {
                                                seen.push_back("confirm");
                                            }));
        },
        false, { ui::px(100), ui::px(100) }, [&](ui::App& app) { focus = app.new_focus_handle(); });
    f.focus(*focus);
    // Counted before loading, so the later checks hold whatever the number of defaults is.
    size_t defaults = f.app().keymap().bindings().size();
    auto refused = load_user_key_bindings(f.app(), R"([
        {"context": "Dialog", "bindings": {
            "q": "ui::Cancel",
            "w": "ui::Nonsense",
            "ctrl-": "ui::Cancel",
            "e": ["ui::Confirm", {"secondary": true}],
            "r": 42
        }},
        {"context": "Dialog && (", "bindings": {"t": "ui::Cancel"}},
        {"bindings": "none"}
    ])");
    auto text = messages(refused);
    // Four refusals come from the first section, one from the second and one from the third; "q"
    // is the one entry accepted.
    ASSERT_EQ(text.size(), 6u);
    // Within a section the errors follow the sorted keys, not the written order: "ctrl-", "e",
    // "r", "w", although "w" is written before "ctrl-".
    EXPECT_EQ(refused[0].message(), "Key binding \"ctrl-\" in context \"Dialog\" is refused");
    EXPECT_EQ(text[1],
              "Key binding \"e\" in context \"Dialog\" is refused: ui::Confirm cannot be built from JSON");
    EXPECT_EQ(text[2],
              "Key binding \"r\" in context \"Dialog\" is refused: An action is a name or a [name, value] "
              "pair, not 42");
    EXPECT_EQ(text[3], "Key binding \"w\" in context \"Dialog\" is refused: Unknown action \"ui::Nonsense\"");
    // Compared by its start, which leaves the wording of the context parser's own reason open.
    EXPECT_TRUE(text[4].starts_with("Key binding \"t\" in context \"Dialog && (\" is refused")) << text[4];
    // Sections are counted from 1 in messages, so the entry at index 2 is section 3. It has a
    // "bindings" member, but a string does not count as an object.
    EXPECT_EQ(text[5], "Key binding section 3 has no \"bindings\" object.");
    // The one added binding is "q"; a refused entry must not leave a half-made binding behind.
    EXPECT_EQ(f.app().keymap().bindings().size(), defaults + 1);

    // "q" arrives through the loaded binding, escape and enter through the defaults, which shows
    // that loading adds to them and does not replace them.
    f.press("q");
    f.press("escape");
    f.press("enter");
    EXPECT_EQ(seen, (std::vector<std::string> { "cancel", "cancel", "confirm" }));

    // Empty text, cut-off JSON, an object and null: whether the text fails to parse or parses to
    // something other than a list, the answer is one error for the whole input.
    for (const char* broken : { "", "{", "{\"context\": 1}", "null" }) {
        auto all = load_user_key_bindings(f.app(), broken);
        ASSERT_EQ(all.size(), 1u) << broken;
        EXPECT_EQ(all[0].message(), "The key bindings are not a JSON list of sections; the defaults stay.");
    }
    // The failed loads neither add bindings nor drop the "q" bound by the earlier successful call.
    EXPECT_EQ(f.app().keymap().bindings().size(), defaults + 1);
}

// Good and bad tokens stand side by side in the same sections, so a refusal must skip its own
// token and not the rest of its section.
TEST(ThemeOverrides, RefusesBadTokensByNameAndKeepsTheirDefaults) {
    Theme theme;
    auto refused = apply_theme_overrides(theme, R"({
        "colors": {"surface": "#102030", "text": "#12", "sufrace": "#FFFFFF", "selection": "#55A0FC80",
                   "border": "#GGGGGG", "accent": 7},
        "radius": {"md": 4, "huge": 9, "lg": -1},
        "fonts": {"ui": "Inter", "serif": "Times"},
        "dark": "yes",
        "shadows": {}
    })");
    auto text = messages(refused);
    std::vector<std::string> expected {
        "Bad colour 7 for \"accent\": expected #RRGGBB or #RRGGBBAA.",
        "Bad colour \"#GGGGGG\" for \"border\": expected #RRGGBB or #RRGGBBAA.",
        "Unknown colour token \"sufrace\" in the theme overrides.",
        "Bad colour \"#12\" for \"text\": expected #RRGGBB or #RRGGBBAA.",
        "Bad value \"yes\" for \"dark\": expected true or false.",
        "Unknown font \"serif\" in the theme overrides.",
        "Unknown radius \"huge\" in the theme overrides.",
        "Bad radius -1 for \"lg\": expected a size in pixels, 0 or more.",
        "Unknown section \"shadows\" in the theme overrides.",
    };
    // Both lists are sorted because the test fixes which errors are reported, not the order in
    // which the sections and tokens are visited.
    std::ranges::sort(text);
    std::ranges::sort(expected);
    EXPECT_EQ(text, expected);
    Theme defaults;
    EXPECT_EQ(theme.tokens.colors.surface, ui::rgb(0x102030));
    // The last two digits are the alpha: 0x80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(theme.tokens.colors.selection.a, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(theme.tokens.colors.text, defaults.tokens.colors.text);
    EXPECT_EQ(theme.tokens.colors.border, defaults.tokens.colors.border);
    EXPECT_EQ(theme.tokens.colors.accent, defaults.tokens.colors.accent);
    EXPECT_EQ(theme.tokens.radius.md, 4);
    // -1 is refused while "md" from the same section is applied above.
    EXPECT_EQ(theme.tokens.radius.lg, defaults.tokens.radius.lg);
    EXPECT_EQ(theme.tokens.typography.ui_font_family, "Inter");
    // The string "yes" is not taken as true, so the flag keeps its default.
    EXPECT_FALSE(theme.dark);

    // The last input is a valid colour string but still no object; the root has to be one. A new
    // theme for each input keeps one failure from hiding another.
    for (const char* broken : { "", "[1]", "{\"colors\": [", "\"#FFFFFF\"" }) {
        Theme untouched;
        auto all = apply_theme_overrides(untouched, broken);
        ASSERT_EQ(all.size(), 1u) << broken;
        EXPECT_EQ(untouched.tokens.colors.surface, defaults.tokens.colors.surface);
    }
}

} // namespace
} // namespace velloc

// Bindings written as the character a key types, on real keyboard layouts: "?" is shift and
// "/" on a US keyboard, "@" is AltGr and "q" on a German one, and AltGr is no alt chord.

#include <gtest/gtest.h>

#include "ui/tests/recording_input_handler.h"
#include "ui/tests/test_app.h"

namespace ui {
namespace {

// The six actions carry no data. Each is its own type, so the on_action handlers below can log
// which binding won.
struct Help : ActionBase<Help> {
    static constexpr std::string_view action_name = "typed_character_test::Help";
};
struct Mention : ActionBase<Mention> {
    static constexpr std::string_view action_name = "typed_character_test::Mention";
};
struct AltQ : ActionBase<AltQ> {
    static constexpr std::string_view action_name = "typed_character_test::AltQ";
};
struct Umlaut : ActionBase<Umlaut> {
    static constexpr std::string_view action_name = "typed_character_test::Umlaut";
};
struct PlainQ : ActionBase<PlainQ> {
    static constexpr std::string_view action_name = "typed_character_test::PlainQ";
};
struct PlainE : ActionBase<PlainE> {
    static constexpr std::string_view action_name = "typed_character_test::PlainE";
};

// A keystroke can match a binding by its key with modifiers, or by the character the layout gives
// for it. One that no binding takes is delivered as text to the focused field. Each case gets its
// own app, so no layout, binding or log carries over to the next.
TEST(TypedCharacter, BindingsMatchTheKeyAndTheCharacterItTyped) {
    enum class Layout { Us, German };
    struct Case {
        const char* name;
        Layout layout;
        // Separate presses are divided by spaces: "shift-1 shift-a" is two keystrokes.
        const char* keystrokes;
        // Names of the actions that ran, in order. In each case below a keystroke ends up either
        // here or in typed, so a key that both ran a binding and typed its character would fail.
        std::vector<std::string> log;
        std::string typed;
    };
    // On the German layout "€ shift-2" must type €" because neither character is bound: the e
    // binding does not take AltGr-e, and shift-2 gives a double quote there, not the "@" it gives
    // on the US layout.
    const Case cases[] = {
        { "\"?\" is shift and / on a US keyboard", Layout::Us, "shift-/", { "help" }, "" },
        { "a binding written as \"?\" is pressed that way", Layout::Us, "?", { "help" }, "" },
        { "\"@\" is shift-2 on a US keyboard", Layout::Us, "shift-2", { "mention" }, "" },
        { "\"@\" is AltGr-q on a German keyboard", Layout::German, "@", { "mention" }, "" },
        { "AltGr is not alt", Layout::German, "@ alt-q", { "mention", "alt q" }, "" },
        { "a German \"?\" is shift-ß", Layout::German, "shift-ß", { "help" }, "" },
        { "an umlaut key", Layout::German, "ö", { "umlaut" }, "" },
        { "shift types the layout's shifted characters", Layout::Us, "shift-1 shift-a", {}, "!A" },
        { "AltGr characters are typed", Layout::German, "€ shift-2", {}, "€\"" },
        { "AltGr-e types its character and runs no e binding", Layout::German, "€", {}, "€" },
        { "plain keys still run their bindings", Layout::German, "q e", { "q", "e" }, "" },
        { "a key the layout lacks types itself", Layout::Us, "ß", {}, "ß" },
    };
    for (const Case& c : cases) {
        test::TestApp t;
        t.platform.set_keyboard_layout(c.layout == Layout::Us ? KeyboardLayout::us()
                                                              : KeyboardLayout::german());
        t.app.bind_keys({
            KeyBinding("?", std::make_unique<Help>()),
            KeyBinding("@", std::make_unique<Mention>()),
            KeyBinding("alt-q", std::make_unique<AltQ>()),
            KeyBinding("ö", std::make_unique<Umlaut>()),
            // Later bindings are tried first: the plain keys would beat "@" if AltGr-q matched them.
            KeyBinding("q", std::make_unique<PlainQ>()),
            KeyBinding("e", std::make_unique<PlainE>()),
        });
        std::vector<std::string> log;
        t.app.on_action<Help>([&](const Help&, App&) { log.push_back("help"); });
        t.app.on_action<Mention>([&](const Mention&, App&) { log.push_back("mention"); });
        t.app.on_action<AltQ>([&](const AltQ&, App&) { log.push_back("alt q"); });
        t.app.on_action<Umlaut>([&](const Umlaut&, App&) { log.push_back("umlaut"); });
        t.app.on_action<PlainQ>([&](const PlainQ&, App&) { log.push_back("q"); });
        t.app.on_action<PlainE>([&](const PlainE&, App&) { log.push_back("e"); });
        std::string typed;
        FocusHandle field = t.app.new_focus_handle();
        t.open_window([&](Window& window, App&) {
            // The builder registers the field and a new input handler for every frame it builds.
            // The text goes to the outer string, as the handler belongs to the window.
            window.set_frame_builder([&, field](Window& w, App&) {
                DispatchTree& tree = w.next_frame().dispatch_tree;
                tree.push_node();
                tree.set_focus_handle(field);
                tree.pop_node();
                w.handle_input(field, std::make_unique<test::RecordingInputHandler>(typed));
            });
            // Without focus the field would receive no text, and the cases that expect typed
            // characters would fail.
            window.focus(field);
        });
        // open_window has already run the platform until it was idle, so the focused field is in
        // place before the first key is pressed.
        t.headless_window().simulate_keystrokes(c.keystrokes);
        // The case name is printed on a mismatch, and EXPECT lets the remaining cases run.
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(typed, c.typed) << c.name;
    }
}

// simulate_input takes text, not keystrokes, so the layout has to be searched backwards: "?"
// becomes the press of shift and "/" that types it. No layout is set here, so the platform's
// default is the one used.
TEST(TypedCharacter, SimulatedTypingPressesTheLayoutsKeys) {
    test::TestApp t;
    std::vector<Keystroke> pressed;
    Subscription spy = t.app.intercept_keystrokes([&](const KeyDownEvent& e, Window&, App&) {
        pressed.push_back(e.keystroke);
        // Continue lets each key go on to normal dispatch, so the spy only watches.
        return Propagation::Continue;
    });
    t.open_window();
    t.headless_window().simulate_input("a?A");
    // ASSERT stops the test here on a wrong count, before the indexing below could read past the
    // end.
    ASSERT_EQ(pressed.size(), 3u);
    EXPECT_EQ(pressed[0].unparse(), "a");
    // The keystroke keeps both halves: the key as pressed, "shift-/", and the character it typed,
    // "?".
    EXPECT_EQ(pressed[1].unparse(), "shift-/");
    EXPECT_EQ(pressed[1].key_char, "?");
    EXPECT_EQ(pressed[2].unparse(), "shift-a");
    EXPECT_EQ(pressed[2].key_char, "A");
}

} // namespace
} // namespace ui

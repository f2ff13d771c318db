/*
 * Checks the text form of keystrokes in both directions: parse splits it into modifiers and a key,
 * label writes it for display and unparse turns it back into text that parse accepts. The platform
 * modifier, written cmd or secondary, is what the Ctrl key gives on Linux, so cmd-n is labelled
 * Ctrl+N while ctrl-a is labelled Super+A.
 */
#include "ui/keystroke.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(Keystroke, ParsesModifiersInAnyOrder) {
    struct Case {
        const char* text;
        Modifiers modifiers;
        const char* key;
    };
    // A hyphen is both separator and key: in "cmd--" the first one separates and the second is the
    // key, and a lone "-" is a key without modifiers. Capitals are folded, so "Shift-Cmd-A" gives
    // the key "a", with shift coming only from its modifier.
    const Case cases[] = {
        { "cmd-n", { .platform = true }, "n" },
        { "shift-cmd-left", { .shift = true, .platform = true }, "left" },
        { "cmd-shift-z", { .shift = true, .platform = true }, "z" },
        { "secondary-enter", { .platform = true }, "enter" },
        { "ctrl-alt-a", { .control = true, .alt = true }, "a" },
        { "fn-f5", { .function = true }, "f5" },
        { "escape", {}, "escape" },
        { "cmd-,", { .platform = true }, "," },
        { "cmd--", { .platform = true }, "-" },
        { "-", {}, "-" },
        { "cmd-[", { .platform = true }, "[" },
        { "Shift-Cmd-A", { .shift = true, .platform = true }, "a" },
    };
    for (const Case& c : cases) {
        auto keystroke = Keystroke::parse(c.text);
        ASSERT_TRUE(keystroke) << c.text << ": " << keystroke.error().message();
        EXPECT_EQ(keystroke->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(keystroke->key, c.key) << c.text;
    }
}

TEST(Keystroke, RejectsUnknownModifiersAndKeys) {
    // "cmd-" ends after the separator and so has no key, unlike "cmd--" above.
    for (const char* text : { "", "cmd-", "hyper-a", "cmd-enterr", "shift-", "cmd-shift-ünknown" }) {
        EXPECT_FALSE(Keystroke::parse(text)) << text;
    }
    EXPECT_EQ(Keystroke::parse("hyper-a").error().message(),
              "\"hyper-a\" is not a valid keystroke: unknown modifier \"hyper\"");
}

TEST(Keystroke, SecondaryAndCmdAreTheSameBinding) {
    EXPECT_EQ(*Keystroke::parse("secondary-enter"), *Keystroke::parse("cmd-enter"));
    EXPECT_NE(*Keystroke::parse("ctrl-enter"), *Keystroke::parse("cmd-enter"));
}

TEST(Keystroke, LinuxCtrlKeyIsTheCommandModifierAndSuperIsControl) {
    // The first flag is the Ctrl key, the second Super and the fourth Shift.
    Modifiers ctrl_key = Modifiers::from_linux_keys(true, false, false, false);
    EXPECT_TRUE(ctrl_key.platform);
    EXPECT_FALSE(ctrl_key.control);
    Modifiers super_key = Modifiers::from_linux_keys(false, true, false, true);
    EXPECT_TRUE(super_key.control);
    EXPECT_TRUE(super_key.shift);
    EXPECT_FALSE(super_key.platform);
}

TEST(Keystroke, LabelsUseLinuxKeyNames) {
    struct Case {
        const char* text;
        const char* label;
    };
    // Labels have a fixed modifier order whatever the text used: shift-cmd-z reads Ctrl+Shift+Z.
    const Case cases[] = {
        { "cmd-n", "Ctrl+N" },
        { "shift-cmd-z", "Ctrl+Shift+Z" },
        { "cmd-,", "Ctrl+," },
        { "alt-left", "Alt+Left" },
        { "ctrl-a", "Super+A" },
        { "escape", "Esc" },
        { "cmd-backspace", "Ctrl+Backspace" },
        { "f5", "F5" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Keystroke::parse(c.text)->label(), c.label) << c.text;
    }
}

TEST(Keystroke, UnparseRoundTrips) {
    for (const char* text : { "cmd-n", "ctrl-alt-shift-cmd-fn-x", "shift-tab", "cmd--" }) {
        auto keystroke = *Keystroke::parse(text);
        // Compares keystrokes and not strings, since the same modifiers may be written in another
        // order.
        EXPECT_EQ(*Keystroke::parse(keystroke.unparse()), keystroke) << text;
    }
}

} // namespace
} // namespace ui

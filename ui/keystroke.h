#pragma once

// Keystrokes as the binding tables write them ("cmd-n", "shift-cmd-left", "secondary-enter")
// and as the platform reports them. Modifiers are logical: `platform` is the command modifier
// ("cmd", "secondary"), which is the Ctrl key on Linux, and `control` ("ctrl") is the Super
// key. Only the platform layer knows the physical keys; see Modifiers::from_linux_keys.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ui {

struct Modifiers {
    bool control { false };
    bool alt { false };
    bool shift { false };
    bool platform { false };
    bool function { false };

    // The Linux keyboard: Ctrl acts as the command key, Super as control.
    static Modifiers from_linux_keys(bool ctrl_key, bool super_key, bool alt_key, bool shift_key) {
        return { .control = super_key, .alt = alt_key, .shift = shift_key, .platform = ctrl_key };
    }
    // The command modifier of the binding tables ("secondary").
    bool secondary() const { return platform; }
    bool any() const { return control || alt || shift || platform || function; }
    uint8_t bits() const {
        return static_cast<uint8_t>(control | alt << 1 | shift << 2 | platform << 3 | function << 4);
    }
    bool operator==(const Modifiers&) const = default;
};

struct Keystroke {
    Modifiers modifiers;
    // Lower-case key name: "a", ",", "enter", "left", "f5".
    std::string key;
    // The text the key produces, set by the platform for printable keys ("A" for shift-a).
    // Keys that produce none never become text input.
    std::optional<std::string> key_char;

    // Parses "shift-cmd-left": modifiers in any order, joined by "-", then one key name.
    static base::Result<Keystroke> parse(std::string_view text);
    // The canonical binding text ("cmd-shift-z").
    std::string unparse() const;
    // The shortcut label shown to the user ("Ctrl+Shift+Z").
    std::string label() const;

    // Whether a binding written as this keystroke matches the typed `other`.
    bool matches(const Keystroke& other) const { return key == other.key && modifiers == other.modifiers; }
    bool operator==(const Keystroke& other) const { return matches(other); }
};

// Keys that must never become text even without modifiers.
bool is_control_key(std::string_view key);

struct KeystrokeHash {
    size_t operator()(const Keystroke& keystroke) const {
        return std::hash<std::string_view> {}(keystroke.key) * 31 + keystroke.modifiers.bits();
    }
};

} // namespace ui

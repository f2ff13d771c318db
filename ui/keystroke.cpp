/*
 * Turns binding text into a Keystroke and back, and produces the label shown to users. Parsing
 * peels modifiers off the front one dash at a time, lower-cases what remains and accepts it only
 * if it is a known key. Both output methods walk the modifier flags in a fixed order, so the order
 * in which a binding was written is lost. The key tables are constant and no state is kept between
 * calls.
 */
#include "ui/keystroke.h"

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "base/utf8.h"

namespace ui {

namespace {

constexpr std::array named_keys {
    "enter", "escape", "space",  "tab",      "backspace", "delete", "up",  "down", "left", "right",
    "home",  "end",    "pageup", "pagedown", "insert",    "f1",     "f2",  "f3",   "f4",   "f5",
    "f6",    "f7",     "f8",     "f9",       "f10",       "f11",    "f12", "menu",
};

// The named keys except "space", which does type text. A new key that types nothing belongs in
// both tables: in the first so that it parses, here so that it is kept out of text input.
constexpr std::array control_keys {
    "enter", "escape", "tab",    "backspace", "delete", "up",  "down", "left", "right",
    "home",  "end",    "pageup", "pagedown",  "insert", "f1",  "f2",   "f3",   "f4",
    "f5",    "f6",     "f7",     "f8",        "f9",     "f10", "f11",  "f12",  "menu",
};

// Expects lower-cased input: an ASCII capital is refused, and so is a literal blank, which has to
// be written "space". An empty key falls through to false.
bool is_known_key(std::string_view key) {
    if (key.size() == 1) {
        unsigned char c = static_cast<unsigned char>(key[0]);
        return std::isgraph(c) && !std::isupper(c);
    }
    // One character beyond ASCII: a key of another layout ("ö") or what a key types ("€").
    if (!key.empty() && (static_cast<unsigned char>(key[0]) & 0xC0) == 0xC0 &&
        base::utf8::char_len(key[0]) == key.size()) {
        return true;
    }
    for (std::string_view name : named_keys) {
        if (name == key) {
            return true;
        }
    }
    return false;
}

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // which bytes beyond ASCII become where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string key_label(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> special {
        { { "pageup", "Page Up" },
          { "pagedown", "Page Down" },
          { "backspace", "Backspace" },
          { "escape", "Esc" },
          { "enter", "Enter" },
          { "space", "Space" },
          { "left", "Left" },
          { "right", "Right" },
          { "up", "Up" },
          { "down", "Down" } }
    };
    for (auto [name, label] : special) {
        if (name == key) {
            return std::string(label);
        }
    }
    std::string result(key);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Function keys keep the plain upper-casing, "f5" becoming "F5", while other names get only a
    // leading capital: "tab" becomes "TAB", then "Tab".
    if (result.size() > 1 && result[0] != 'F') {
        for (size_t i = 1; i < result.size(); ++i) {
            result[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(result[i])));
        }
    }
    return result;
}

} // namespace

bool is_control_key(std::string_view key) {
    for (std::string_view name : control_keys) {
        if (name == key) {
            return true;
        }
    }
    return false;
}

base::Result<Keystroke> Keystroke::parse(std::string_view text) {
    Keystroke keystroke;
    std::string_view rest = text;
    while (true) {
        // "cmd--" first yields "cmd" and leaves "-", where the dash at index 0 ends the loop with
        // minus as the key. "cmd-" leaves an empty rest, which the key check below rejects.
        size_t dash = rest.find('-');
        // A trailing "-" (as in "cmd--") is the minus key itself.
        if (dash == std::string_view::npos || dash == 0 || rest.size() == 1) {
            break;
        }
        std::string name = lower(rest.substr(0, dash));
        Modifiers& m = keystroke.modifiers;
        if (name == "cmd" || name == "secondary" || name == "platform") {
            m.platform = true;
        } else if (name == "ctrl" || name == "control") {
            m.control = true;
        } else if (name == "alt" || name == "option") {
            m.alt = true;
        } else if (name == "shift") {
            m.shift = true;
        } else if (name == "fn" || name == "function") {
            m.function = true;
        } else {
            return base::fail("\"{}\" is not a valid keystroke: unknown modifier \"{}\"", text, name);
        }
        rest.remove_prefix(dash + 1);
    }
    keystroke.key = lower(rest);
    if (!is_known_key(keystroke.key)) {
        return base::fail("\"{}\" is not a valid keystroke: unknown key \"{}\"", text, rest);
    }
    return keystroke;
}

// Parsing "cmd-shift-z" and unparsing it gives "shift-cmd-z", so compare parsed keystrokes rather
// than their source text.
std::string Keystroke::unparse() const {
    std::string text;
    if (modifiers.control) {
        text += "ctrl-";
    }
    if (modifiers.alt) {
        text += "alt-";
    }
    if (modifiers.shift) {
        text += "shift-";
    }
    if (modifiers.platform) {
        text += "cmd-";
    }
    if (modifiers.function) {
        text += "fn-";
    }
    return text + key;
}

// "shift-cmd-pageup" becomes "Ctrl+Shift+Page Up".
std::string Keystroke::label() const {
    // Linux conventions: the logical command key is labelled with the Ctrl key it sits on.
    std::string text;
    if (modifiers.control) {
        text += "Super+";
    }
    if (modifiers.platform) {
        text += "Ctrl+";
    }
    if (modifiers.alt) {
        text += "Alt+";
    }
    if (modifiers.shift) {
        text += "Shift+";
    }
    if (modifiers.function) {
        text += "Fn+";
    }
    return text + key_label(key);
}

} // namespace ui

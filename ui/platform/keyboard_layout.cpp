/*
 * Builds the US and German keyboard tables and looks them up in both directions. Each key has the
 * texts it types plain, with shift and with AltGr, and its plain text is also its name; an empty
 * text means the key types nothing at that level. character goes from key and level to text, and
 * press_for goes from text back to a key and level. The space bar is in neither table, so both
 * lookups handle it themselves.
 */
#include "ui/platform/keyboard_layout.h"

namespace ui {

namespace {

// Takes lowercase ASCII letters only, since the capital is found by byte arithmetic: 'c' gives
// 'C'. These keys get no AltGr text.
void add_letters(std::vector<KeyboardLayout::Key>& keys, std::string_view letters) {
    for (char c : letters) {
        keys.push_back({ std::string(1, c), std::string(1, static_cast<char>(c - 'a' + 'A')), {} });
    }
}

} // namespace

KeyboardLayout KeyboardLayout::us() {
    std::vector<Key> keys {
        { "1", "!", {} }, { "2", "@", {} },  { "3", "#", {} }, { "4", "$", {} }, { "5", "%", {} },
        { "6", "^", {} }, { "7", "&", {} },  { "8", "*", {} }, { "9", "(", {} }, { "0", ")", {} },
        { "-", "_", {} }, { "=", "+", {} },  { "[", "{", {} }, { "]", "}", {} }, { "\\", "|", {} },
        { ";", ":", {} }, { "'", "\"", {} }, { ",", "<", {} }, { ".", ">", {} }, { "/", "?", {} },
        { "`", "~", {} },
    };
    add_letters(keys, "abcdefghijklmnopqrstuvwxyz");
    return KeyboardLayout(std::move(keys));
}

KeyboardLayout KeyboardLayout::german() {
    std::vector<Key> keys {
        { "1", "!", "¹" },  { "2", "\"", "²" }, { "3", "§", "³" }, { "4", "$", "¼" }, { "5", "%", "½" },
        { "6", "&", "¬" },  { "7", "/", "{" },  { "8", "(", "[" }, { "9", ")", "]" }, { "0", "=", "}" },
        { "ß", "?", "\\" }, { "+", "*", "~" },  { "#", "'", "’" }, { "-", "_", "–" }, { ",", ";", "·" },
        { ".", ":", "…" },  { "<", ">", "|" },  { "ü", "Ü", {} },  { "ö", "Ö", {} },  { "ä", "Ä", {} },
        { "q", "Q", "@" },  { "e", "E", "€" },  { "m", "M", "µ" },
    };
    // Leaves out e, m and q, which are listed above with their AltGr texts. A second entry would
    // be hidden, as find returns the first match.
    add_letters(keys, "abcdfghijklnoprstuvwxyz");
    return KeyboardLayout(std::move(keys));
}

// Matches the plain name only, so "!" is not a key on the US layout. The pointer refers into
// m_keys and is null when there is no match.
const KeyboardLayout::Key* KeyboardLayout::find(std::string_view key) const {
    for (const Key& k : m_keys) {
        if (k.name == key) {
            return &k;
        }
    }
    return nullptr;
}

bool KeyboardLayout::has_key(std::string_view key) const {
    return find(key) != nullptr;
}

std::optional<std::string> KeyboardLayout::character(std::string_view key, Level level) const {
    if (key == "space") {
        return " ";
    }
    const Key* k = find(key);
    if (!k) {
        return std::nullopt;
    }
    const std::string& text = level == Level::Plain   ? k->name
                              : level == Level::Shift ? k->shifted
                                                      : k->alt_gr;
    // No text at this level counts as no character: AltGr with "e" gives nothing on the US layout
    // but "€" on the German one.
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<KeyboardLayout::Press> KeyboardLayout::press_for(std::string_view character) const {
    if (character == " ") {
        return Press { "space", Level::Plain };
    }
    // Goes through all keys at one level before trying the next, so the press with the simplest
    // level wins. "/" is a plain key on the US layout but "7" with shift on the German one.
    for (Level level : { Level::Plain, Level::Shift, Level::AltGr }) {
        for (const Key& k : m_keys) {
            const std::string& text = level == Level::Plain   ? k.name
                                      : level == Level::Shift ? k.shifted
                                                              : k.alt_gr;
            if (text == character) {
                return Press { k.name, level };
            }
        }
    }
    return std::nullopt;
}

} // namespace ui

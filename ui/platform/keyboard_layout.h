#pragma once

// What the keys of a keyboard layout type, so that simulated input reaches the app as a real
// keyboard's would: "?" on a US keyboard is shift and the "/" key, "@" on a German one is AltGr
// and "q". A key is named by what it types unshifted (the name the platform reports); each key
// has up to three levels: plain, shift and AltGr. AltGr is a character-producing level, never
// the alt modifier.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class KeyboardLayout {
public:
    enum class Level { Plain, Shift, AltGr };

    struct Key {
        std::string name;
        std::string shifted;
        std::string alt_gr;
    };
    struct Press {
        std::string key;
        Level level { Level::Plain };
    };

    static KeyboardLayout us();
    static KeyboardLayout german();

    // What `key` types at `level` (letters capitalise with shift), or nothing.
    std::optional<std::string> character(std::string_view key, Level level) const;
    // The key and level that type `character`, plain level first.
    std::optional<Press> press_for(std::string_view character) const;
    bool has_key(std::string_view key) const;

private:
    explicit KeyboardLayout(std::vector<Key> keys) : m_keys(std::move(keys)) {}
    const Key* find(std::string_view key) const;

    std::vector<Key> m_keys;
};

} // namespace ui

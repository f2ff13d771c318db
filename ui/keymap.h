#pragma once

// Key bindings and the keymap that holds them in registration order. A binding maps one
// keystroke to an action within an optional context predicate. Lookup returns every binding
// whose keystroke matches and whose predicate holds on the focus path, deepest match first and,
// at equal depth, the later-registered first: the dispatcher tries them in that order.
// A binding written as a key ("shift-/") matches that key; one written as the character a key
// types ("?", "@", "ö") matches any key that typed it, with the shift that produced it folded
// into the character.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/action.h"
#include "ui/key_context.h"
#include "ui/keystroke.h"

namespace ui {

class KeyBinding {
public:
    // Parse failures are programming errors in the binding tables and stop the program.
    KeyBinding(std::string_view keystroke, BoxedAction action, std::optional<std::string_view> context = {});
    static base::Result<KeyBinding> create(std::string_view keystroke, BoxedAction action,
                                           std::optional<std::string_view> context = {});

    KeyBinding(const KeyBinding& other);
    KeyBinding& operator=(const KeyBinding& other);
    KeyBinding(KeyBinding&&) = default;
    KeyBinding& operator=(KeyBinding&&) = default;

    const Keystroke& keystroke() const { return m_keystroke; }
    const Action& action() const { return *m_action; }
    const std::optional<KeyContextPredicate>& predicate() const { return m_predicate; }

private:
    KeyBinding() = default;

    Keystroke m_keystroke;
    BoxedAction m_action;
    std::optional<KeyContextPredicate> m_predicate;
};

class Keymap {
public:
    // One batch keeps its order; a later batch counts as registered after every earlier one.
    void add_bindings(std::vector<KeyBinding> batch);
    void clear();
    const std::vector<KeyBinding>& bindings() const { return m_bindings; }
    // Changes with every add or clear: pointers from an earlier lookup are stale once it moved.
    uint64_t generation() const { return m_generation; }

    // Matching bindings in dispatch order (see the file comment).
    std::vector<const KeyBinding*> bindings_for_input(const Keystroke& keystroke,
                                                      KeyContextStack stack) const;
    // The binding that would dispatch `action` on this path, for shortcut labels in menus.
    const KeyBinding* binding_for_action(const Action& action, KeyContextStack stack) const;

private:
    std::vector<KeyBinding> m_bindings;
    std::unordered_map<Keystroke, std::vector<size_t>, KeystrokeHash> m_by_keystroke;
    uint64_t m_generation { 0 };
};

} // namespace ui

#pragma once

// What a text field tells its subscribers: its text changed, Enter was pressed (with the
// action's two flags), it gained or lost the focus.

namespace velloc {

struct InputEvent {
    enum class Kind { Change, Enter, Focus, Blur };

    Kind kind { Kind::Change };
    // Enter only.
    bool secondary { false };
    bool shift { false };

    static InputEvent change() { return { Kind::Change }; }
    static InputEvent enter(bool secondary, bool shift) { return { Kind::Enter, secondary, shift }; }
    static InputEvent focus() { return { Kind::Focus }; }
    static InputEvent blur() { return { Kind::Blur }; }
    bool operator==(const InputEvent&) const = default;
};

} // namespace velloc

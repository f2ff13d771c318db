/*
 * Builds the app, the window and the field in one constructor, then gives tests short calls to
 * drive them. Edits through `update`, key presses and typed text each run the platform's pending
 * work before returning, so a test can read the state straight afterwards. Events from the field
 * collect in one list, which is emptied after setup and after each `set`, so it holds only what
 * the test itself caused.
 */
#pragma once

// A headless window whose root view is one text field, with the default bindings installed and
// the field focused; helpers set text and selections and read them back.

#include <string>
#include <vector>

#include "ui/elements/view.h"
#include "ui/tests/test_app.h"
#include "velloc/input/actions.h"
#include "velloc/input/input_state.h"

namespace velloc::test {

// The subscription's callback holds `this`, so a fixture must stay where it was built and not be
// copied or moved. The app is declared first and is therefore destroyed last, after the field
// handle and the subscription.
struct FieldFixture {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    // Empty only until the window callback in the constructor fills it; the helpers dereference it
    // unchecked.
    std::optional<ui::Entity<InputBaseState>> field;
    std::vector<InputEvent> events;
    ui::Subscription subscription;

    // `configure` receives the new state by value and returns the one to use, which suits chained
    // builder calls. Subscribing comes after the window is opened, because the field does not
    // exist before that.
    template<typename Mode, typename Configure> FieldFixture(Mode mode, Configure configure) {
        input::state::init(t.app);
        handle = t.open_window([&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [&](ui::Window& w, ui::Context<InputBaseState>& cx) {
                return configure(make_state(w, cx, mode));
            });
            ui::set_root_view(w, ui::AnyView(*field));
        });
        subscription = t.app.subscribe<InputEvent>(
            *field, [this](const auto&, const InputEvent& event, ui::App&) { events.push_back(event); });
        update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.focus(w, cx); });
        // Drops what focusing the field reported, so tests start from an empty list.
        events.clear();
    }
    template<typename Mode>
    explicit FieldFixture(Mode mode) : FieldFixture(mode, [](InputBaseState s) { return s; }) {}

    // Accepts either a FieldMode value, for tests that loop over kinds, or a mode object with its
    // own settings, which is passed on unchanged.
    template<typename Mode>
    static InputBaseState make_state(ui::Window& w, InputBaseState::Cx& cx, Mode mode) {
        // The branch has to be decided at compile time, as a mode object could not be used in the
        // switch.
        if constexpr (std::is_same_v<Mode, FieldMode>) {
            switch (mode) {
            case FieldMode::Input:
                return InputBaseState::make(w, cx, InputMode {});
            case FieldMode::Textarea:
                return InputBaseState::make(w, cx, TextareaMode {});
            case FieldMode::Editor:
                break;
            }
            return InputBaseState::make(w, cx, EditorMode {});
        } else {
            return InputBaseState::make(w, cx, mode);
        }
    }

    ui::Window& window() { return t.window(handle); }
    ui::HeadlessWindow& platform_window() { return t.headless_window(); }
    const InputBaseState& state() { return field->read(t.app); }

    // The callback also gets the window, and the work it queued has run by the time this returns.
    template<typename F> void update(F f) {
        field->update(t.app, [&](InputBaseState& s, InputBaseState::Cx& cx) { f(s, window(), cx); });
        t.platform.run_until_parked();
    }
    // Text with the given selections (the first is the active one); an empty history.
    void set(std::string_view text, std::vector<ByteRange> ranges) {
        update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            // The text goes in first because the ranges are byte offsets into the new text. Each
            // selection then takes a fresh id from the field's own counter.
            s.set_value(text, w, cx);
            std::vector<CursorSelection> list;
            for (auto range : ranges) {
                list.push_back({ std::nullopt, s.selections.take_next_id(), range, false });
            }
            s.selections.replace_all(std::move(list));
        });
        events.clear();
    }
    std::string text() { return state().value(); }
    std::vector<ByteRange> ranges() {
        std::vector<ByteRange> out;
        for (const auto& s : state().selections.all()) {
            out.push_back(s.range);
        }
        // Sorted by start so expectations don't depend on the order in which selections are kept;
        // the first entry is therefore not necessarily the active one.
        std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.start < b.start; });
        return out;
    }
    bool keys(std::string_view keystrokes) {
        bool handled = platform_window().simulate_keystrokes(keystrokes);
        t.platform.run_until_parked();
        return handled;
    }
    void type(std::string_view text) {
        platform_window().simulate_input(text);
        t.platform.run_until_parked();
    }
    // Counts since the list was last cleared, by construction or by `set`.
    size_t change_events() {
        return static_cast<size_t>(std::count(events.begin(), events.end(), InputEvent::change()));
    }
};

// A caret is a range with equal ends, so carets({ 3 }) is the single range from 3 to 3.
inline std::vector<ByteRange> carets(std::initializer_list<size_t> offsets) {
    std::vector<ByteRange> out;
    for (size_t offset : offsets) {
        out.push_back({ offset, offset });
    }
    return out;
}

} // namespace velloc::test

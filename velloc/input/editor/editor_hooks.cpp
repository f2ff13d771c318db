/*
 * Connects the generic mode hooks of an input field to its language features. The hooks object
 * keeps no state: each call works on the field passed in, either acting at once or, for a refresh,
 * leaving a flag for the next render.
 */
#include "velloc/input/editor/editor_hooks.h"

namespace velloc {

namespace {

class EditorHooks final : public InputModeKind {
public:
    void reset_language_features(InputBaseState& s) override {
        // A field may have no language features, in which case there is nothing to reset.
        if (s.lsp) {
            s.lsp->reset();
        }
    }
    // The requests start at the next render, which has the window; a burst of edits before
    // it asks once.
    void refresh_language_features(InputBaseState& s) override { s.language_refresh_pending = true; }
    void on_text_typed(InputBaseState& s, ByteRange range, std::string_view text, ui::Window& window,
                       ui::Context<InputBaseState>& cx) override {
        // While this flag is set, inserted text does not ask for completions.
        if (!s.suppress_completion_trigger) {
            s.handle_completion_trigger(range, text, window, cx);
        }
    }
    void hide_context_menu(InputBaseState& s, ui::Context<InputBaseState>& cx) override {
        s.hide_language_menus(cx);
    }
    void clear_inline_completion(InputBaseState& s, ui::Context<InputBaseState>& cx) override {
        s.clear_inline_completion(cx);
    }
    bool handle_action_for_context_menu(InputBaseState& s, const ui::Action& action, ui::Window& window,
                                        ui::Context<InputBaseState>& cx) override {
        return s.handle_action_for_context_menu(action, window, cx);
    }
};

} // namespace

std::unique_ptr<InputModeKind> make_editor_hooks() {
    return std::make_unique<EditorHooks>();
}

} // namespace velloc

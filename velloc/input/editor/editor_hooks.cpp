#include "velloc/input/editor/editor_hooks.h"

namespace velloc {

namespace {

class EditorHooks final : public InputModeKind {
public:
    void reset_language_features(InputBaseState& s) override {
        if (s.lsp) {
            s.lsp->reset();
        }
    }
    // The requests start at the next render, which has the window; a burst of edits before
    // it asks once.
    void refresh_language_features(InputBaseState& s) override { s.language_refresh_pending = true; }
};

} // namespace

std::unique_ptr<InputModeKind> make_editor_hooks() {
    return std::make_unique<EditorHooks>();
}

} // namespace velloc

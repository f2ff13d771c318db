#include "gallery/code_editor.h"

#include <memory>

#include "kit/demo_language_provider.h"
#include "ui/app.h"
#include "ui/window.h"
#include "velloc/input/input_state.h"
#include "velloc/input/layout_mode.h"

namespace quenza::gallery {

ui::AnyView code_editor(ui::Window& window, ui::App& app) {
    auto provider = std::make_shared<kit::DemoLanguageProvider>();
    auto editor = app.new_entity_in<velloc::InputBaseState>(
        window, [&](ui::Window& w, ui::Context<velloc::InputBaseState>& cx) {
            auto state = velloc::InputBaseState::make(w, cx, velloc::EditorMode {});
            state.layout_mode = velloc::LayoutMode::code_editor(nullptr, velloc::TabSize { 4, false });
            if (state.lsp) {
                kit::DemoLanguageProvider::install(provider, *state.lsp);
            }
            return state;
        });
    editor.update(app, [&](velloc::InputBaseState& state, ui::Context<velloc::InputBaseState>& cx) {
        state.set_value("// Type a word's first letters for completions; #2563eb is a colour.\n"
                        "fn main() {\n    let accent = \"#2563eb\";\n    println!(\"{}\", accent);\n}\n",
                        window, cx);
    });
    return ui::AnyView(editor);
}

} // namespace quenza::gallery

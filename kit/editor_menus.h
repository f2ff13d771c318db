#pragma once

// The kit's completion and code-action menus of a code-editor field: a list under the caret with
// one highlighted row, eight rows high, that builds only the rows in view and scrolls by the
// wheel, its scrollbar and the highlight. The field routes up, down, Enter and Escape to the open menu
// through the handler the kit installs on it; a click or Enter picks the highlighted row (a completion is
// inserted over the word being completed, a code action is performed by its provider). The menu
// keeps its own copy of the field's items, taken whenever the field's item counter changes.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/elements/element.h"
#include "ui/entity.h"
#include "velloc/input/input_state.h"
#include "velloc/virtual_list.h"

namespace kit {

class EditorMenus {
public:
    // Takes the field's items when they changed and installs the key handler on the field once.
    void sync(velloc::InputBaseState& field, const ui::Entity<velloc::InputBaseState>& handle);
    // The open menu under the field's caret, or none.
    std::optional<ui::AnyElement> render(const velloc::InputBaseState& field,
                                         const ui::Entity<velloc::InputBaseState>& handle, ui::Window& window,
                                         ui::App& app);

    size_t completion_highlight() const { return m_completion_highlight; }
    size_t code_action_highlight() const { return m_code_action_highlight; }
    const velloc::VirtualListScrollHandle& completion_list() const { return m_completion_list; }

private:
    bool handle_action(velloc::InputOverlayKind kind, const ui::Action& action, ui::Window& window,
                       ui::Context<velloc::InputBaseState>& cx);

    std::vector<velloc::lsp::CompletionItem> m_completions;
    uint64_t m_completion_version { UINT64_MAX };
    size_t m_completion_highlight { 0 };
    std::vector<velloc::CodeActionItem> m_code_actions;
    uint64_t m_code_action_version { UINT64_MAX };
    size_t m_code_action_highlight { 0 };
    velloc::VirtualListScrollHandle m_completion_list;
    velloc::VirtualListScrollHandle m_code_action_list;
    bool m_handler_installed { false };
    // The handler installed on the field holds this; the overlays keep it while the field lives.
    std::weak_ptr<EditorMenus> m_self;

    friend class KitFieldOverlays;
};

// Inserts the completion over the word being completed (from the recorded start to the caret).
void pick_completion(velloc::InputBaseState& field, const velloc::lsp::CompletionItem& item,
                     ui::Window& window, ui::Context<velloc::InputBaseState>& cx);

} // namespace kit

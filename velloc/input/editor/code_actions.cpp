// Code actions in a code editor: asking every provider for the active selection, handing the
// collected items to the kit's menu (only while the field has the focus), performing a picked
// item through the provider that offered it, and routing the menu keys to whichever menu is open.

#include <algorithm>

#include "ui/window.h"
#include "velloc/input/actions.h"
#include "velloc/input/input_state.h"

namespace velloc {

void InputBaseState::on_action_toggle_code_actions(ui::Window& window, Cx& cx) {
    std::vector<std::shared_ptr<CodeActionProvider>> providers;
    if (lsp) {
        providers = lsp->code_action_providers;
    }
    ByteRange range = selections.active().range;
    ui::Entity<InputBaseState> field = cx.entity();
    // Asked at once, in list order; answers are awaited in that order.
    std::vector<std::pair<lsp::SharedText, ProviderTask<std::vector<lsp::CodeAction>>>> asked;
    for (const auto& provider : providers) {
        auto task = provider->code_actions(field, range.start, range.end, window, cx.app());
        asked.emplace_back(provider->id(), std::move(task));
    }
    menu_task =
        cx.spawn_async([asked = std::move(asked), focus = focus_handle, handle = window.handle()](
                           ui::WeakEntity<InputBaseState> weak, ui::App& app) mutable -> ui::Task<void> {
            std::vector<CodeActionItem> items;
            for (auto& [id, task] : asked) {
                base::Result<std::vector<lsp::CodeAction>> answer = co_await std::move(task);
                if (!answer) {
                    continue;
                }
                for (lsp::CodeAction& action : *answer) {
                    items.push_back(CodeActionItem { std::move(action), id });
                }
            }
            (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
                (void)weak.update(app, [&](InputBaseState& s, Cx& cx) {
                    if (items.empty()) {
                        s.code_action_menu_open = false;
                        s.code_action_items.clear();
                        ++s.code_action_version;
                        cx.notify();
                        return;
                    }
                    if (!w.is_focused(focus)) {
                        return;
                    }
                    s.code_action_items = std::move(items);
                    s.code_action_menu_open = true;
                    ++s.code_action_version;
                    cx.notify();
                });
            });
        });
}

void InputBaseState::perform_code_action(const CodeActionItem& item, ui::Window& window, Cx& cx) {
    if (!lsp || !item.provider_id) {
        return;
    }
    auto found = std::find_if(lsp->code_action_providers.begin(), lsp->code_action_providers.end(),
                              [&](const auto& provider) {
                                  lsp::SharedText id = provider->id();
                                  return id && *id == *item.provider_id;
                              });
    if (found == lsp->code_action_providers.end()) {
        return;
    }
    std::shared_ptr<CodeActionProvider> provider = *found;
    ProviderTask<std::monostate> performing =
        provider->perform(cx.entity(), item.action, true, window, cx.app());
    // Runs to its end whatever the field does next; its failure is the provider's to report.
    cx.app()
        .spawn_async([performing = std::move(performing)](ui::App&) mutable -> ui::Task<void> {
            (void)co_await std::move(performing);
        })
        .detach();
}

void InputBaseState::dismiss_code_action_overlay(Cx& cx) {
    if (code_action_menu_open) {
        code_action_menu_open = false;
        cx.notify();
    }
}

bool InputBaseState::handle_action_for_context_menu(const ui::Action& action, ui::Window& window, Cx& cx) {
    bool closing = action.equals(input::Enter { false, false }) ||
                   action.equals(input::Enter { false, true }) || action.equals(input::Escape {});
    std::optional<InputOverlayKind> kind;
    if (completion_menu_open) {
        kind = InputOverlayKind::Completion;
    } else if (code_action_menu_open) {
        kind = InputOverlayKind::CodeActions;
    }
    if (!overlay_action_handler || !kind) {
        return false;
    }
    // The handler may reach back into the kit's menu; keep it alive through the call.
    std::shared_ptr<OverlayActionHandler> handler = overlay_action_handler;
    bool taken = (*handler)(*kind, action, window, cx);
    if (taken && closing) {
        completion_menu_open = false;
        code_action_menu_open = false;
        menu_task = {};
        cx.notify();
    }
    return taken;
}

} // namespace velloc

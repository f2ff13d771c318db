/*
 * Builds the window's root element and handles its keys. The constructor makes one plugin per
 * registry entry, and render then runs them in fixed stages: before_render, views, style, wrap.
 * The Tab handlers share cycle_focus, which steps the window's focus until it lands inside the
 * active trap, while the copy handler passes the action on when there is no text to copy.
 */
#include "velloc/root.h"

#include "base/utf8.h"
#include "ui/app.h"
#include "velloc/actions.h"
#include "velloc/focus_ring.h"
#include "velloc/focus_trap.h"
#include "velloc/input/actions.h"
#include "velloc/styled.h"
#include "velloc/text_selection/layer.h"
#include "velloc/text_selection/text_selection.h"

namespace velloc {
namespace {

// A cycle that never reaches the trap ends after this many steps.
constexpr int max_extra_tab_steps = 100;

// Without a trap this is a single step. With one, it keeps stepping until focus is back inside: in
// the order A, B, C, D with B and C trapped, going forward from C passes D and A and stops at B.
template<typename Step> void cycle_focus(ui::Window& window, ui::App& app, Step step) {
    std::optional<ui::FocusHandle> trap = focus_trap::active_focus_trap(window, app);
    if (!trap) {
        step(window);
        return;
    }
    std::optional<ui::FocusId> start = window.focused_id();
    step(window);
    int steps = 0;
    while (!window.contains_focused(*trap)) {
        if (steps == max_extra_tab_steps) {
            break;
        }
        step(window);
        ++steps;
        // Back at the start means a full lap without meeting the trap. The first test keeps two
        // empty ids from counting as a match.
        if (window.focused_id() && window.focused_id() == start) {
            break;
        }
    }
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty() && is_white_space(base::utf8::decode(text))) {
        text.remove_prefix(base::utf8::char_len(text.front()));
    }
    while (!text.empty()) {
        // White space can take several bytes in UTF-8, so the last character is decoded whole and
        // removed by its encoded length; cutting single bytes could split it.
        char32_t last = base::utf8::decode_last(text);
        if (!is_white_space(last)) {
            break;
        }
        text.remove_suffix(base::utf8::encoded_len(last));
    }
    return text;
}

} // namespace

Root::Root(ui::AnyView view, ui::Window& window, ui::Context<Root>& cx) : m_view(std::move(view)) {
    macos_accessibility::install_window_hit_test_forwarder(window);
    if (const PluginRegistry* registry = cx.try_global<PluginRegistry>()) {
        // Copied: a factory may register further plugins.
        auto entries = registry->entries;
        for (const auto& [type, factory] : entries) {
            m_plugins.push_back((*factory)(window, cx));
        }
    }
}

ui::AnyElement Root::render(ui::Window& window, ui::Context<Root>& cx) {
    // Every before_render finishes before any view, style or wrapper is used, so a plugin can
    // prepare state that another one reads later in the same render.
    for (const Plugin& plugin : m_plugins) {
        plugin.before_render(window, cx);
    }
    ui::Div layer = ui::div().absolute().inset_0();
    for (const Plugin& plugin : m_plugins) {
        layer = std::move(layer).child(plugin.view.into_element());
    }
    ui::Div root = ui::div()
                       .id("root")
                       .key_context(parsed_context("Root"))
                       .on_action<Tab>([](const Tab&, ui::Window& w, ui::App& app) { on_action_tab(w, app); })
                       .on_action<TabPrev>(
                           [](const TabPrev&, ui::Window& w, ui::App& app) { on_action_tab_prev(w, app); })
                       .on_action<input::Copy>(
                           [](const input::Copy&, ui::Window& w, ui::App& app) { on_action_copy(w, app); })
                       .relative()
                       .size_full()
                       .child(TextSelectionLayer())
                       .child(m_view.into_element())
                       .child(std::move(layer));
    for (const Plugin& plugin : m_plugins) {
        plugin.style(root, window, cx);
    }
    root = refine_style(std::move(root), m_style);
    ui::AnyElement element = ui::into_any_element(std::move(root));
    // Wrappers nest in registration order: with plugins A and B the result is B around A around
    // the root.
    for (const Plugin& plugin : m_plugins) {
        element = plugin.wrap(std::move(element), *this, window, cx);
    }
    return element;
}

void Root::on_action_tab(ui::Window& window, ui::App& app) {
    cycle_focus(window, app, [](ui::Window& w) { w.focus_next(); });
    note_keyboard_focus(window, app);
}

void Root::on_action_tab_prev(ui::Window& window, ui::App& app) {
    cycle_focus(window, app, [](ui::Window& w) { w.focus_prev(); });
    note_keyboard_focus(window, app);
}

void Root::on_action_copy(ui::Window& window, ui::App& app) {
    std::string text = TextSelection::selected_text(window, app);
    std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) {
        // Nothing but white space is selected, so the action goes on to other handlers and the
        // clipboard keeps its content.
        app.propagate();
        return;
    }
    app.write_to_clipboard(ui::ClipboardItem::plain(std::string(trimmed)));
}

} // namespace velloc

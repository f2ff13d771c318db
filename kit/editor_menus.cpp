/*
 * Draws a popup list at a text field's caret, for completions or code actions, and turns keys and
 * mouse presses into edits of that field. `sync` copies the field's items when their version
 * changes and hooks the key handler into the field; `render` builds the popup from those copies,
 * and `handle_action` moves the highlight or picks the highlighted row. Both kinds share this code
 * but keep their own list, highlight and scroll position, so each step first chooses the kind. New
 * items show only after `sync` has run. Picks go back through the field, at once for a mouse
 * press, deferred for Enter.
 */
#include "kit/editor_menus.h"

#include <algorithm>
#include <memory>
#include <string>

#include "kit/card.h"
#include "kit/theme.h"
#include "ui/elements/anchored.h"
#include "ui/elements/deferred.h"
#include "ui/elements/div.h"
#include "ui/window.h"
#include "velloc/input/actions.h"
#include "velloc/scrollbar.h"
#include "velloc/virtual_list.h"

namespace kit {

namespace {

constexpr size_t menu_rows_shown = 8;
// Used for the sizes given to the virtual list, for each row's own height and for the popup's
// height, so these three agree.
constexpr float menu_row_height_px = 24;
constexpr float menu_min_width_px = 180;
constexpr float menu_max_width_px = 440;
// An estimated advance per byte of text, not a measured one; `menu_width` multiplies the longest
// row by it.
constexpr float menu_char_width_px = 7.5F;
constexpr float menu_padding_px = 4;

using Cx = ui::Context<velloc::InputBaseState>;

// The middle of the caret's line in window coordinates, as scrolled: the menu opens half a line
// below it, or flipped half a line above it when there is no room below. None while the caret's
// line is scrolled out of view.
std::optional<ui::Point<ui::Pixels>> caret_line_middle(const velloc::InputBaseState& field) {
    // Without a layout there is no line height, so there is no middle to compute.
    if (!field.last_layout) {
        return std::nullopt;
    }
    auto at = field.shown_position_for_offset(field.cursor_offset());
    if (!at) {
        return std::nullopt;
    }
    return ui::Point<ui::Pixels> { at->x, ui::px(at->y.value + field.last_layout->line_height / 2) };
}

// One shape for both kinds of item: a completion's label and detail, or a code action's title and
// kind. An absent detail or kind becomes an empty string, which `menu_width` and the row builder
// take as no second column.
struct MenuRow {
    std::string label;
    std::string detail;
};

// Wide enough for the longest row, within limits: the list builds only the rows in view, so
// they cannot measure it.
float menu_width(const std::vector<MenuRow>& rows) {
    size_t longest = 0;
    for (const MenuRow& row : rows) {
        // Lengths are in bytes, and a detail adds two more for the gap before it. A 20-byte label
        // with an 8-byte detail counts 30, giving 30 * 7.5 + 32 = 257 px; a count of 18 gives 167,
        // raised to the minimum of 180, and 55 or more is cut to 440.
        longest = std::max(longest, row.label.size() + (row.detail.empty() ? 0 : row.detail.size() + 2));
    }
    return std::clamp(static_cast<float>(longest) * menu_char_width_px + 32, menu_min_width_px,
                      menu_max_width_px);
}

// Steps the highlight by one and wraps at both ends. With three rows, down from 2 gives 0, and up
// from 0 gives (0 + 3 - 1) % 3 = 2; adding `count` first keeps the unsigned value from going below
// zero. An empty list returns early, as the modulo would divide by zero.
void move_highlight(size_t& highlight, size_t count, bool down) {
    if (count == 0) {
        return;
    }
    highlight = down ? (highlight + 1) % count : (highlight + count - 1) % count;
}

} // namespace

// Replaces the typed prefix, from its start to the caret, with the item. A prefix starting at 4
// with the caret at 7 gives the range 4 to 7. If the caret is now at 2, before that start, `min`
// makes the range empty at 2 rather than reversed; with no prefix the item is likewise inserted at
// the caret.
void pick_completion(velloc::InputBaseState& field, const velloc::lsp::CompletionItem& item,
                     ui::Window& window, Cx& cx) {
    size_t cursor = field.cursor_offset();
    size_t start = field.completion_prefix ? std::min(field.completion_prefix->start, cursor) : cursor;
    field.insert_completion(item, { start, cursor }, window, cx);
}

void EditorMenus::sync(velloc::InputBaseState& field, const ui::Entity<velloc::InputBaseState>&) {
    // The two versions are compared separately, so a new list of one kind leaves the highlight and
    // scroll of the other alone. An unchanged version keeps the user's place in the list.
    if (field.completion_version != m_completion_version) {
        m_completion_version = field.completion_version;
        m_completions = field.completion_items;
        m_completion_highlight = 0;
        m_completion_list.set_offset({});
    }
    if (field.code_action_version != m_code_action_version) {
        m_code_action_version = field.code_action_version;
        m_code_actions = field.code_action_items;
        m_code_action_highlight = 0;
        m_code_action_list.set_offset({});
    }
    // Installed on the first sync, replacing any handler already there, and again whenever the
    // field has none. The handler holds only a weak reference, so the field does not keep the
    // menus alive; once they are gone it reports the action as not handled.
    if (!m_handler_installed || !field.overlay_action_handler) {
        m_handler_installed = true;
        field.overlay_action_handler = std::make_shared<velloc::OverlayActionHandler>(
            [weak = m_self](velloc::InputOverlayKind kind, const ui::Action& action, ui::Window& window,
                            Cx& cx) {
                auto menus = weak.lock();
                return menus && menus->handle_action(kind, action, window, cx);
            });
    }
}

// Returns true when the menu has consumed the action, false to leave it unhandled.
bool EditorMenus::handle_action(velloc::InputOverlayKind kind, const ui::Action& action, ui::Window& window,
                                Cx& cx) {
    bool completion = kind == velloc::InputOverlayKind::Completion;
    size_t count = completion ? m_completions.size() : m_code_actions.size();
    // A reference, so that moving the highlight below changes the stored one for this kind.
    size_t& highlight = completion ? m_completion_highlight : m_code_action_highlight;
    if (ui::is_action<velloc::input::MoveUp>(action) || ui::is_action<velloc::input::MoveDown>(action)) {
        move_highlight(highlight, count, ui::is_action<velloc::input::MoveDown>(action));
        (completion ? m_completion_list : m_code_action_list)
            .scroll_to_item(highlight, velloc::ScrollStrategy::Nearest);
        cx.notify();
        return true;
    }
    if (ui::is_action<velloc::input::Escape>(action)) {
        return true;
    }
    const auto* enter = dynamic_cast<const velloc::input::Enter*>(&action);
    // `highlight >= count` also covers an empty list, where the highlight is 0, so the indexing
    // below stays in range.
    if (!enter || enter->secondary || highlight >= count) {
        return false;
    }
    // The field is being updated by the key that got here: the pick runs right after it.
    ui::WindowHandle handle = window.handle();
    // Wraps `apply` into a job for `defer` that enters the window first and then the field. The
    // field is held weakly, so a waiting pick does not keep it alive.
    auto pick = [weak = cx.weak_entity(), handle](auto apply) {
        return [weak, handle, apply](ui::App& app) {
            (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
                (void)weak.update(app, [&](velloc::InputBaseState& s, Cx& cx) { apply(s, w, cx); });
            });
        };
    };
    // The item is copied into the job now, so a `sync` that replaces the list before the job runs
    // cannot change what was picked.
    if (completion) {
        cx.app().defer(pick([item = m_completions[highlight]](velloc::InputBaseState& s, ui::Window& w,
                                                              Cx& cx) { pick_completion(s, item, w, cx); }));
    } else {
        cx.app().defer(
            pick([item = m_code_actions[highlight]](velloc::InputBaseState& s, ui::Window& w, Cx& cx) {
                s.perform_code_action(item, w, cx);
            }));
    }
    return true;
}

std::optional<ui::AnyElement> EditorMenus::render(const velloc::InputBaseState& field,
                                                  const ui::Entity<velloc::InputBaseState>& handle,
                                                  ui::Window&, ui::App& app) {
    // Completions win when both menus are open, so at most one popup is drawn. An open menu with
    // no items draws nothing.
    bool completion = field.completion_menu_open && !m_completions.empty();
    bool code_actions = !completion && field.code_action_menu_open && !m_code_actions.empty();
    if (!completion && !code_actions) {
        return std::nullopt;
    }
    auto point = caret_line_middle(field);
    if (!point) {
        return std::nullopt;
    }
    const Theme& theme = Theme::global(app);
    size_t count = completion ? m_completions.size() : m_code_actions.size();
    size_t highlight = completion ? m_completion_highlight : m_code_action_highlight;
    // Shared ownership lets the row callback keep the texts after this call returns, without
    // copying them whenever the callback is copied.
    auto rows = std::make_shared<std::vector<MenuRow>>();
    rows->reserve(count);
    for (size_t index = 0; index < count; ++index) {
        if (completion) {
            rows->push_back({ m_completions[index].label, m_completions[index].detail.value_or("") });
        } else {
            rows->push_back(
                { m_code_actions[index].action.title, m_code_actions[index].action.kind.value_or("") });
        }
    }
    float width = menu_width(*rows);
    // Rows are narrower than the popup by the padding on both sides: 257 px wide leaves 249.
    auto sizes = std::make_shared<std::vector<ui::Size<ui::Pixels>>>(
        count, ui::Size<ui::Pixels> { ui::px(width - 2 * menu_padding_px), ui::px(menu_row_height_px) });
    auto self = m_self;
    auto render_rows = [rows, highlight, completion, self, handle,
                        theme = &theme](std::pair<size_t, size_t> range, ui::Window&, ui::App&) {
        std::vector<ui::AnyElement> out;
        // Builds only the range the list asks for, also bounded by the number of rows captured for
        // this frame.
        for (size_t index = range.first; index < range.second && index < rows->size(); ++index) {
            bool highlighted = index == highlight;
            const MenuRow& entry = (*rows)[index];
            ui::Div row =
                ui::div()
                    .id(ui::ElementId(completion ? "kit-completion-item" : "kit-code-action-item", index))
                    .flex()
                    .items_center()
                    .gap(ui::px(12))
                    .h(ui::px(menu_row_height_px))
                    .p_x(ui::px(8))
                    .rounded(ui::px(theme->radius - 2))
                    .role(ui::Role::MenuItem)
                    .aria_label(entry.label)
                    .aria_selected(highlighted)
                    .whitespace_nowrap()
                    .overflow_hidden()
                    .child(ui::div().flex_1().min_w(ui::px(0)).overflow_hidden().child(entry.label));
            if (!entry.detail.empty()) {
                row = std::move(row).child(ui::div()
                                               .text_color(highlighted ? theme->colors.primary_foreground
                                                                       : theme->colors.muted_foreground)
                                               .child(entry.detail));
            }
            if (highlighted) {
                row = std::move(row).bg(theme->colors.primary).text_color(theme->colors.primary_foreground);
            }
            // The index was fixed when the row was drawn and the list may have been replaced
            // since, so it is checked against the current size. The item is copied before use
            // because applying it changes the field, and a reference into the list would dangle if
            // that led to a new `sync`.
            row = std::move(row).on_mouse_down(
                ui::MouseButton::Left,
                [self, handle, completion, index](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
                    app.stop_propagation();
                    auto menus = self.lock();
                    if (!menus) {
                        return;
                    }
                    handle.update(app, [&](velloc::InputBaseState& s, Cx& cx) {
                        if (completion && index < menus->m_completions.size()) {
                            velloc::lsp::CompletionItem item = menus->m_completions[index];
                            pick_completion(s, item, w, cx);
                            s.dismiss_completion_overlay(cx);
                        } else if (!completion && index < menus->m_code_actions.size()) {
                            velloc::CodeActionItem item = menus->m_code_actions[index];
                            s.perform_code_action(item, w, cx);
                            s.dismiss_code_action_overlay(cx);
                        }
                    });
                });
            out.push_back(ui::into_any_element(std::move(row)));
        }
        return out;
    };
    const velloc::VirtualListScrollHandle& scroll = completion ? m_completion_list : m_code_action_list;
    // Three rows give 72 px and eight or more give 192; the padding adds 8 to either, and further
    // rows are reached by scrolling.
    float height = static_cast<float>(std::min(count, menu_rows_shown)) * menu_row_height_px;
    ui::Div list = popover_card(ui::div()
                                    .id(completion ? "kit-completion-menu" : "kit-code-action-menu")
                                    .occlude()
                                    .role(ui::Role::Menu)
                                    .relative()
                                    .flex()
                                    .flex_col()
                                    .w(ui::px(width))
                                    .h(ui::px(height + 2 * menu_padding_px))
                                    .p(ui::px(menu_padding_px))
                                    .rounded(ui::px(theme.radius)),
                                theme, CardShadow { 0.18f, 4, 14 })
                       .child(ui::div().flex_1().min_h(ui::px(0)).flex().flex_col().child(
                           velloc::VirtualList(completion ? "kit-completion-list" : "kit-code-action-list",
                                               velloc::VirtualListAxis::Vertical, sizes, render_rows)
                               .track_scroll(scroll)));
    // The bar overlays the list and uses the same scroll handle, so the two move together.
    if (count > menu_rows_shown) {
        list = std::move(list).child(ui::div().absolute().inset_0().child(
            velloc::Scrollbar(scroll.scrollbar_handle(),
                              completion ? "kit-completion-scrollbar" : "kit-code-action-scrollbar")
                .with_axis(velloc::ScrollbarAxis::Vertical)));
    }
    // The anchor is the middle of the caret's line, so half a line plus 2 px puts the popup just
    // under it: 12 px down for a 20 px line. `last_layout` is set here, since `caret_line_middle`
    // gives no point without it.
    return ui::into_any_element(
        ui::deferred(ui::anchored()
                         .position(*point)
                         .position_mode(ui::AnchoredPositionMode::Window)
                         .offset({ ui::px(0), ui::px(field.last_layout->line_height / 2 + 2) })
                         .child(std::move(list)))
            .with_priority(1));
}

} // namespace kit

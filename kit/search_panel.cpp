/*
 * Draws a find and replace bar for another text field and turns typing, keys and clicks into
 * search calls on that field. The target holds the search state, such as the case flag and replace
 * mode; the bar owns its query and replacement fields and reads the rest from the target when it
 * renders. An event or click calls a method here, which updates the target through the weak
 * m_target and then notifies, so the bar is drawn again. follow_opening sets the bar up for an
 * opening, and close passes the request on to the target.
 */
#include "kit/search_panel.h"

#include "kit/button.h"
#include "kit/card.h"
#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/window.h"
#include "velloc/input/actions.h"
#include "velloc/input/input_event.h"
#include "velloc/input/text_field_wrappers.h"

namespace kit {

namespace {

using FieldCx = velloc::InputBaseState::Cx;

// Shared by the query and the replacement field, so the two rows line up.
constexpr float panel_field_width_px = 200;
constexpr float panel_row_height_px = 26;

ui::Entity<velloc::InputBaseState> make_panel_field(ui::Window& window, ui::App& app) {
    return app.new_entity_in<velloc::InputBaseState>(window, [](ui::Window& w, FieldCx& cx) {
        return velloc::InputBaseState::make(w, cx, velloc::InputMode {});
    });
}

} // namespace

// The target is held weakly, so the bar does not keep the field it searches alive. The callbacks
// capture the window's handle because a subscription passes them no window, while the methods they
// call take one.
SearchPanel::SearchPanel(ui::WeakEntity<velloc::InputBaseState> target, ui::Window& window,
                         ui::Context<SearchPanel>& cx)
    : m_target(std::move(target)), m_query(make_panel_field(window, cx.app())),
      m_replace(make_panel_field(window, cx.app())) {
    m_subscriptions.push_back(cx.template subscribe<velloc::InputEvent>(
        m_query, [handle = window.handle()](SearchPanel& panel, const auto&, const velloc::InputEvent& event,
                                            ui::Context<SearchPanel>& cx) {
            if (event.kind == velloc::InputEvent::Kind::Change) {
                // The case flag is passed back as it stands, so typing changes only the query.
                std::string query = panel.m_query.read(cx.app()).value();
                (void)panel.m_target.update(cx.app(), [&](velloc::InputBaseState& s, FieldCx& fcx) {
                    s.search_query_changed(query, s.search.ignore_case, fcx);
                });
                cx.notify();
            } else if (event.kind == velloc::InputEvent::Kind::Enter) {
                (void)handle.update(cx.app(),
                                    [&](ui::Window& w, ui::App&) { panel.go_to_match(!event.shift, w, cx); });
            }
        }));
    m_subscriptions.push_back(cx.template subscribe<velloc::InputEvent>(
        m_replace, [handle = window.handle()](SearchPanel& panel, const auto&,
                                              const velloc::InputEvent& event, ui::Context<SearchPanel>& cx) {
            // Enter here replaces the current match only. Changes to this field need no handling,
            // since its text is read when a replacement is made.
            if (event.kind == velloc::InputEvent::Kind::Enter) {
                (void)handle.update(cx.app(), [&](ui::Window& w, ui::App&) { panel.replace_current(w, cx); });
            }
        }));
}

// Prepares the bar for one opening: copies the target's selection colour, fills in the query,
// selects it and takes the focus. m_open_count keeps the number of the opening handled last.
void SearchPanel::follow_opening(uint64_t open_count, const std::string& query, ui::Window& window,
                                 ui::Context<SearchPanel>& cx) {
    m_open_count = open_count;
    // The bar's fields select in the colour of the field they search, which its owner may have
    // set in place of the theme's.
    if (auto target = m_target.upgrade()) {
        ui::Hsla selection = target->read(cx.app()).text_layout.editor_style.selection;
        for (const auto& field : { m_query, m_replace }) {
            field.update(cx.app(), [&](velloc::InputBaseState& s, FieldCx&) {
                s.text_layout.editor_style.selection = selection;
            });
        }
    }
    m_query.update(cx.app(), [&](velloc::InputBaseState& s, FieldCx& fcx) {
        if (s.value() != query) {
            // Change events are off around set_value, so this fill is not taken for typing and
            // sent to the target as a new query. The flag must go back on, or later typing would
            // no longer search.
            s.emit_change_events = false;
            s.set_value(query, window, fcx);
            s.emit_change_events = true;
        }
        // Selected even when the text was already right, so the first key typed starts a new
        // query.
        s.set_selected_range(0, s.text().len(), fcx);
        s.focus(window, fcx);
    });
    cx.notify();
}

// Shift+Enter and the up arrow pass false for the previous match. The notify redraws the label,
// which render reads from the target.
void SearchPanel::go_to_match(bool forward, ui::Window&, ui::Context<SearchPanel>& cx) {
    (void)m_target.update(
        cx.app(), [&](velloc::InputBaseState& s, FieldCx& fcx) { s.go_to_search_match(forward, fcx); });
    cx.notify();
}

// The replacement is read on each call, so it is whatever the field holds at that moment, an empty
// string included.
void SearchPanel::replace_current(ui::Window& window, ui::Context<SearchPanel>& cx) {
    std::string replacement = m_replace.read(cx.app()).value();
    (void)m_target.update(cx.app(), [&](velloc::InputBaseState& s, FieldCx& fcx) {
        s.replace_current_search_match(replacement, window, fcx);
    });
    cx.notify();
}

// One call on the target covers the matches, so there is no loop to keep in step with a changing
// text here.
void SearchPanel::replace_all(ui::Window& window, ui::Context<SearchPanel>& cx) {
    std::string replacement = m_replace.read(cx.app()).value();
    (void)m_target.update(cx.app(), [&](velloc::InputBaseState& s, FieldCx& fcx) {
        s.replace_all_search_matches(replacement, window, fcx);
    });
    cx.notify();
}

// Sends the same query with the flag inverted, through the call that typing uses. If ignore_case
// was true the target gets false, and render then shows the Aa button as selected.
void SearchPanel::toggle_case(ui::Context<SearchPanel>& cx) {
    std::string query = m_query.read(cx.app()).value();
    (void)m_target.update(cx.app(), [&](velloc::InputBaseState& s, FieldCx& fcx) {
        s.search_query_changed(query, !s.search.ignore_case, fcx);
    });
    cx.notify();
}

// Only the target is told. The bar's own fields keep their text; follow_opening sets the query
// again at the next opening.
void SearchPanel::close(ui::Window& window, ui::Context<SearchPanel>& cx) {
    (void)m_target.update(
        cx.app(), [&](velloc::InputBaseState& s, FieldCx& fcx) { s.close_search(true, window, fcx); });
    cx.notify();
}

ui::AnyElement SearchPanel::render(ui::Window&, ui::Context<SearchPanel>& cx) {
    const Theme& theme = Theme::global(cx.app());
    auto target = m_target.upgrade();
    // The searched field can go away before the bar does; the bar then draws as an empty element.
    if (!target) {
        return ui::into_any_element(ui::div());
    }
    const velloc::InputBaseState& field = target->read(cx.app());
    // Copied out of the target, so the handlers below hold no reference into its state. They read
    // it afresh when they run.
    std::string label = field.search.matcher.label();
    bool replace_mode = field.search.replace_mode;
    bool ignore_case = field.search.ignore_case;
    auto weak = cx.weak_entity();
    // The buttons leave the focus in the query field, so typing and Enter keep working there.
    auto act = [weak, query = m_query](auto method) {
        // Runs the method on the panel, then focuses the query field. The panel is held weakly, so
        // a click after it has gone does nothing, and the second upgrade skips the focus if the
        // panel went away during the call.
        return [weak, query, method](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
            (void)weak.update(
                app, [&](SearchPanel& panel, ui::Context<SearchPanel>& cx) { method(panel, window, cx); });
            if (auto panel = weak.upgrade()) {
                query.update(app, [&](velloc::InputBaseState& s, FieldCx& fcx) { s.focus(window, fcx); });
            }
        };
    };
    auto small_button = [&](const char* id, std::string text) {
        return Button(id).label(std::move(text)).ghost();
    };

    // The count has a minimum width of 44px, so a short label can change length without shifting
    // the buttons beside it.
    ui::Div find_row =
        ui::div()
            .flex()
            .items_center()
            .gap(ui::px(4))
            .child(ui::div()
                       .w(ui::px(panel_field_width_px))
                       .child(ui::component(velloc::TextInput(m_query)
                                                .id("kit-search-query")
                                                .placeholder("Find")
                                                .height(panel_row_height_px))))
            .child(ui::div()
                       .id("kit-search-count")
                       .min_w(ui::px(44))
                       .text_size(ui::px(12))
                       .text_color(theme.colors.muted_foreground)
                       .child(label))
            .child(small_button("kit-search-previous", "\u2191")
                       .on_click(
                           act([](SearchPanel& p, ui::Window& w, auto& cx) { p.go_to_match(false, w, cx); })))
            .child(small_button("kit-search-next", "\u2193")
                       .on_click(
                           act([](SearchPanel& p, ui::Window& w, auto& cx) { p.go_to_match(true, w, cx); })))
            .child(Button("kit-search-case")
                       .label("Aa")
                       .ghost()
                       .selected(!ignore_case)
                       .on_click(act([](SearchPanel& p, ui::Window&, auto& cx) { p.toggle_case(cx); })))
            .child(small_button("kit-search-close", "\u00d7")
                       .on_click([weak](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
                           (void)weak.update(app, [&](SearchPanel& p, ui::Context<SearchPanel>& cx) {
                               // Not built with act, which would focus the query field again right
                               // after the search was closed.
                               p.close(window, cx);
                           });
                       }));

    // Enter's work is done by the subscriptions in the constructor; the empty handler here only
    // keeps the key from acting on whatever surrounds the bar. Escape has no subscription, so its
    // handler does the closing.
    ui::Div panel =
        popover_card(ui::div()
                         .id("kit-search-panel")
                         .key_context("SearchPanel")
                         .occlude()
                         .flex()
                         .flex_col()
                         .gap(ui::px(4))
                         .p(ui::px(6))
                         .rounded(ui::px(theme.radius)),
                     theme, CardShadow { 0.14f, 2, 10 })
            // The fields let Enter and an Escape they do not need go on: the bar takes them.
            .on_action<velloc::input::Enter>([](const velloc::input::Enter&, ui::Window&, ui::App&) {})
            .on_action<velloc::input::Escape>([weak](const velloc::input::Escape&, ui::Window& window,
                                                     ui::App& app) {
                (void)weak.update(app,
                                  [&](SearchPanel& p, ui::Context<SearchPanel>& cx) { p.close(window, cx); });
            })
            .child(std::move(find_row));
    // m_replace exists whether or not this row is drawn, so its text survives replace mode going
    // off and on.
    if (replace_mode) {
        panel =
            std::move(panel).child(ui::div()
                                       .flex()
                                       .items_center()
                                       .gap(ui::px(4))
                                       .child(ui::div()
                                                  .w(ui::px(panel_field_width_px))
                                                  .child(ui::component(velloc::TextInput(m_replace)
                                                                           .id("kit-search-replacement")
                                                                           .placeholder("Replace")
                                                                           .height(panel_row_height_px))))
                                       .child(Button("kit-search-replace")
                                                  .label("Replace")
                                                  .outline()
                                                  .on_click(act([](SearchPanel& p, ui::Window& w, auto& cx) {
                                                      // The same step as Enter in the replacement field,
                                                      // except that act then moves the focus to the query
                                                      // field.
                                                      p.replace_current(w, cx);
                                                  })))
                                       .child(Button("kit-search-replace-all")
                                                  .label("Replace All")
                                                  .outline()
                                                  .on_click(act([](SearchPanel& p, ui::Window& w, auto& cx) {
                                                      p.replace_all(w, cx);
                                                  }))));
    }
    return ui::into_any_element(std::move(panel));
}

} // namespace kit

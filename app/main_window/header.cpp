// The header of the main column: the view's icon and title, and the tabs of the Inbox, "No
// Project" and projects with the pill under the selected one. Pressing on the header moves the
// window; a double click acts as a title bar's. Where the app draws the window's frame itself,
// the header is the window's title bar and holds the window buttons the desktop puts at the right.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "app/main_window/main_window.h"
#include "kit/window_buttons.h"
#include "ui/elements/animation.h"
#include "ui/elements/element_context.h"
#include "ui/elements/svg_element.h"
#include "ui/text/text_system.h"

namespace quenza {

namespace {

// The pill and the tabs share this height. With the control's 2 px of padding above and below, the
// pill's top of 2 puts it level with the tabs.
constexpr float tab_height_px = 22;
constexpr float tab_text_px = 12.5F;

// An empty `list` marks the Notes tab, which shows the notes panel and not a list. `label` is more
// than text: the pill compares labels to tell whether two views have the same tabs.
struct Tab {
    const char* id;
    const char* label;
    std::optional<ListChoice> list;
};

// The order here is the order from left to right, and the pill's position is summed in it. An
// empty result makes `header` draw no control and forget the pill's state.
std::vector<Tab> tabs_of(ListKind kind) {
    switch (kind) {
    case ListKind::Inbox:
        return { { "tasks-tab", "Tasks", ListChoice::Inbox }, { "notes-tab", "Notes", std::nullopt } };
    case ListKind::Project:
        return { { "now-tab", "Now", ListChoice::Now },
                 { "next-tab", "Next", ListChoice::Next },
                 { "notes-tab", "Notes", std::nullopt } };
    case ListKind::Unassigned:
        return { { "now-tab", "Now", ListChoice::Now }, { "next-tab", "Next", ListChoice::Next } };
    default:
        return {};
    }
}

// ceil(shaped width) + 26, measured with the tab font at weight 600.
float tab_width(ui::App& app, const char* label) {
    ui::Font font;
    font.family = ".SystemUIFont";
    // The selected tab is drawn at 600 and the others at 500. Measuring all of them at 600 keeps a
    // tab's width the same whether or not it is selected, so a change of tab shifts no neighbour.
    font.weight = 600;
    ui::TextRun run { std::string_view(label).size(), font, {}, {}, {}, {} };
    auto shaped = ui::text_system(app).shape_line(label, ui::px(tab_text_px), std::span(&run, 1));
    // A label shaped 30.2 px wide gives 31 + 26 = 57.
    return std::ceil(shaped.width().value) + 26;
}

// The white highlight under the current tab; it slides from the previous tab when the tab changes,
// and jumps when the view brings other tabs.
ui::AnyElement tab_pill(FrameContext& f, const std::vector<Tab>& tabs, float left, float width) {
    // The state in `view.tab_pill` outlives the frame: it holds where the slide starts, where it
    // ends, a generation that names the slide, and the labels it was measured for. The steps below
    // bring it up to date first and then choose between a still pill and a moving one.
    Quenza& view = f.view;
    ui::Div pill =
        ui::div()
            .absolute()
            .top(ui::px(2))
            .left(ui::px(left))
            .w(ui::px(width))
            .h(ui::px(tab_height_px))
            .rounded(ui::px(5))
            .bg(f.palette.background)
            .shadow({ ui::BoxShadow { ui::hsla(0, 0, 0, 0.12F), {}, {}, ui::px(0.5F) },
                      ui::BoxShadow { ui::hsla(0, 0, 0, 0.12F), { ui::px(0), ui::px(1) }, ui::px(2), {} } });
    // Labels are compared in order and in number, so Now, Next and Now, Next, Notes count as
    // different tabs. Two projects have equal labels, and going from one to the other can
    // therefore slide the pill.
    auto same_tabs = [&](const std::vector<std::string>& labels) {
        return std::ranges::equal(labels, tabs, {}, {},
                                  [](const Tab& tab) { return std::string_view(tab.label); });
    };
    // A first pill starts and ends at the same place with generation 0, which the test further
    // down draws without motion.
    if (!view.tab_pill) {
        view.tab_pill = Quenza::TabPill { left, width, left, width, 0, {} };
    } else if (!same_tabs(view.tab_pill->labels)) {
        // Other tabs: start and end are both the new place, so the pill jumps. The generation
        // still goes up, so that a later slide does not reuse the number of an earlier one.
        view.tab_pill = Quenza::TabPill { left, width, left, width, view.tab_pill->generation + 1, {} };
    }
    Quenza::TabPill& known = *view.tab_pill;
    // Both resets above leave the labels empty. They are filled in here so that the next frame has
    // something to compare with; without them each frame would look like a change of tabs.
    if (known.labels.empty()) {
        for (const Tab& tab : tabs) {
            known.labels.emplace_back(tab.label);
        }
    }
    // The target moved: the old target becomes the start and the new place the end. A change in
    // the middle of a slide thus starts from the previous tab's full position, not from where the
    // pill was last drawn. The labels are moved along, as the tabs are the same.
    if (known.left != left || known.width != width) {
        known = { known.left, known.width, left, width, known.generation + 1, std::move(known.labels) };
    }
    // Nothing to slide when the pill is new or was just reset. After a slide the start stays
    // different from the end, so later frames go on building the animated pill under the same
    // generation.
    if (known.generation == 0 || (known.from_left == left && known.from_width == width)) {
        return ui::into_any_element(std::move(pill));
    }
    // Copied out because the animation's closure must not hold a reference into the view's state,
    // which the next change overwrites.
    float from_left = known.from_left;
    float from_width = known.from_width;
    return ui::into_any_element(ui::with_animation(
        std::move(pill), ui::ElementId("tab-slide", static_cast<std::int64_t>(known.generation)),
        ui::Animation { std::chrono::milliseconds(160), ui::ease_out_quint }, [=](ui::Div pill, float p) {
            // Position and width run together in a straight line over the eased `p`. From left 2
            // to left 59, `p` = 0.5 gives 30.5 and `p` = 1 gives 59.
            return std::move(pill)
                .left(ui::px(from_left + (left - from_left) * p))
                .w(ui::px(from_width + (width - from_width) * p));
        }));
}

} // namespace

// Builds the row from left to right: the title, which takes the free width and truncates, then the
// tabs, then the window buttons. Besides drawing, it updates `view.tab_pill`, so the view is
// changed while the frame is built.
ui::AnyElement header(FrameContext& f) {
    Quenza& view = f.view;
    const Metrics& m = f.metrics;
    ListKind kind = view.list_kind.kind;
    auto project = view.list_kind.project;
    // The listeners run after this frame is built, when `f` may be gone. They capture this weak
    // handle and plain values, and reach the view through `update`.
    auto weak = f.cx.weak_entity();

    ui::Div title_row = ui::div()
                            .flex_1()
                            .min_w(ui::px(0))
                            .flex()
                            .flex_row()
                            .items_center()
                            .gap(ui::px(m.checkbox_gap))
                            .relative()
                            .top(ui::px(m.header_offset_y))
                            .child(ui::div()
                                       .id("header-icon")
                                       .w(ui::px(14))
                                       .flex_shrink_0()
                                       .flex()
                                       .justify_center()
                                       .child(ui::svg()
                                                  .path(view_icon(view, kind, project, true))
                                                  .size(ui::px(m.header_icon_size))
                                                  .flex_shrink_0()
                                                  .text_color(f.palette.text)))
                            .child(ui::div()
                                       .id("header-title")
                                       .flex_1()
                                       .min_w(ui::px(0))
                                       .whitespace_nowrap()
                                       .truncate()
                                       .text_size(ui::px(m.header_font_size))
                                       .line_height(ui::px(1.27F * m.header_font_size))
                                       .font_weight(m.header_font_weight)
                                       .child(view_title(view, kind, project)));
    // Only a project has a menu here. Testing the optional as well keeps the dereference below
    // valid if the kind is Project but no project is set.
    if (kind == ListKind::Project && project) {
        ProjectId id = *project;
        title_row = std::move(title_row)
                        .id("header-title-row")
                        .on_mouse_down(ui::MouseButton::Right, [weak, id](const ui::MouseDownEvent& event,
                                                                          ui::Window& window, ui::App& app) {
                            (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                                view.show_project_menu(id, { event.position.x.value, event.position.y.value },
                                                       window, cx);
                            });
                        });
    }

    ui::Div row =
        ui::div()
            .id("header")
            .flex()
            .flex_row()
            .items_center()
            .flex_shrink_0()
            .h(ui::px(52))
            .pl(ui::px(m.edge_padding + m.task_padding_x))
            .pr(ui::px(14))
            .gap(ui::px(12))
            .bg(f.palette.header)
            .border_b_1()
            .border_color(f.palette.divider)
            .window_hit_area(ui::WindowHitArea::Drag)
            // The window moves only once the pointer moves after a press: a short click
            // must not hand the pointer to the window manager.
            .on_mouse_down(ui::MouseButton::Left,
                           [weak](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
                               (void)weak.update(app,
                                                 [](Quenza& view, Cx&) { view.window_drag_armed = true; });
                           })
            .on_mouse_up(ui::MouseButton::Left,
                         [weak](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
                             (void)weak.update(app,
                                               [](Quenza& view, Cx&) { view.window_drag_armed = false; });
                         })
            .on_mouse_move([weak](const ui::MouseMoveEvent&, ui::Window& window, ui::App& app) {
                // Reading and clearing the flag in one step lets one press start at most one
                // window move, however many move events follow. If the view is gone, `start` stays
                // false.
                bool start = false;
                (void)weak.update(
                    app, [&](Quenza& view, Cx&) { start = std::exchange(view.window_drag_armed, false); });
                // Started after `update` has returned, so the view is not being updated while the
                // window begins to move.
                if (start) {
                    window.start_window_move();
                }
            })
            .on_click([](const ui::ClickEvent& event, ui::Window& window, ui::App&) {
                // Exactly two, so a third quick click does not act again; clicks made from the
                // keyboard are left out.
                if (event.click_count() == 2 && !event.is_keyboard()) {
                    window.titlebar_double_click();
                }
            })
            .child(std::move(title_row));

    auto tabs = tabs_of(kind);
    if (tabs.empty()) {
        // With the state dropped, the next view that has tabs begins with a still pill at
        // generation 0.
        view.tab_pill.reset();
    } else {
        // If no tab matches the view's state, the first one is drawn as selected.
        size_t selected = 0;
        for (size_t i = 0; i < tabs.size(); ++i) {
            // While the notes are shown no list tab can match, whatever `view.list` still holds;
            // so at most one tab matches.
            bool is_selected =
                tabs[i].list ? (!view.notes_shown && view.list == *tabs[i].list) : view.notes_shown;
            if (is_selected) {
                selected = i;
            }
        }
        std::vector<float> widths;
        for (const Tab& tab : tabs) {
            widths.push_back(tab_width(f.cx.app(), tab.label));
        }
        // The pill is placed absolutely, so its x has to include the control's 2 px of padding.
        // With widths 57, 56 and 60 and the third tab selected, it is 2 + 57 + 56 = 115.
        float pill_x = 2;
        for (size_t i = 0; i < selected; ++i) {
            pill_x += widths[i];
        }
        // The control lies inside the header's drag area and has to opt out of it: it sets a
        // normal hit area and stops the left press, so pressing a tab does not arm the window
        // move. The pill is the first child, so that the tabs' labels are painted over it.
        ui::Div control =
            ui::div()
                .id("tab-control")
                .flex()
                .flex_row()
                .flex_shrink_0()
                .relative()
                .p(ui::px(2))
                .items_center()
                .rounded(ui::px(7))
                .bg(f.palette.control)
                .window_hit_area(ui::WindowHitArea::Normal)
                .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window&,
                                                         ui::App& app) { app.stop_propagation(); })
                .on_drag_move<TaskDrag>([weak](const ui::DragMoveEvent<TaskDrag>& event, ui::Window&,
                                               ui::App& app) {
                    // Only a drag over the control clears the gap in the task list; a move
                    // elsewhere leaves the slot as it is.
                    if (contains(event.bounds, event.position())) {
                        (void)weak.update(app,
                                          [](Quenza& view, Cx& cx) { view.set_task_slot(std::nullopt, cx); });
                    }
                })
                .child(tab_pill(f, tabs, pill_x, widths[selected]));
        for (size_t i = 0; i < tabs.size(); ++i) {
            const Tab& tab = tabs[i];
            bool is_selected = i == selected;
            auto list = tab.list;
            ui::Div tab_element = ui::div().id(tab.id);
            // The Notes tab has no list and gets neither the highlight nor a drop listener.
            if (list) {
                // The list tabs take dropped tasks: Tasks as the end of the Inbox, Now and Next as lists.
                ListChoice target = *list;
                tab_element =
                    std::move(tab_element)
                        .drag_over<TaskDrag>([&](ui::StyleRefinement s) {
                            return std::move(s).shadow(drop_highlight(f.palette));
                        })
                        .on_drop<TaskDrag>([weak, target](const TaskDrag& drag, ui::Window& window,
                                                          ui::App& app) {
                            (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                                if (target == ListChoice::Inbox) {
                                    view.drop_tasks_at_end(drag, std::nullopt, ListChoice::Inbox, window, cx);
                                } else {
                                    view.drop_tasks_on_list(drag, target, window, cx);
                                }
                            });
                        });
            }
            control = std::move(control).child(
                std::move(tab_element)
                    .role(ui::Role::Tab)
                    .aria_label(tab.label)
                    .w(ui::px(widths[i]))
                    .h(ui::px(tab_height_px))
                    .flex()
                    .items_center()
                    .justify_center()
                    .rounded(ui::px(5))
                    .text_size(ui::px(tab_text_px))
                    .font_weight(is_selected ? 600 : 500)
                    .text_color(is_selected ? f.palette.text : f.palette.secondary)
                    .on_click([weak, list](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
                        (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                            // The same empty `list` that marks the Notes tab decides here which
                            // command a click runs.
                            if (list) {
                                view.select_list(*list, window, cx);
                            } else {
                                view.select_notes(window, cx);
                            }
                        });
                    })
                    .child(tab.label));
        }
        row = std::move(row).child(std::move(control));
    }
    if (f.window.window_decorations() == ui::WindowDecorations::Client) {
        ui::WindowButtonLayout layout = f.window.window_button_layout();
        // Added last, so the buttons stand after the tabs. An empty side adds no child and so no
        // extra 12 px gap in the row.
        if (!layout.right.empty()) {
            row = std::move(row).child(kit::window_buttons(layout.right, f.window, f.cx.app()));
        }
    }
    return ui::into_any_element(std::move(row));
}

} // namespace quenza

/*
 * Builds the card in which a task is edited in place and the similar card in which a new task is
 * drafted. Both put a title line and a notes area in one column, wrap it in key navigation between
 * the two fields, and pass it to a shared frame that sends stray presses to the nearer field.
 * Layout writes the column's height into a cell held by the view, and a later frame's opening
 * motion reads it as its target, so measuring and animating form a loop across frames. Clicks on
 * addresses in the notes take a delayed path that opens them only if the field stayed as it was.
 */
#include "app/main_window/task_card.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/main_view/links.h"
#include "app/main_window/row_markers.h"
#include "app/main_window/text_fields.h"
#include "ui/elements/animation.h"
#include "ui/elements/canvas.h"
#include "ui/elements/svg_element.h"
#include "velloc/input/actions.h"

namespace quenza {

namespace {

// The motion runs on a linear clock; the easing is applied inside `opening_card`, so that the
// eased value can also be handed out.
constexpr std::chrono::milliseconds card_opening { 220 };
// The wait between a click on an address and its opening. An edit, a selection, a caret move or a
// loss of focus within it drops the opening.
constexpr std::chrono::milliseconds link_check_delay { 500 };
// The card's padding above and below its content.
constexpr float card_padding_y = 18;
// Both cards set this after `editor_card` has set its own margins of 6 and 8, so this is the value
// that holds. The opening motion grows its margins to the same 12, which keeps the card from
// jumping when the motion ends.
constexpr float card_margin_y = 12;
constexpr float title_line_height = 24;

// Reads the modifiers held now from the window, since the move actions are handed on without
// looking at what they carry. Any modifier leaves the key to the field.
bool no_modifiers(const ui::Window& window) {
    ui::Modifiers m = window.modifiers();
    return !m.control && !m.alt && !m.shift && !m.platform && !m.function;
}

ui::Div title_line(const Metrics& m) {
    return ui::div()
        .h(ui::px(title_line_height))
        .flex()
        .flex_row()
        .items_center()
        .gap(ui::px(m.checkbox_gap));
}

ui::Div check_holder() {
    return ui::div().w(ui::px(14)).h_full().flex_shrink_0().flex().items_center().justify_center();
}

bool has_focus(const ui::Entity<TextField>& field, ui::Window& window, ui::App& app) {
    return window.is_focused(field.read(app).focus_handle);
}

// A marked range exists while an input method is composing; keys then belong to the composition.
bool is_composing(const ui::Entity<TextField>& field, ui::App& app) {
    return field.read(app).marked_range.has_value();
}

// Focused and not composing: the navigation rules apply to the field.
bool navigable(const ui::Entity<TextField>& field, ui::Window& window, ui::App& app) {
    return has_focus(field, window, app) && !is_composing(field, app);
}

// Collapses the selection to one point. Callers pass 0 or the text's full length, which can't fall
// inside a character.
void caret_to(const ui::Entity<TextField>& field, size_t offset, ui::App& app) {
    field.update(app,
                 [&](TextField& s, ui::Context<TextField>& cx) { s.set_selected_range(offset, offset, cx); });
}

void focus(const ui::Entity<TextField>& field, ui::Window& window, ui::App& app) {
    field.update(app, [&](TextField& s, ui::Context<TextField>& cx) { s.focus(window, cx); });
}

// Compares the distances of the press from the two texts and lets the nearer field handle it as
// its own. With 12 to the title and 5 to the notes, the notes get it.
void press_nearer_field(const ui::Entity<TextField>& title, const ui::Entity<TextField>& notes,
                        const ui::MouseDownEvent& event, ui::Window& window, ui::App& app) {
    // A field that can give no distance counts as infinitely far. If neither can, or both are
    // equally near, the strict comparison below picks the title.
    constexpr float unknown = std::numeric_limits<float>::infinity();
    float to_title = title.read(app).distance_from_text(event.position).value_or(unknown);
    float to_notes = notes.read(app).distance_from_text(event.position).value_or(unknown);
    const ui::Entity<TextField>& nearer = to_notes < to_title ? notes : title;
    nearer.update(app, [&](TextField& field, ui::Context<TextField>& cx) {
        field.press_beside_text(event, window, cx);
    });
}

// The caret of a field: its active selection's head, or while it composes, the caret recorded
// with the marked text.
size_t caret_of(const TextField& field) {
    // Both values must be there; a composition without a recorded offset falls back to the
    // selection's head.
    if (field.marked_range && field.text_layout.ime_caret_offset) {
        return *field.text_layout.ime_caret_offset;
    }
    return field.selections.active().head();
}

} // namespace

// Strength scales only the opacity, while offsets and blur stay fixed. At 0.5 the three layers
// have opacities 0.05, 0.025 and 0.045; at 0 the shadow can't be seen.
std::vector<ui::BoxShadow> card_shadow(float strength) {
    return {
        ui::BoxShadow { ui::hsla(0, 0, 0, 0.10F * strength), {}, ui::px(0), ui::px(0.5F) },
        ui::BoxShadow { ui::hsla(0, 0, 0, 0.05F * strength), { ui::px(0), ui::px(1) }, ui::px(2), ui::px(0) },
        ui::BoxShadow {
            ui::hsla(0, 0, 0, 0.09F * strength), { ui::px(0), ui::px(8) }, ui::px(22), ui::px(0) },
    };
}

namespace {

// App-wide state that outlives a frame, so a press can be matched with the click that ends it even
// if the card was rebuilt in between.
struct CardPress {
    bool began_in_card { false };
};

} // namespace

// Clears the mark for a new press. It has to run before the card's capture handler sees the same
// press, or it would wipe the mark just set.
void note_list_press(ui::App& app) {
    app.default_global<CardPress>().began_in_card = false;
}

// Reading doesn't reset the mark: the answer holds until the next press is noted. Before the first
// press the default makes it false.
bool press_began_in_card(ui::App& app) {
    return app.default_global<CardPress>().began_in_card;
}

// Takes an element that already has its content and returns it still open to further styling;
// setters called on the result replace the margins given here.
ui::Div editor_card(ui::Div element, const Palette& palette, float padding_x, ui::Entity<TextField> title,
                    ui::Entity<TextField> notes) {
    return std::move(element)
        .flex_shrink_0()
        .on_click([](const ui::ClickEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
        // Captured, so that a field that keeps its press to itself cannot hide it: a drag that
        // selects in a field and ends over the list is no click on the list.
        .capture_mouse_down(ui::MouseButton::Left,
                            [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
                                app.default_global<CardPress>().began_in_card = true;
                            })
        // A press beside the fields goes to the nearer one, where the list behind the card would
        // take the focus and turn the next keys into list commands. A press on a field has
        // already been taken by it.
        .on_mouse_down(ui::MouseButton::Left,
                       [title, notes](const ui::MouseDownEvent& event, ui::Window& window, ui::App& app) {
                           // A press already marked as handled was taken by a field; passing it on
                           // again would move the caret a second time.
                           if (window.default_prevented()) {
                               return;
                           }
                           // Marks the press as handled before the field is updated, so that the
                           // default handling doesn't move the focus elsewhere.
                           window.prevent_default();
                           press_nearer_field(title, notes, event, window, app);
                       })
        .mt(ui::px(6))
        .mb(ui::px(8))
        .pt(ui::px(8))
        .pb(ui::px(10))
        .p_x(ui::px(padding_x))
        .flex()
        .flex_col()
        .rounded(ui::px(8))
        .bg(palette.background)
        .shadow(card_shadow(1));
}

// Grows the card from the height of a plain row to its full height, with margins and shadow
// growing alongside. `content_height` must not be null, though it may hold no value yet;
// `progress` may be null. A new `id` starts the motion over, while the same `id` carries it on.
ui::AnyElement opening_card(ui::Div card, ui::ElementId id,
                            std::shared_ptr<std::optional<float>> content_height,
                            std::shared_ptr<std::optional<float>> progress, const Metrics& metrics) {
    float row = metrics.task_row_height();
    // The measured column plus the card's padding of 8 and 10: a column of 100 gives 118. Until
    // something has been measured, the row height plus 80 stands in, and later frames correct the
    // target as the cell fills.
    float target = content_height->has_value() ? **content_height + card_padding_y : row + 80;
    return ui::into_any_element(ui::with_animation(std::move(card), std::move(id),
                                                   ui::Animation { card_opening, ui::linear },
                                                   [row, target, progress](ui::Div card, float t) {
                                                       // Stored after easing, so whoever reads `progress`
                                                       // moves in step with the card's height.
                                                       float a = ui::ease_out_quint(t);
                                                       if (progress) {
                                                           *progress = a;
                                                       }
                                                       // At the end the card goes back without a fixed
                                                       // height or clipping, so it can grow with its text
                                                       // while the user types.
                                                       if (t >= 1) {
                                                           return card;
                                                       }
                                                       // With a row of 30 and a target of 118, halfway (a =
                                                       // 0.5) gives a height of 30 + 88 * 0.5 = 74, margins
                                                       // of 6 and a shadow at half strength. Clipping hides
                                                       // the content that doesn't fit yet.
                                                       return std::move(card)
                                                           .overflow_hidden()
                                                           .h(ui::px(row + (target - row) * a))
                                                           .mt(ui::px(card_margin_y * a))
                                                           .mb(ui::px(card_margin_y * a))
                                                           .shadow(card_shadow(a));
                                                   }));
}

// An invisible canvas stretched over its parent, whose layout callback stores the parent's height.
// Being absolute it takes no room itself, but the parent must be positioned, or an outer element
// would be measured instead.
ui::AnyElement track_content_height(std::shared_ptr<std::optional<float>> cell) {
    return ui::into_any_element(ui::canvas([cell](ui::Bounds<ui::Pixels> bounds,
                                                  ui::ElementContext&) { *cell = bounds.size.height.value; },
                                           [](ui::Bounds<ui::Pixels>, ui::ElementContext&) {})
                                    .absolute()
                                    .inset_0());
}

// Like the height tracker, but keeps the origin as well and converts the pixel types to plain
// floats.
ui::AnyElement track_bounds(std::shared_ptr<std::optional<ui::Bounds<float>>> cell) {
    return ui::into_any_element(ui::canvas(
                                    [cell](ui::Bounds<ui::Pixels> b, ui::ElementContext&) {
                                        *cell =
                                            ui::Bounds<float> { { b.origin.x.value, b.origin.y.value },
                                                                { b.size.width.value, b.size.height.value } };
                                    },
                                    [](ui::Bounds<ui::Pixels>, ui::ElementContext&) {})
                                    .absolute()
                                    .inset_0());
}

// Returns an empty wrapper for the two fields. Its handlers run in the capture phase, ahead of the
// focused field's own; a handler that stops propagation replaces the field's behaviour, and one
// that returns without doing so leaves the key to the field.
ui::Div task_field_navigation(ui::Entity<TextField> title, ui::Entity<TextField> notes) {
    using namespace velloc::input;
    return ui::div()
        .capture_action<IndentInline>([=](const IndentInline&, ui::Window& window, ui::App& app) {
            if (navigable(title, window, app)) {
                focus(notes, window, app);
                app.stop_propagation();
            }
        })
        .capture_action<OutdentInline>([=](const OutdentInline&, ui::Window& window, ui::App& app) {
            if (navigable(notes, window, app)) {
                focus(title, window, app);
                app.stop_propagation();
            }
        })
        .capture_action<MoveDown>([=](const MoveDown&, ui::Window& window, ui::App& app) {
            if (!no_modifiers(window) || !navigable(title, window, app)) {
                return;
            }
            const TextField& t = title.read(app);
            size_t end = t.text().len();
            const velloc::CursorSelection& active = t.selections.active();
            // Down takes two steps. With a title of 5 characters and the caret at 2, the first
            // press moves it to 5 and the second goes to the start of the notes. A selection is
            // first collapsed to the end, even if its head is already there.
            if (active.is_empty() && active.head() == end) {
                caret_to(notes, 0, app);
                focus(notes, window, app);
            } else {
                caret_to(title, end, app);
            }
            app.stop_propagation();
        })
        .capture_action<MoveUp>([=](const MoveUp&, ui::Window& window, ui::App& app) {
            if (!no_modifiers(window)) {
                return;
            }
            if (navigable(title, window, app)) {
                // Up in the title goes to its start and is consumed even when the caret is already
                // there, so it doesn't travel on from the card.
                caret_to(title, 0, app);
                app.stop_propagation();
                return;
            }
            if (navigable(notes, window, app)) {
                const velloc::CursorSelection& active = notes.read(app).selections.active();
                // Only an empty selection at the very start of the notes leaves them; anywhere
                // else the field moves its caret up itself.
                if (active.is_empty() && active.head() == 0) {
                    caret_to(title, 0, app);
                    focus(title, window, app);
                    app.stop_propagation();
                }
            }
        });
}

// Wraps the notes area so that a plain single click on an address opens it. The click is matched
// against the laid-out text, the field's state is recorded, and after the delay the address opens
// only if that state still holds.
ui::AnyElement linked_notes(FrameContext& f, const ui::Entity<TextField>& notes, ui::AnyElement area) {
    auto weak = f.cx.weak_entity();
    ui::Entity<TextField> field = notes;
    return ui::into_any_element(
        ui::div()
            .id(ui::ElementId("notes-links", static_cast<std::int64_t>(notes.entity_id())))
            .w_full()
            .on_click([weak, field](const ui::ClickEvent& event, ui::Window& window, ui::App& app) {
                // Shift and alt rule out a mouse click only; a click made by keyboard passes with
                // them held.
                if (event.click_count() != 1 ||
                    (!event.is_keyboard() && (event.modifiers().shift || event.modifiers().alt))) {
                    return;
                }
                const TextField& state = field.read(app);
                // A click that ends with text selected was a drag over the text, not a request to
                // open.
                if (!state.selections.active().is_empty()) {
                    return;
                }
                std::string text = state.value();
                float x = event.up.position.x.value;
                float y = event.up.position.y.value;
                std::optional<std::string> address;
                for (const ByteRange& range : http_url_ranges(text)) {
                    // An address that wraps over several lines has several rectangles, and a hit
                    // in any of them counts. Right and bottom edges are excluded: a rectangle at x
                    // 10 with width 50 takes 10 up to just below 60.
                    for (const ui::Bounds<ui::Pixels>& r : state.range_to_rects(range)) {
                        if (x >= r.origin.x.value && x < r.origin.x.value + r.size.width.value &&
                            y >= r.origin.y.value && y < r.origin.y.value + r.size.height.value) {
                            address = text.substr(range.start, range.end - range.start);
                        }
                    }
                    if (address) {
                        break;
                    }
                }
                if (!address) {
                    return;
                }
                // Caret and text are copied now, to be compared with the field after the delay.
                size_t caret = caret_of(state);
                (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                    std::optional<TaskId> task;
                    // Only the notes of the task being edited have a task behind them; for the
                    // draft's notes `task` stays empty and no ping is touched.
                    if (field.entity_id() == view.task_notes.entity_id() && view.editing_task) {
                        task = view.editing_task;
                    }
                    cx.spawn_in(window, link_check_delay,
                                [field, caret, text, task, url = *address](Quenza& view, ui::Window& window,
                                                                           Cx& cx) {
                                    const TextField& now = field.read(cx.app());
                                    // All four must hold: focus, no selection, same caret, same
                                    // text. Typing a letter and deleting it again within the delay
                                    // therefore still counts as untouched.
                                    bool untouched = window.is_focused(now.focus_handle) &&
                                                     now.selections.active().is_empty() &&
                                                     caret_of(now) == caret && now.value() == text;
                                    if (!untouched) {
                                        return;
                                    }
                                    // The editor may have moved to another task during the delay.
                                    // The ping is then left alone, but the address still opens.
                                    if (task && view.editing_task == task) {
                                        // Looked up afresh by id, because the task may have gone
                                        // or lost its ping while the delay ran.
                                        if (const Task* t = view.store.task(*task); t && t->pinged) {
                                            view.report(view.store.acknowledge_ping(*task), cx);
                                            view.sync_filter_exits(cx);
                                        }
                                    }
                                    view.open_task_link(url, cx);
                                })
                        .detach();
                });
            })
            .child(std::move(area)));
}

// Uses the view's single pair of title and notes fields, so it fits just the task those fields are
// loaded with. The handlers keep the id and a weak handle rather than `task`, which is a reference
// that need not outlive the frame.
ui::AnyElement expanded_task(FrameContext& f, const Task& task) {
    Quenza& view = f.view;
    const Metrics& m = f.metrics;
    auto weak = f.cx.weak_entity();
    TaskId id = task.id;
    bool completed = task.completed.has_value();

    // The notes icon and the link stand at the right end of the title line; they glide there
    // from where they stood after the title in the row.
    std::optional<ui::AnyElement> accessories;
    if (auto built = task_accessories(f, task)) {
        accessories =
            animate_accessories(view.editor_changes, std::move(*built), true, accessory_gap(f, task));
    }

    // The zero minimum width lets a long title shrink instead of pushing the accessories and the
    // flag out of the line.
    ui::Div content = ui::div().flex_1().min_w(ui::px(0)).flex().flex_row().items_center();
    if (auto ping = ping_marker(f, id, task.pinged)) {
        content = std::move(content).child(std::move(*ping));
    }
    content = std::move(content).child(text_input(f, view.task_title, "task-editor", "Task title"));

    ui::Div line =
        title_line(m)
            .child(check_holder()
                       .id(ui::ElementId("check", id))
                       .role(ui::Role::CheckBox)
                       .aria_label(fmt::format("{} {}", completed ? "Uncomplete" : "Complete", task.title))
                       .aria_checked(completed)
                       .on_click([weak, id](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
                           app.stop_propagation();
                           (void)weak.update(app, [&](Quenza& view, Cx& cx) { view.toggle(id, window, cx); });
                       })
                       .child(checkbox(f, completed)))
            .child(std::move(content));
    if (accessories) {
        line = std::move(line).child(std::move(*accessories));
    }
    if (auto flag = task_flag(f, id, task.flagged)) {
        line = std::move(line).child(std::move(*flag));
    }

    // The strength scales the extra indent, so the notes slide along as the marker comes or goes.
    // With a check box gap of 8, an in-progress gap of 6 and a strength of 0.5, the margin is 18 +
    // 16 * 0.5 = 26.
    float ping = Quenza::marker_strength(id, task.pinged, view.ping_markers, f.cx.app().now());
    // The notes text starts under the title text: the check box, its gap and the ping marker.
    ui::Div notes_panel = ui::div()
                              .id("task-notes-panel")
                              .ml(ui::px(m.checkbox_gap + 10 + (m.in_progress_gap + 10) * ping))
                              .mt(ui::px(4));
    // In the archive the notes are cut off at a fixed height, so long ones don't stretch the card.
    if (view.list_kind.kind == ListKind::Archive) {
        notes_panel = std::move(notes_panel).max_h(ui::px(63)).overflow_hidden();
    }
    notes_panel = std::move(notes_panel)
                      .child(linked_notes(f, view.task_notes,
                                          notes_textarea(f, view.task_notes, "task-notes", "Task notes")));

    // Must not shrink: during the opening the card is lower than its content, and a shrinking
    // column would feed the animated height back into `card_height` as the next target. It is
    // relative so that the tracker measures this column.
    ui::Div column = task_field_navigation(view.task_title, view.task_notes)
                         .flex_shrink_0()
                         .relative()
                         .flex()
                         .flex_col()
                         .child(track_content_height(view.card_height))
                         .child(std::move(line))
                         .child(std::move(notes_panel));

    ui::Div card = editor_card(ui::div()
                                   .id(ui::ElementId("task", id))
                                   .role(ui::Role::ListItem)
                                   .aria_label(task.title)
                                   .child(std::move(column)),
                               f.palette, m.task_padding_x, view.task_title, view.task_notes)
                       .mt(ui::px(card_margin_y))
                       .mb(ui::px(card_margin_y));
    // Only the card named in `editor_opening` is animated; otherwise it appears at full size at
    // once. The change counter in the id makes each new change start its own motion, even for the
    // same task.
    if (view.editor_opening && view.editor_opening->first == id) {
        return opening_card(std::move(card),
                            ui::ElementId("expand", static_cast<std::int64_t>(view.editor_changes)),
                            view.card_height, nullptr, m);
    }
    return ui::into_any_element(std::move(card));
}

// The draft's card is built like the expanded task's, but has no task behind it: no id,
// accessories, ping or flag. Its sizes, bounds and opening progress go into the view's draft
// cells.
ui::AnyElement task_editor(FrameContext& f) {
    Quenza& view = f.view;
    const Metrics& m = f.metrics;
    // The check box is only drawn here, to line the title up with those of the rows; it has no
    // click handler.
    ui::Div line = title_line(m)
                       .child(check_holder().child(checkbox(f, false)))
                       .child(text_input(f, view.new_task_title, "new-task", "New task"));
    // Relative so that its own tracker measures the notes panel alone, apart from the height of
    // the whole column.
    ui::Div notes_panel =
        ui::div()
            .id("new-task-notes-panel")
            .relative()
            .ml(ui::px(m.checkbox_gap + 10))
            .mt(ui::px(4))
            .child(track_content_height(view.draft_notes_height))
            .child(linked_notes(f, view.new_task_notes,
                                notes_textarea(f, view.new_task_notes, "new-task-notes", "New task notes")));
    // As in the expanded card, the column keeps its natural height while the card around it is
    // still opening, so `draft_height` isn't distorted by the motion.
    ui::Div column = task_field_navigation(view.new_task_title, view.new_task_notes)
                         .flex_shrink_0()
                         .relative()
                         .flex()
                         .flex_col()
                         .child(track_content_height(view.draft_height))
                         .child(std::move(line))
                         .child(std::move(notes_panel));
    // The bounds tracker sits on the card itself and so takes in its padding, while `draft_height`
    // covers the column alone and has the padding added in `opening_card`.
    ui::Div card = editor_card(ui::div().id("new-task-panel").relative().child(std::move(column)), f.palette,
                               m.task_padding_x, view.new_task_title, view.new_task_notes)
                       .mt(ui::px(card_margin_y))
                       .mb(ui::px(card_margin_y))
                       .child(track_bounds(view.draft_bounds));
    // Wrapped on every frame, unlike the expanded card: once the motion has ended the wrapper
    // passes the card through unchanged and leaves `draft_progress` at its final value. A new
    // generation replays the opening.
    return opening_card(std::move(card),
                        ui::ElementId("expand-draft", static_cast<std::int64_t>(view.draft_generation)),
                        view.draft_height, view.draft_progress, m);
}

} // namespace quenza

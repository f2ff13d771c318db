// The main window's frame: the per-frame upkeep, the root element with the key context "Quenza"
// and every action handler of the main view, the two columns and the error line.

#include <algorithm>

#include "app/actions.h"
#include "app/main_window/main_window.h"
#include "kit/popup_menu.h"
#include "ui/elements/drag.h"
#include "ui/window.h"
#include "velloc/input/actions.h"

namespace quenza {

namespace {

const std::string saving_line = "Saving\u2026";

using Method = void (Quenza::*)(ui::Window&, Cx&);

// A root action handler that runs one method of the view, when the view still exists.
template<typename A> auto run(ui::WeakEntity<Quenza> weak, Method method) {
    // The action's value is ignored; its type alone decides which action the handler answers. The
    // handler holds the weak handle and so does not keep the view alive.
    return [weak, method](const A&, ui::Window& window, ui::App& app) {
        (void)weak.update(app, [&](Quenza& view, Cx& cx) { (view.*method)(window, cx); });
    };
}

// Like run, but the body also receives the action, for handlers that read its fields or pass a
// fixed argument such as a direction.
template<typename A, typename F> auto run_with(ui::WeakEntity<Quenza> weak, F body) {
    return [weak, body](const A& action, ui::Window& window, ui::App& app) {
        (void)weak.update(app, [&](Quenza& view, Cx& cx) { body(view, action, window, cx); });
    };
}

// Maps the action's own item type to the view's. Whatever is not a task becomes a project, so a
// further kind would need a branch here.
TrashItem trash_item(const actions::TrashItem& item) {
    return item.kind == actions::TrashItem::Kind::Task ? TrashItem::task(item.id)
                                                       : TrashItem::project(item.id);
}

// The popup the view asked for, handed to the kit's popup menu once; its outcome goes back to
// the view, which runs the chosen item.
struct HandedMenu {
    // The number of the last request handed over, kept in an app global and so outlasting the
    // frame. As it starts at 0, a request numbered 0 would count as already handed over.
    std::uint64_t generation { 0 };
};

// Called on each render, while a request may stay in shown_menu over many frames; comparing
// generations keeps it to one popup per request. With request 5 pending, the first frame records 5
// and schedules the popup, and later frames return early. A request numbered 6 then opens a new
// one.
void show_requested_menu(Quenza& view, ui::Window& window, Cx& cx) {
    if (!view.shown_menu) {
        return;
    }
    auto& handed = cx.app().default_global<HandedMenu>();
    if (handed.generation == view.shown_menu->generation) {
        return;
    }
    // Recorded before the popup is scheduled, so another render in between does not schedule it
    // twice.
    handed.generation = view.shown_menu->generation;
    // The JSON, position and generation are copied out because the callback runs after this
    // render, when the view may have replaced or dropped its request.
    std::string json = view.shown_menu->json;
    ui::Point<ui::Pixels> position { ui::px(view.shown_menu->position.x),
                                     ui::px(view.shown_menu->position.y) };
    std::uint64_t generation = view.shown_menu->generation;
    auto weak = cx.weak_entity();
    // Waiting for the next frame keeps the popup from opening in the middle of this render, while
    // the view is still being updated. Its outcome needs to update the view as well.
    window.on_next_frame([weak, json, position, generation](ui::Window& window, ui::App& app) {
        kit::show_popup_menu(
            window, app, json, position, [weak, generation](int64_t tag, ui::Window& window, ui::App& app) {
                (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                    // A negative tag means that nothing was chosen and is passed on as no value,
                    // so the view hears of a dismissed menu too. The generation tells it which
                    // request the outcome belongs to.
                    view.menu_closed(generation, tag >= 0 ? std::optional(tag) : std::nullopt, window, cx);
                });
            });
    });
}

} // namespace

// Keeps 320 px for the rest of the window, then holds the result between 190 and 420. A stored 300
// stays 300 in a window of 1000, becomes 280 in one of 600, and in one of 480 the limit of 160 is
// raised to 190. The minimum thus wins over the 320 px. A stored 500 in a window of 1000 gives
// 420.
float effective_sidebar_width(float stored, float window_width) {
    // A comparison that cannot be made (no window width yet) keeps the stored width.
    float limit = window_width - 320;
    float width = limit <= stored ? limit : stored;
    if (width < 190) {
        width = 190;
    }
    return width > 420 ? 420 : width;
}

ui::AnyElement Quenza::render(ui::Window& window, Cx& cx) {
    // Upkeep and the selection come before the pointer to the visible list is taken further down,
    // so that what they change is already settled when the list is computed for drawing.
    frame_upkeep(*this, window, cx);
    retain_visible_selection();
    // The fitted width goes into a field of its own and the stored one is left alone, so a sidebar
    // narrowed by a small window gets its old width back when the window grows.
    sidebar_width_shown = effective_sidebar_width(sidebar_width, window.viewport_size().width.value);
    show_requested_menu(*this, window, cx);
    // Computed once for the whole frame, dropped when the drawing is done.
    frame_visible_tasks = &current_visible_list().tasks;
    // Resets the pointer on whichever way render is left, an exception included, so that it does
    // not outlive the frame and point at an outdated list. It holds a reference to the member:
    // with a copy of the pointer, the view's own would stay set.
    struct DropAfterFrame {
        const std::vector<const Task*>*& list;
        ~DropAfterFrame() { list = nullptr; }
    } drop_after_frame { frame_visible_tasks };

    // Palette and metrics are read once and shared through the context, so the header, the list
    // and the sidebar are drawn from the same values.
    FrameContext f { *this, window, cx, Palette::current(cx.app()), Metrics::current(cx.app()) };
    auto weak = cx.weak_entity();

    // Being positioned, the root is what the error line's left and bottom offsets are measured
    // from. The text settings here are the defaults for what is drawn inside it.
    ui::Div root = ui::div()
                       .id("quenza")
                       .key_context("Quenza")
                       .flex()
                       .flex_row()
                       .relative()
                       .size_full()
                       .bg(f.palette.background)
                       .text_color(f.palette.text)
                       .font_family(".SystemUIFont")
                       .text_size(ui::px(14))
                       .line_height(ui::px(18));
    // These handlers are called after render has returned, so they capture the weak handle and not
    // this view or the frame context, which ends with the frame.
    root =
        std::move(root)
            .on_action<actions::NewTask>(run<actions::NewTask>(weak, &Quenza::new_task))
            .on_action<actions::Save>(run<actions::Save>(weak, &Quenza::save))
            .on_action<actions::Cancel>(run_with<actions::Cancel>(
                weak,
                [](Quenza& view, const actions::Cancel&, ui::Window& window, Cx& cx) {
                    // Asked before the drag is stopped, since afterwards there would be none to
                    // find. The answer goes to cancel, which can then tell a press that ended a
                    // drag from one without a drag.
                    bool dragging = ui::has_active_drag(cx.app());
                    if (dragging) {
                        ui::stop_active_drag(cx.app());
                    }
                    view.cancel(dragging, window, cx);
                }))
            .on_action<actions::Complete>(run<actions::Complete>(weak, &Quenza::complete))
            .on_action<actions::EditTask>(run<actions::EditTask>(weak, &Quenza::edit_task))
            .on_action<actions::OpenTaskLink>(run<actions::OpenTaskLink>(weak, &Quenza::open_selected_link))
            .on_action<actions::DeleteTask>(run<actions::DeleteTask>(weak, &Quenza::delete_tasks))
            .on_action<actions::MoveNow>(run<actions::MoveNow>(weak, &Quenza::move_now))
            .on_action<actions::MoveNext>(run<actions::MoveNext>(weak, &Quenza::move_next))
            .on_action<actions::ToggleStarted>(run<actions::ToggleStarted>(weak, &Quenza::toggle_started))
            .on_action<actions::ToggleFlagged>(run<actions::ToggleFlagged>(weak, &Quenza::toggle_flagged))
            .on_action<actions::PingNow>(run<actions::PingNow>(weak, &Quenza::ping_now))
            .on_action<velloc::input::SelectAll>(
                run<velloc::input::SelectAll>(weak, &Quenza::select_all_dispatch))
            .on_action<actions::ExtendNext>(run<actions::ExtendNext>(weak, &Quenza::extend_next))
            .on_action<actions::ExtendPrevious>(run<actions::ExtendPrevious>(weak, &Quenza::extend_previous))
            .on_action<actions::UnionNext>(run<actions::UnionNext>(weak, &Quenza::union_next))
            .on_action<actions::UnionPrevious>(run<actions::UnionPrevious>(weak, &Quenza::union_previous))
            .on_action<actions::MoveUp>(
                run_with<actions::MoveUp>(weak, [](Quenza& view, const actions::MoveUp&, ui::Window& window,
                                                   Cx& cx) { view.move_selection(true, window, cx); }))
            .on_action<actions::PreviousTab>(run_with<actions::PreviousTab>(
                weak, [](Quenza& view, const actions::PreviousTab&, ui::Window& window,
                         Cx& cx) { view.step_tab(false, window, cx); }))
            .on_action<actions::NextTab>(
                run_with<actions::NextTab>(weak, [](Quenza& view, const actions::NextTab&, ui::Window& window,
                                                    Cx& cx) { view.step_tab(true, window, cx); }))
            .on_action<actions::PreviousScope>(run_with<actions::PreviousScope>(
                weak, [](Quenza& view, const actions::PreviousScope&, ui::Window& window,
                         Cx& cx) { view.step_scope(false, window, cx); }))
            .on_action<actions::NextScope>(run_with<actions::NextScope>(
                weak, [](Quenza& view, const actions::NextScope&, ui::Window& window,
                         Cx& cx) { view.step_scope(true, window, cx); }))
            .on_action<actions::MoveDown>(run_with<actions::MoveDown>(
                weak, [](Quenza& view, const actions::MoveDown&, ui::Window& window,
                         Cx& cx) { view.move_selection(false, window, cx); }))
            .on_action<actions::MoveProject>(run_with<actions::MoveProject>(
                weak, [](Quenza& view, const actions::MoveProject& action, ui::Window& window,
                         Cx& cx) { view.move_project_action(action.project, window, cx); }))
            .on_action<actions::RenameProject>(run_with<actions::RenameProject>(
                weak, [](Quenza& view, const actions::RenameProject& action, ui::Window& window,
                         Cx& cx) { view.rename_project_action(action.project, window, cx); }))
            .on_action<actions::DeleteProject>(run_with<actions::DeleteProject>(
                weak, [](Quenza& view, const actions::DeleteProject& action, ui::Window& window,
                         Cx& cx) { view.delete_project_action(action.project, window, cx); }))
            .on_action<actions::AddSubproject>(run_with<actions::AddSubproject>(
                weak, [](Quenza& view, const actions::AddSubproject& action, ui::Window& window,
                         Cx& cx) { view.add_subproject_action(action.project, window, cx); }))
            .on_action<actions::MoveSubproject>(run_with<actions::MoveSubproject>(
                weak, [](Quenza& view, const actions::MoveSubproject& action, ui::Window&,
                         Cx& cx) { view.move_subproject_action(action.project, action.root, cx); }))
            .on_action<actions::RestoreTrash>(run<actions::RestoreTrash>(weak, &Quenza::restore_trash))
            .on_action<actions::PurgeTrash>(run<actions::PurgeTrash>(weak, &Quenza::purge_trash))
            .on_action<actions::TaskMenuAction>(
                run_with<actions::TaskMenuAction>(
                    weak,
                    [](Quenza& view, const actions::TaskMenuAction& action, ui::Window& window, Cx& cx) {
                        // The action's type and the view's are separate types that share a name.
                        // The fields are filled by position, so the order of command, tasks and
                        // task must match the view's struct.
                        TaskMenuAction converted { action.command, action.tasks, action.task };
                        view.task_menu_action(converted, window, cx);
                    }))
            .on_action<actions::TrashMenuAction>(
                run_with<actions::TrashMenuAction>(
                    weak,
                    [](Quenza& view, const actions::TrashMenuAction& action, ui::Window& window, Cx& cx) {
                        // The list starts empty and is filled item by item below, since its
                        // elements need converting too. The single item is converted on its own
                        // and is not added to the list here.
                        TrashMenuAction converted { trash_item(action.item), {}, action.restore };
                        for (const auto& item : action.items) {
                            converted.items.push_back(trash_item(item));
                        }
                        view.trash_menu_action(converted, window, cx);
                    }))
            .on_action<velloc::input::Undo>(run<velloc::input::Undo>(weak, &Quenza::undo))
            .on_action<velloc::input::Redo>(run<velloc::input::Redo>(weak, &Quenza::redo))
            .on_action<actions::Next>(run<actions::Next>(weak, &Quenza::next))
            .on_action<actions::Previous>(run<actions::Previous>(weak, &Quenza::previous))
            .on_action<actions::First>(run<actions::First>(weak, &Quenza::first))
            .on_action<actions::Last>(run<actions::Last>(weak, &Quenza::last))
            .on_action<actions::Close>(
                [](const actions::Close&, ui::Window& window, ui::App&) { window.request_close(); })
            .capture_key_up([weak](const ui::KeyUpEvent& event, ui::Window&, ui::App& app) {
                // Releasing Enter clears both flags, so what they record lasts for one press of
                // the key at most; other keys leave them as they are. Listening in the capture
                // phase lets the root see the release ahead of the elements inside it.
                if (event.keystroke.key == "enter") {
                    (void)weak.update(app, [](Quenza& view, Cx&) {
                        view.enter_down = false;
                        view.created_on_enter = false;
                    });
                }
            });

    // Takes the width the sidebar leaves. The zero minimum width lets it become narrower than its
    // content, so a long row cannot push the column past the window's edge.
    ui::Div main_column =
        ui::div().flex_1().min_w(ui::px(0)).h_full().relative().flex().flex_col().child(header(f)).child(
            list_area(f));
    root = std::move(root)
               .child(sidebar_column(f))
               .child(std::move(main_column))
               .child(sidebar_resize_handle(f));
    // While the app waits to store what it holds before it quits, the line says so in place of
    // the error the waiting meets.
    if (saving || error) {
        // Saving is tested first, so the error is read only when nothing is being saved, and the
        // condition above then guarantees that there is one. The line's offset follows the fitted
        // sidebar width: with a sidebar of 240 it starts at 274, which is 34 px into the main
        // column.
        const std::string& line = saving ? saving_line : *error;
        // On a background of its own, so it reads over the rows it covers.
        root = std::move(root).child(ui::div()
                                         .id("save-error")
                                         .role(saving ? ui::Role::ProgressIndicator : ui::Role::Alert)
                                         .aria_label(line)
                                         .absolute()
                                         .left(ui::px(sidebar_width_shown + 34))
                                         .bottom(ui::px(8))
                                         .p_x(ui::px(8))
                                         .p_y(ui::px(4))
                                         .rounded(ui::px(6))
                                         .bg(f.palette.background)
                                         .border_1()
                                         .border_color(f.palette.divider)
                                         .text_color(f.palette.muted)
                                         .child(line));
    }
    return ui::into_any_element(std::move(root));
}

} // namespace quenza

/*
 * Builds the main view over its store, connects its text fields to the saving of edits, and keeps
 * the shown list and tab across starts. `create` and `create_loading` both go through `build`,
 * which makes the fields, subscribes to them and then restores the remembered view; after
 * `create_loading`, `finish_loading` swaps the whole store in. Field events lead to the session,
 * autosave and finish methods. Results of store writes pass through `report` or `report_id`, which
 * share one `error` text, so a later success clears an earlier failure.
 */
#include "app/main_view/quenza.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/main_view/links.h"
#include "app/preferences.h"

namespace quenza {

namespace {

constexpr std::uint32_t link_colour = 0x0066CCFF;

// Whole seconds of wall-clock time since the epoch, as pings are compared with the calendar and
// not with the `cx.now()` that animations use.
std::int64_t unix_now(ui::App& app) {
    return std::chrono::duration_cast<std::chrono::seconds>(app.wall_now().time_since_epoch()).count();
}

struct ListKey {
    std::string_view key;
    ListKind kind;
};

// Used in both directions, by navigation_view to read and by remember_view to write. Renaming a
// key makes values saved under the old one unreadable, and the view then starts at its default.
// Projects are not listed because their key carries a sid.
constexpr ListKey list_keys[] = {
    { "inbox", ListKind::Inbox },           { "now", ListKind::Now },         { "next", ListKind::Next },
    { "started", ListKind::Started },       { "flagged", ListKind::Flagged }, { "pings", ListKind::Pings },
    { "unassigned", ListKind::Unassigned }, { "archive", ListKind::Archive }, { "trash", ListKind::Trash },
};

// Runs `f(Quenza&, Window&, Cx&)` when the view's window still exists.
template<typename F> void with_window(Quenza& self, Cx& cx, F f) {
    // A field event can arrive when the window is already gone; the handler is then skipped.
    if (ui::Window* window = cx.app().window(self.window_handle)) {
        f(*window);
    }
}

} // namespace

// Only takes over its parts; the subscriptions and the restored state are added by `build`. The
// parameters have the members' names, so inside the initialisers `store` and the others mean the
// parameters, which are moved from.
Quenza::Quenza(Store store, ui::Entity<TextField> new_task_title, ui::Entity<TextField> new_task_notes,
               ui::Entity<TextField> project_name, ui::Entity<TextField> task_title,
               ui::Entity<TextField> task_notes, ui::Entity<TextField> list_notes, ui::FocusHandle list_focus)
    : store(std::move(store)), new_task_title(std::move(new_task_title)),
      new_task_notes(std::move(new_task_notes)), project_name(std::move(project_name)),
      task_title(std::move(task_title)), task_notes(std::move(task_notes)), list_notes(std::move(list_notes)),
      list_focus(std::move(list_focus)) {}

namespace {

// Pings that fell due while the app was closed ring now: the one write of a start.
std::optional<std::string> reconcile_at_start(Store& store, ui::App& app) {
    // The failure is returned as text, not stored, because at this point `create` has no view yet
    // to hold it.
    if (auto reconciled = store.reconcile_pings(unix_now(app)); !reconciled) {
        return fmt::format("Couldn’t update pings: {}", reconciled.error().message());
    }
    return std::nullopt;
}

} // namespace

// Pings are reconciled before `build`, so the view is made from a store that is already up to
// date.
Quenza Quenza::create(Store store, ui::Window& window, Cx& cx) {
    std::optional<std::string> ping_error = reconcile_at_start(store, cx.app());
    Quenza view = build(std::move(store), window, cx);
    view.error = ping_error;
    return view;
}

Quenza Quenza::create_loading(Store part, FirstScreen first, ui::Window& window, Cx& cx) {
    // Keys and clicks wait for the whole store: every handler may act on any task.
    window.hold_input();
    // No pings are reconciled here, as the part store may lack the tasks concerned; finish_loading
    // does it on the whole store.
    Quenza view = build(std::move(part), window, cx);
    // Counted by the queries: the part store holds too few tasks to count.
    view.sidebar_counts.emplace(view.store.revision(), first.counts);
    // Moved only after `first.counts` was read above.
    view.loading = std::move(first);
    return view;
}

void Quenza::finish_loading(Store whole, Cx& cx) {
    // Done on the new store before it replaces the part store, so the view does not show pings
    // that are still to be updated.
    std::optional<std::string> ping_error = reconcile_at_start(whole, cx.app());
    // Every cache of rows is keyed by the store's revision, which no two stores share.
    store = std::move(whole);
    loading.reset();
    // Set only on failure, so an error already on show is not wiped by a successful load.
    if (ping_error) {
        error = ping_error;
    }
    cx.notify();
}

// The order matters: the fields exist before the view that holds them, the view before its
// subscriptions, and the remembered view is restored before notes are loaded for it.
Quenza Quenza::build(Store store, ui::Window& window, Cx& cx) {
    ui::App& app = cx.app();
    auto single_line = [&](std::string_view placeholder) {
        return app.new_entity_in<TextField>(window, [&](ui::Window& w, ui::Context<TextField>& fcx) {
            return TextField::make(w, fcx, velloc::InputMode {}).placeholder(placeholder);
        });
    };
    // Notes fields colour their web addresses and grow with their text between the given rows.
    auto notes = [&](std::string_view placeholder, size_t min_rows, size_t max_rows) {
        return app.new_entity_in<TextField>(window, [&](ui::Window& w, ui::Context<TextField>& fcx) {
            TextField field = TextField::make(w, fcx, velloc::TextareaMode {})
                                  .placeholder(placeholder)
                                  .auto_grow(min_rows, max_rows);
            // The field calls http_url_ranges to find what to colour, the function that links.h
            // declares for web links in notes.
            field.text_layout.textarea_extras.range_finder = http_url_ranges;
            field.text_layout.textarea_extras.color = ui::rgba(link_colour);
            return field;
        });
    };
    auto new_task_title = single_line("New Task");
    auto new_task_notes = notes("Notes", 3, 16);
    auto project_name = single_line("Untitled Project");
    auto task_title = single_line("");
    auto task_notes = notes("Notes", 3, 16);
    auto list_notes = notes("", 1, 100000);

    Quenza view(std::move(store), new_task_title, new_task_notes, project_name, task_title, task_notes,
                list_notes, app.new_focus_handle());
    view.window_handle = window.handle();

    using Event = velloc::InputEvent::Kind;
    // Wraps a handler so that it gets the event's kind and a live window. The handler is copied
    // into the subscription, which outlives this function, so it must not capture locals of
    // `build` by reference.
    auto on_field = [&](const ui::Entity<TextField>& field, auto handler) {
        view.subscriptions.push_back(cx.template subscribe<velloc::InputEvent>(
            field,
            [handler](Quenza& self, const ui::Entity<TextField>&, const velloc::InputEvent& event, Cx& cx) {
                with_window(self, cx, [&](ui::Window& w) { handler(self, event.kind, w, cx); });
            }));
    };
    // A failed Enter is tried again by the tick only for the text it was pressed on.
    on_field(new_task_title, [](Quenza& self, Event event, ui::Window& w, Cx& cx) {
        if (event == Event::Enter) {
            self.finish_new_task(w, cx);
        } else if (event == Event::Change) {
            self.draft_follow_frames = 2;
            self.pending.new_task = false;
        }
    });
    on_field(new_task_notes, [](Quenza& self, Event event, ui::Window&, Cx&) {
        if (event == Event::Change) {
            self.draft_follow_frames = 2;
            self.pending.new_task = false;
        }
    });
    on_field(project_name, [](Quenza& self, Event event, ui::Window& w, Cx& cx) {
        // Leaving the field finishes the name just as Enter does, whereas a new task's title is
        // finished here by Enter alone.
        if (event == Event::Enter || event == Event::Blur) {
            self.finish_new_project(w, cx);
        } else if (event == Event::Change) {
            self.pending.project_name = false;
            self.name_follow_frames = 2;
        }
    });
    on_field(task_title, [](Quenza& self, Event event, ui::Window& w, Cx& cx) {
        switch (event) {
        case Event::Enter:
            // The session is ended before `editing_task` is cleared, while the view still knows
            // which task was edited.
            self.end_task_session();
            self.editing_task.reset();
            self.list_focus.focus(w);
            cx.notify();
            break;
        case Event::Change:
            // Every change is saved at once. Focus and Blur only mark the session around the
            // changes.
            self.autosave_title(cx, true);
            self.caret_follow_frames = 2;
            break;
        case Event::Focus:
            self.begin_task_session();
            break;
        case Event::Blur:
            self.end_task_session();
            break;
        }
    });
    on_field(task_notes, [](Quenza& self, Event event, ui::Window&, Cx& cx) {
        if (event == Event::Change) {
            self.autosave_task_notes(cx, true);
            self.caret_follow_frames = 2;
        } else if (event == Event::Focus) {
            self.begin_task_session();
        } else if (event == Event::Blur) {
            self.end_task_session();
        }
    });
    on_field(list_notes, [](Quenza& self, Event event, ui::Window&, Cx& cx) {
        // The same pattern as for a task's notes, but with the project session: these are the
        // notes of the Inbox or of the project shown.
        if (event == Event::Change) {
            self.autosave_project_notes(cx, true);
            self.notes_follow_frames = 2;
        } else if (event == Event::Focus) {
            self.begin_project_session();
        } else if (event == Event::Blur) {
            self.end_project_session();
        }
    });
    view.subscriptions.push_back(
        cx.observe_window_appearance(window, [](Quenza&, ui::Window&, Cx& cx) { cx.notify(); }));
    view.subscriptions.push_back(
        cx.template observe_global<Preferences>([](Quenza&, Cx& cx) { cx.notify(); }));
    view.subscriptions.push_back(cx.observe_window_activation(window, [](Quenza& self, ui::Window&, Cx& cx) {
        // The key may be released while another window is active, and that release would not be
        // seen here. Without this reset the next Enter could be taken for a repeat of the old one.
        self.enter_down = false;
        self.created_on_enter = false;
        cx.notify();
    }));
    view.subscriptions.push_back(
        app.intercept_keystrokes([weak = cx.weak_entity(), handle = window.handle()](
                                     const ui::KeyDownEvent& event, ui::Window& w, ui::App& app) {
            // The interceptor also gets keystrokes meant for other windows, so the window is
            // checked first.
            if (w.handle() != handle || event.keystroke.key != "enter") {
                return ui::Propagation::Continue;
            }
            auto result = weak.update(app, [&](Quenza& self, Cx&) {
                // Catches the repeats of a held Enter. The first press finds `enter_down` false,
                // passes and sets it; if that press created something and focus went to the list,
                // the repeats that follow are stopped there, where they would otherwise act on the
                // list.
                bool swallow = self.enter_down && self.created_on_enter && w.is_focused(self.list_focus);
                self.enter_down = true;
                return swallow;
            });
            // If the view is gone there is no result, and the key goes on as usual.
            return result && *result ? ui::Propagation::Stop : ui::Propagation::Continue;
        }));

    view.list_focus.focus(window);
    if (auto* preferences = app.try_global<Preferences>()) {
        if (auto width = preferences->value("sidebar.width")) {
            float parsed = 0;
            auto [end, ec] = std::from_chars(width->data(), width->data() + width->size(), parsed);
            // "nan" and "inf" parse too, and no bound is kept by them.
            if (ec == std::errc() && end == width->data() + width->size() && std::isfinite(parsed)) {
                view.sidebar_width = parsed;
            }
        }
    }
    // Decides `list_kind` and `notes_shown`, which the loading of notes below depends on.
    view.restore_navigation_view(app);
    if (view.notes_shown) {
        view.load_project_notes(cx);
    }
    return view;
}

// Reads "list,tab", for example "now,now" or "project:ab,notes". A missing comma, an unknown list
// or tab, a project that is no longer active, or notes for a view without them gives nothing, so
// the caller keeps its defaults instead of half a state.
std::optional<Quenza::RememberedView> navigation_view(std::string_view value, const Store& store) {
    size_t comma = value.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    std::string_view list_key = value.substr(0, comma);
    std::string_view tab_key = value.substr(comma + 1);
    std::optional<View> view;
    for (const ListKey& key : list_keys) {
        if (list_key == key.key) {
            view = View { key.kind, {} };
        }
    }
    if (!view && list_key.size() >= 8 && list_key.starts_with("project:")) {
        // The prefix "project:" is 8 characters long; the rest is the sid, which is saved instead
        // of the id.
        std::string_view sid = list_key.substr(8);
        for (const Project& project : store.active_projects()) {
            if (project.sid == sid) {
                view = View { ListKind::Project, project.id };
                break;
            }
        }
    }
    if (!view) {
        return std::nullopt;
    }
    bool has_notes = view->kind == ListKind::Inbox || view->kind == ListKind::Project;
    if (tab_key != "notes" && tab_key != "next" && tab_key != "now") {
        return std::nullopt;
    }
    if (tab_key == "notes" && !has_notes) {
        return std::nullopt;
    }
    Quenza::RememberedView restored { *view };
    // For Inbox, Now and Next the view itself fixes the list and the tab is not consulted:
    // "now,next" still gives the Now list. Elsewhere any tab but "next" gives Now, so
    // "project:ab,notes" shows the notes with Now behind them.
    switch (view->kind) {
    case ListKind::Inbox:
        restored.list = ListChoice::Inbox;
        break;
    case ListKind::Now:
        restored.list = ListChoice::Now;
        break;
    case ListKind::Next:
        restored.list = ListChoice::Next;
        break;
    default:
        restored.list = tab_key == "next" ? ListChoice::Next : ListChoice::Now;
    }
    restored.notes_shown = tab_key == "notes";
    return restored;
}

void Quenza::restore_navigation_view(ui::App& app) {
    auto* preferences = app.try_global<Preferences>();
    if (!preferences) {
        return;
    }
    auto value = preferences->value("navigation.view");
    if (!value) {
        return;
    }
    if (auto restored = navigation_view(*value, store)) {
        list_kind = restored->view;
        list = restored->list;
        notes_shown = restored->notes_shown;
    }
}

// Compares with the view noted last time and writes the preference only when something differs, so
// it can be called often at little cost.
void Quenza::remember_view(Cx& cx) {
    RememberedView current { list_kind, list, notes_shown };
    if (remembered_view && remembered_view->view == current.view && remembered_view->list == current.list &&
        remembered_view->notes_shown == current.notes_shown) {
        return;
    }
    // Noted before the write, so a failed write is not repeated on each call but only once the
    // view changes again.
    remembered_view = current;
    std::string key;
    if (list_kind.kind == ListKind::Project) {
        const Project* project = list_kind.project ? store.project(*list_kind.project) : nullptr;
        if (!project) {
            return;
        }
        key = "project:" + project->sid;
    } else {
        for (const ListKey& entry : list_keys) {
            if (entry.kind == list_kind.kind) {
                key = entry.key;
            }
        }
    }
    // The Inbox has no tab text of its own: its task list is saved as "inbox,now", which
    // navigation_view reads back as the Inbox list.
    std::string tab = notes_shown ? "notes" : list == ListChoice::Next ? "next" : "now";
    if (auto* preferences = cx.app().try_global<Preferences>()) {
        if (auto written = preferences->set_value("navigation.view", key + "," + tab); !written) {
            // Goes to standard error and not to `error`, which is for changes to the user's tasks
            // that could not be saved.
            std::fputs(fmt::format("Could not save the current view: {:#}\n", written.error()).c_str(),
                       stderr);
        }
    }
}

// Keeps `list` in step with the view: Inbox, Now and Next each force their own value, and other
// views may not hold the Inbox value. Going from the Inbox to a project turns it into Now, while
// Next is kept.
void Quenza::settle_list_value() {
    switch (list_kind.kind) {
    case ListKind::Inbox:
        list = ListChoice::Inbox;
        break;
    case ListKind::Now:
        list = ListChoice::Now;
        break;
    case ListKind::Next:
        list = ListChoice::Next;
        break;
    default:
        if (list == ListChoice::Inbox) {
            list = ListChoice::Now;
        }
    }
}

// Redraws in both cases, since a success may remove an error that was showing. Callers such as
// `toggle` stop when it returns false.
bool Quenza::report(const base::Result<void>& result, Cx& cx) {
    cx.notify();
    if (!result) {
        error = fmt::format("Couldn’t save: {}", result.error().message());
        return false;
    }
    error.reset();
    return true;
}

// As `report`, for writes that yield an id; an empty result means the write failed and the error
// is already set.
std::optional<std::int64_t> Quenza::report_id(const base::Result<std::int64_t>& result, Cx& cx) {
    cx.notify();
    if (!result) {
        error = fmt::format("Couldn’t save: {}", result.error().message());
        return std::nullopt;
    }
    error.reset();
    return *result;
}

std::string Quenza::field_text(const ui::Entity<TextField>& field, ui::App& app) const {
    return field.read(app).value();
}

void Quenza::set_field(const ui::Entity<TextField>& field, std::string text, ui::App& app) {
    ui::Window* window = app.window(window_handle);
    // Setting a value needs the window, so without one the text is dropped silently.
    if (!window) {
        return;
    }
    field.update(app,
                 [&](TextField& state, ui::Context<TextField>& fcx) { state.set_value(text, *window, fcx); });
}

void Quenza::focus_field(const ui::Entity<TextField>& field, ui::Window& window, ui::App& app) {
    field.update(app, [&](TextField& state, ui::Context<TextField>& fcx) { state.focus(window, fcx); });
}

// Clears the task and Trash selections together, so that neither is left over in the next view.
// The scroll request is emptied through its pointer, which stays valid for anyone else holding it.
void Quenza::clear_selections() {
    cursor.reset();
    anchor.reset();
    selected_tasks.clear();
    trash_cursor.reset();
    trash_anchor.reset();
    selected_trash.clear();
    *scroll_request = std::nullopt;
}

// Changes just these two fields. It ends no session and leaves the selection alone, unlike
// select_scope, so a caller that needs those steps must take them itself.
void Quenza::switch_to_now() {
    list_kind = View { ListKind::Now, {} };
    notes_shown = false;
}

// A kind added later falls under `default` and counts as by project unless it is listed here.
bool Quenza::by_project() const {
    switch (list_kind.kind) {
    case ListKind::Now:
    case ListKind::Next:
    case ListKind::Started:
    case ListKind::Flagged:
    case ListKind::Pings:
        return false;
    default:
        return true;
    }
}

std::optional<std::string> Quenza::store_path() const {
    if (store.path()) {
        return store.path()->string();
    }
    return std::nullopt;
}

} // namespace quenza

// Editing sessions and autosave: typing is written as it comes, and the span of one session
// becomes one undo step when it ends. Typing that meets another process's lock is kept as typed
// and written again (see PendingEdits).

#include "app/main_view/quenza.h"

namespace quenza {

bool is_blank(std::string_view text) {
    return !store::clean_title(text, "");
}

// --- Sessions ---

void Quenza::begin_task_session() {
    if (task_session || !editing_task) {
        return;
    }
    // A session that ended before its typing was written goes on: the whole span stays one step.
    if (auto kept = pending.tasks.find(*editing_task); kept != pending.tasks.end() && kept->second.session) {
        task_session = std::exchange(kept->second.session, std::nullopt);
        return;
    }
    if (const Task* task = store.task(*editing_task)) {
        task_session = *task;
    }
}

void Quenza::begin_project_session() {
    if (project_session || list_kind.kind != ListKind::Project || !list_kind.project) {
        return;
    }
    if (auto kept = pending.projects.find(*list_kind.project);
        kept != pending.projects.end() && kept->second.session) {
        project_session = std::exchange(kept->second.session, std::nullopt);
        return;
    }
    if (const Project* project = store.project(*list_kind.project)) {
        project_session = *project;
    }
}

void Quenza::end_task_session() {
    retry_typing();
    if (auto session = std::exchange(task_session, std::nullopt)) {
        if (auto kept = pending.tasks.find(session->id); kept != pending.tasks.end()) {
            kept->second.session = std::move(*session);
        } else {
            store.record_task_session(std::move(*session));
        }
    }
}

void Quenza::end_project_session() {
    retry_typing();
    if (auto session = std::exchange(project_session, std::nullopt)) {
        if (auto kept = pending.projects.find(session->id); kept != pending.projects.end()) {
            kept->second.session = std::move(*session);
        } else {
            store.record_project_session(std::move(*session));
        }
    }
}

void Quenza::flush_sessions() {
    end_task_session();
    end_project_session();
}

// --- Writing what was typed ---

void Quenza::begin_typed_write() {
    store.wait_for_locks(!pending.lock_met);
}

void Quenza::end_typed_write(bool written) {
    store.wait_for_locks(true);
    pending.lock_met = !written;
}

base::Result<void> Quenza::write_typing() {
    if (!pending.has_typing()) {
        return {};
    }
    begin_typed_write();
    base::Result<void> written {};
    for (auto kept = pending.tasks.begin(); kept != pending.tasks.end() && written;) {
        auto& [id, edit] = *kept;
        if (edit.title && (written = store.autosave_task_title(id, *edit.title))) {
            edit.title.reset();
        }
        if (written && edit.notes && (written = store.autosave_task_notes(id, *edit.notes))) {
            edit.notes.reset();
        }
        if (!written) {
            break;
        }
        if (edit.session) {
            store.record_task_session(std::move(*edit.session));
        }
        kept = pending.tasks.erase(kept);
    }
    for (auto kept = pending.projects.begin(); kept != pending.projects.end() && written;) {
        auto& [id, edit] = *kept;
        if (edit.notes && (written = store.autosave_project_notes(id, *edit.notes))) {
            edit.notes.reset();
        }
        if (!written) {
            break;
        }
        if (edit.session) {
            store.record_project_session(std::move(*edit.session));
        }
        kept = pending.projects.erase(kept);
    }
    if (written && pending.inbox_notes && (written = store.save_inbox_notes(*pending.inbox_notes))) {
        pending.inbox_notes.reset();
    }
    end_typed_write(written.has_value());
    return written;
}

void Quenza::write_autosave(bool keyed, Cx& cx) {
    if (!keyed) {
        report(write_typing(), cx);
        return;
    }
    // A key does not wait for a lock, not even the first one to meet it: a lock another process
    // holds would stall that key for the whole wait.
    bool refused_before = pending.lock_met;
    pending.lock_met = true;
    auto written = write_typing();
    if (written || refused_before) {
        report(written, cx);
        return;
    }
    // A first refusal is most often the sync worker's moment of writing: kept quietly, and
    // written by the next key or the tick, which say so if the lock lasts.
    cx.notify();
}

void Quenza::retry_typing() {
    if (!pending.has_typing()) {
        return;
    }
    // As `report` does, without a context to redraw from: the callers redraw.
    if (auto written = write_typing()) {
        error.reset();
    } else {
        error = "Couldn\u2019t save: " + written.error().message();
    }
}

void Quenza::retry_pending_writes(ui::Window& window, Cx& cx) {
    if (pending.has_typing()) {
        report(write_typing(), cx);
    }
    if (pending.new_task && new_task_open) {
        finish_new_task(window, cx);
    }
    if (pending.project_name && new_project_open) {
        finish_new_project(window, cx);
    }
}

bool Quenza::store_before_quit(Cx& cx) {
    // Each try takes no wait: the caller tries again while another process holds the database,
    // and the window goes on drawing meanwhile.
    pending.lock_met = true;
    flush_sessions();
    if (new_task_open && !is_blank(field_text(new_task_title, cx.app()))) {
        pending.lock_met = true;
        write_new_task(cx);
    }
    if (new_project_open && !is_blank(field_text(project_name, cx.app()))) {
        pending.lock_met = true;
        write_project_name(cx);
    }
    return unwritten_typing(cx).empty();
}

KeptTyping Quenza::unwritten_typing(Cx& cx) const {
    KeptTyping typing;
    for (const auto& [id, edit] : pending.tasks) {
        if (edit.title) {
            typing.entries.emplace_back(KeptTyping::TaskTitle { id, *edit.title });
        }
        if (edit.notes) {
            typing.entries.emplace_back(KeptTyping::TaskNotes { id, *edit.notes });
        }
    }
    for (const auto& [id, edit] : pending.projects) {
        if (edit.notes) {
            typing.entries.emplace_back(KeptTyping::ProjectNotes { id, *edit.notes });
        }
    }
    if (pending.inbox_notes) {
        typing.entries.emplace_back(KeptTyping::InboxNotes { *pending.inbox_notes });
    }
    if (std::string title = field_text(new_task_title, cx.app()); new_task_open && !is_blank(title)) {
        typing.entries.emplace_back(KeptTyping::NewTask {
            std::move(title), field_text(new_task_notes, cx.app()), draft_project, list });
    }
    if (std::string name = field_text(project_name, cx.app()); new_project_open && !is_blank(name)) {
        if (renaming_project) {
            typing.entries.emplace_back(KeptTyping::ProjectName { *renaming_project, std::move(name) });
        } else {
            typing.entries.emplace_back(KeptTyping::NewProject { std::move(name), draft_parent });
        }
    }
    return typing;
}

void Quenza::forget_unwritten(Cx& cx) {
    pending = PendingEdits {};
    new_task_open = false;
    new_project_open = false;
    renaming_project.reset();
    set_field(new_task_title, "", cx.app());
    set_field(new_task_notes, "", cx.app());
    set_field(project_name, "", cx.app());
}

// --- Autosave ---

void Quenza::autosave_title(Cx& cx, bool keyed) {
    if (!editing_task) {
        return;
    }
    std::string title = field_text(task_title, cx.app());
    if (is_blank(title)) {
        return;
    }
    pending.tasks[*editing_task].title = std::move(title);
    write_autosave(keyed, cx);
}

void Quenza::autosave_task_notes(Cx& cx, bool keyed) {
    if (!editing_task) {
        return;
    }
    pending.tasks[*editing_task].notes = field_text(task_notes, cx.app());
    write_autosave(keyed, cx);
}

void Quenza::autosave_project_notes(Cx& cx, bool keyed) {
    if (list_kind.kind == ListKind::Project && list_kind.project) {
        pending.projects[*list_kind.project].notes = field_text(list_notes, cx.app());
    } else if (list_kind.kind == ListKind::Inbox) {
        pending.inbox_notes = field_text(list_notes, cx.app());
    } else {
        return;
    }
    write_autosave(keyed, cx);
}

void Quenza::load_project_notes(Cx& cx) {
    if (list_kind.kind == ListKind::Project && list_kind.project) {
        const Project* project = store.project(*list_kind.project);
        set_field(list_notes, project ? project->notes : std::string(), cx.app());
    } else if (list_kind.kind == ListKind::Inbox) {
        if (pending.inbox_notes) {
            set_field(list_notes, *pending.inbox_notes, cx.app());
            return;
        }
        auto notes = store.inbox_notes();
        set_field(list_notes, notes ? *notes : std::string(), cx.app());
    }
}

} // namespace quenza

// Rows leaving Started, Flagged and Pings fade before they go; headings whose group went stay
// for a moment; started and ping markers grow and shrink.

#include <algorithm>

#include "app/main_view/quenza.h"

namespace quenza {

namespace {

// Serves both as the time a leaving heading is kept and as the length of the motion that closes
// its gap, so the two end together.
constexpr auto heading_exit = std::chrono::milliseconds(180);
constexpr auto marker_fade = std::chrono::milliseconds(140);
// A row leaving Started or Pings is held for this long and then fades for exit_fade_seconds: 140 +
// 180 = 320 ms, the exit_time in sync_filter_exits. Flagged has no hold and takes 180 ms. Change
// these together, or rows vanish before the fade ends or linger after it.
constexpr auto exit_hold = std::chrono::milliseconds(140);
constexpr float exit_fade_seconds = 0.18F;

// The views whose rows are chosen by a flag on the task, so that clearing the flag makes a row
// leave.
bool is_filtered(ListKind kind) {
    return kind == ListKind::Started || kind == ListKind::Flagged || kind == ListKind::Pings;
}

float seconds(ui::Duration duration) {
    return std::chrono::duration<float>(duration).count();
}

} // namespace

// Compares the tasks that matched at the last call with those that match now; a task that dropped
// out gets a start time in filter_exits, which filter_opacity turns into a fade.
void Quenza::sync_filter_exits(Cx& cx) {
    const ListKind kind = list_kind.kind;
    // Forgetting the members here means that coming back to a filtered view starts from a new
    // baseline, with no fades for changes made elsewhere.
    if (!is_filtered(kind)) {
        filter_exits.clear();
        filter_members.reset();
        return;
    }
    auto matches = [&](const Task& task) {
        if (task.completed || task.deleted) {
            return false;
        }
        // A task without a project is judged by its flag alone; one whose project is missing or
        // deleted does not match.
        if (task.project_id) {
            const Project* project = store.project(*task.project_id);
            if (!project || project->deleted) {
                return false;
            }
        }
        return kind == ListKind::Started   ? task.started
               : kind == ListKind::Flagged ? task.flagged
                                           : task.pinged;
    };
    std::set<TaskId> members;
    for (const Task& task : store.tasks()) {
        if (matches(task)) {
            members.insert(task.id);
        }
    }
    if (cx.app().reduce_motion()) {
        filter_exits.clear();
        // Members are recorded even without motion, so that turning motion back on does not fade
        // rows that left long before.
        filter_members = FilterMembers { list_kind, std::move(members) };
        return;
    }
    // A row that matches again stops fading at once, and so does one whose task was completed or
    // deleted, since this fade is for cleared flags.
    std::erase_if(filter_exits, [&](const auto& entry) {
        const Task* task = store.task(entry.first);
        return members.contains(entry.first) || !task || task->deleted || task->completed;
    });
    const auto exit_time =
        kind == ListKind::Flagged ? std::chrono::milliseconds(180) : std::chrono::milliseconds(320);
    // The first call for a view has nothing to compare with, so it only records the baseline.
    if (!filter_members || !(filter_members->view == list_kind)) {
        if (filter_members) {
            filter_exits.clear();
        }
        filter_members = FilterMembers { list_kind, std::move(members) };
        return;
    }
    const ui::Instant now = cx.now();
    bool added = false;
    // A row already fading keeps its first start time. All rows that leave in this call share
    // `now`, which also serves as the name of their batch.
    for (TaskId id : filter_members->ids) {
        if (members.contains(id) || filter_exits.contains(id)) {
            continue;
        }
        const Task* task = store.task(id);
        if (task && !task->deleted && !task->completed) {
            filter_exits[id] = now;
            added = true;
        }
    }
    filter_members = FilterMembers { list_kind, std::move(members) };
    if (added) {
        View view = list_kind;
        // Each batch has its own timer and removes only the entries stamped with its own time. If
        // two rows leave Started at 0 ms and a third at 100 ms, the first timer takes two at 320
        // ms and the second takes one at 420 ms. It does nothing if the view changed or the whole
        // batch was cancelled.
        cx.spawn_after(exit_time, [view, now](Quenza& self, Cx& cx) {
              if (!(self.list_kind == view) ||
                  std::ranges::none_of(self.filter_exits,
                                       [&](const auto& entry) { return entry.second == now; })) {
                  return;
              }
              // Taken before the rows are erased, because the slide needs the places they are
              // moving from.
              Positions positions = self.list_positions(cx.app());
              std::erase_if(self.filter_exits, [&](const auto& entry) { return entry.second == now; });
              self.slide_from(positions, cx);
              self.retain_visible_selection();
              cx.notify();
          }).detach();
    }
}

float Quenza::filter_opacity(TaskId id, ui::Instant now) const {
    auto found = filter_exits.find(id);
    if (found == filter_exits.end()) {
        return 1;
    }
    // A start later than `now` counts as no time passed, which keeps the row fully opaque.
    ui::Duration elapsed = std::max(now - found->second, ui::Duration::zero());
    if (list_kind.kind != ListKind::Flagged) {
        elapsed = std::max(elapsed - ui::Duration(exit_hold), ui::Duration::zero());
    }
    // In Started, 100 ms is still within the hold and gives t = 0; 230 ms leaves 90 of 180 ms and
    // gives t = 0.5; from 320 ms on, t stays at 1.
    float t = std::min(seconds(elapsed) / exit_fade_seconds, 1.0F);
    return 1 - ease_out_quint(t);
}

// Compares the headings of the last frame with those of this one. It reads filter_exits to tell
// which groups still have lasting rows, so sync_filter_exits has to run before it.
void Quenza::sync_heading_exits(Cx& cx) {
    if (notes_shown || cx.app().reduce_motion()) {
        heading_exits.clear();
        heading_frame.reset();
        return;
    }
    const ui::Instant now = cx.now();
    Positions positions = list_positions(cx.app());
    std::set<ProjectId> live;
    // A project counts as live only while it has a row that is not fading out.
    for (const Task* task : visible_tasks()) {
        if (!filter_exits.contains(task->id) && is_live_project(task->project_id)) {
            live.insert(*task->project_id);
        }
    }
    bool grouped_view =
        list_kind.kind == ListKind::Now || list_kind.kind == ListKind::Next || is_filtered(list_kind.kind);
    std::map<ListItem, std::pair<SectionHeading, bool>> headings;
    for (const auto& [item, y] : positions) {
        if (item.kind == ListItem::Kind::Heading) {
            const Project* project = store.project(item.id);
            if (!project) {
                continue;
            }
            const Project* parent = store.parent(item.id);
            ProjectHeading heading { project->title, std::nullopt, parent != nullptr };
            if (grouped_view && parent) {
                heading.parent_title = parent->title;
            }
            // The flag beside each heading says whether its group was live. Date headings are
            // always stored as live.
            headings[item] = { SectionHeading { heading }, live.contains(item.id) };
        } else if (item.kind == ListItem::Kind::Date) {
            headings[item] = { SectionHeading { item.date }, true };
        }
    }
    // A heading that came back or has had its full time needs no exit any more.
    std::erase_if(heading_exits, [&](const auto& entry) {
        return headings.contains(entry.first) || now - entry.second.started >= heading_exit;
    });
    if (heading_frame) {
        // Headings of another view or list are not comparable, so a switch ends the exits and
        // starts none.
        if (!(heading_frame->view == list_kind) || heading_frame->list != list) {
            heading_exits.clear();
        } else {
            bool entered = false;
            for (const auto& [item, heading] : heading_frame->headings) {
                // Only a heading that was live in the last frame gets an exit. One whose rows were
                // all fading already goes together with them.
                if (headings.contains(item) || !heading.second) {
                    continue;
                }
                auto position = heading_frame->positions.find(item);
                heading_exits[item] =
                    HeadingExit { heading.first,
                                  position == heading_frame->positions.end() ? 0 : position->second, now };
                entered = true;
            }
            if (entered) {
                // Other slides are dropped so that the motion set up below is the only one moving
                // these items.
                slide_offsets.clear();
                group_slide_offsets.clear();
                slide_started[static_cast<size_t>(SlideKind::TaskList)].reset();
                std::map<ListItem, std::optional<float>> offsets;
                for (const auto& [item, y] : positions) {
                    if (auto old = heading_frame->positions.find(item);
                        old != heading_frame->positions.end()) {
                        // The offset is old minus new: an item that moves from 100 to 60 starts
                        // with +40, so it is first drawn where it was.
                        offsets[item] = old->second - y;
                    }
                }
                sync_motion = SyncMotion { list_kind, list, now, heading_exit, std::move(offsets) };
            }
        }
    }
    // Records where items appear, not where they will rest, so a motion that starts midway begins
    // from what is on screen. With an offset of 40 and progress 0.25, an item is recorded 30 past
    // its resting place.
    Positions drawn = positions;
    if (sync_motion && sync_motion->view == list_kind && sync_motion->list == list) {
        float p = sync_motion->progress(now);
        for (auto& [item, y] : drawn) {
            if (auto found = sync_motion->offsets.find(item);
                found != sync_motion->offsets.end() && found->second) {
                y += (1 - p) * *found->second;
            }
        }
    }
    heading_frame = HeadingFrame { list_kind, list, std::move(drawn), std::move(headings) };
}

void Quenza::sync_started_markers(Cx& cx) {
    const ui::Instant now = cx.now();
    const bool reduce = cx.app().reduce_motion();
    VisibleListKey key = visible_list_key();
    // The key is kept only after a pass that left nothing fading, so an equal key means another
    // pass would find nothing to do.
    if (settled_markers_key && *settled_markers_key == key) {
        return;
    }
    const std::vector<const Task*>& rows = visible_rows();
    auto rebuild = [&](MarkerMap& markers, auto flag_of) {
        // The usual frame: the same rows with the same flags and nothing fading. Nothing to build.
        if (markers.size() == rows.size() && std::ranges::all_of(rows, [&](const Task* task) {
                auto found = markers.find(task->id);
                return found != markers.end() && found->second.shown == flag_of(*task) &&
                       !found->second.changed;
            })) {
            return;
        }
        std::vector<MarkerMap::Entry> fresh;
        fresh.reserve(rows.size());
        for (const Task* task : rows) {
            bool shown = flag_of(*task);
            MarkerState state { shown, std::nullopt };
            if (auto old = markers.find(task->id); old != markers.end()) {
                // A flipped flag starts a fade now; an unchanged one keeps the fade it had. A row
                // not seen before gets no start time, so it appears with its marker settled.
                state.changed = old->second.shown == shown ? old->second.changed : std::optional(now);
            }
            if (state.changed && (reduce || now - *state.changed >= marker_fade)) {
                state.changed.reset();
            }
            fresh.emplace_back(task->id, state);
        }
        markers = MarkerMap(std::move(fresh));
    };
    rebuild(started_markers, [](const Task& task) { return task.started; });
    rebuild(ping_markers, [](const Task& task) { return task.pinged; });
    auto fading = [](const MarkerMap& markers) {
        return std::ranges::any_of(markers,
                                   [](const auto& entry) { return entry.second.changed.has_value(); });
    };
    // Cleared first, so that while a marker is fading the next call does the work again and can
    // end the fade.
    settled_markers_key.reset();
    if (!fading(started_markers) && !fading(ping_markers)) {
        settled_markers_key = std::move(key);
    }
}

// Gives how much of the marker to draw: turning on goes from 0 up to 1, turning off from 1 down to
// 0. Without a recorded fade towards `shown`, the result is the settled 1 or 0.
float Quenza::marker_strength(TaskId id, bool shown, const MarkerMap& markers, ui::Instant now) {
    float p = 1;
    if (auto found = markers.find(id);
        found != markers.end() && found->second.shown == shown && found->second.changed) {
        float t = std::min(seconds(std::max(now - *found->second.changed, ui::Duration::zero())) /
                               seconds(marker_fade),
                           1.0F);
        p = ease_out_quint(t);
    }
    return shown ? p : 1 - p;
}

} // namespace quenza

// The model side of row motion: glides after a refresh, slides after rows moved, and the
// completion command whose completed rows linger for two seconds.

#include <cmath>

#include "app/main_view/quenza.h"

namespace quenza {

namespace {

constexpr auto glide_duration = std::chrono::milliseconds(160);
constexpr auto slide_duration = std::chrono::milliseconds(240);
constexpr auto linger_duration = std::chrono::seconds(2);
constexpr float slide_threshold = 0.01F;

// As a float, so that dividing two durations keeps the fraction instead of cutting it off.
float seconds(ui::Duration duration) {
    return std::chrono::duration<float>(duration).count();
}

} // namespace

// For t from 0 to 1 this is 1 - (1 - t)^5: quick at first, slow towards the end. Half of the time,
// t = 0.5, already gives 1 - 0.03125 = 0.96875 of the way.
float ease_out_quint(float t) {
    float rest = 1 - t;
    return 1 - rest * rest * rest * rest * rest;
}

// Clamped at both ends: a `now` before `start` counts as no time passed, and the result stays 0
// until `delay` is over. With a delay of 40 ms, 120 ms after the start gives 80 / 160 = 0.5, eased
// to 0.96875.
float SyncMotion::progress(ui::Instant now) const {
    auto elapsed = std::max(now - start, ui::Duration::zero()) - delay;
    if (elapsed < ui::Duration::zero()) {
        elapsed = ui::Duration::zero();
    }
    float t = std::min(seconds(elapsed) / seconds(glide_duration), 1.0F);
    return ease_out_quint(t);
}

void Quenza::start_slide(SlideKind kind, Cx& cx) {
    const size_t k = static_cast<size_t>(kind);
    const ui::Instant started = cx.now();
    ++slide_epochs[k];
    slide_started[k] = started;
    cx.spawn_after(slide_duration, [kind, k, started](Quenza& self, Cx& cx) {
          // The start instant identifies the slide. If a second one begins 100 ms after the first,
          // the first timer fires at 240 ms, sees another instant and leaves; without this check
          // it would drop the offsets in the middle of the second slide.
          if (self.slide_started[k] != started) {
              return;
          }
          if (kind == SlideKind::TaskList) {
              self.slide_offsets.clear();
              self.group_slide_offsets.clear();
          } else {
              self.project_slides.clear();
          }
          self.slide_started[k].reset();
          cx.notify();
      }).detach();
}

// `old_positions` must be taken before the rows change, since the new ones are computed here. An
// item that was not in the old layout gets no offset.
void Quenza::slide_from(const Positions& old_positions, Cx& cx) {
    Positions new_positions = list_positions(cx.app());
    slide_offsets.clear();
    group_slide_offsets.clear();
    for (const auto& [item, y] : new_positions) {
        auto old = old_positions.find(item);
        if (old == old_positions.end()) {
            continue;
        }
        // Old minus new: a row that went up from 90 to 60 gets +30, the way back to where it
        // stood.
        float d = old->second - y;
        if (std::abs(d) <= slide_threshold) {
            continue;
        }
        if (item.kind == ListItem::Kind::Task) {
            slide_offsets[item.id] = { 0, d };
        } else if (item.kind == ListItem::Kind::Heading) {
            group_slide_offsets[item.id] = d;
        }
    }
    start_slide(SlideKind::TaskList, cx);
}

void Quenza::toggle(TaskId id, ui::Window& window, Cx& cx) {
    flush_sessions();
    editing_task.reset();
    bool from_selection = std::ranges::find(selected_tasks, id) != selected_tasks.end();
    std::vector<TaskId> targets = from_selection ? selected_task_ids() : std::vector<TaskId> { id };
    if (!report(store.toggle_many(targets), cx)) {
        return;
    }
    const Task* task = store.task(id);
    // The clicked task's new state, read back from the store, stands for all targets; a task the
    // store does not find counts as not completed.
    bool now_completed = task && task->completed;
    if (!(from_selection && now_completed)) {
        selected_tasks = targets;
        cursor = id;
    }
    list_focus.focus(window);
    if (now_completed) {
        // One instant for all targets, so that the single timer below finds them all in
        // `completing`.
        const ui::Instant now = cx.now();
        for (TaskId target : targets) {
            completing[target] = now;
        }
        cx.spawn_after(linger_duration, [now](Quenza& self, Cx& cx) {
              self.finish_lingering(now, cx);
          }).detach();
    } else {
        for (TaskId target : targets) {
            completing.erase(target);
        }
    }
    retain_visible_selection();
    cx.notify();
}

void Quenza::finish_lingering(ui::Instant instant, Cx& cx) {
    std::vector<TaskId> leaving;
    for (const auto& [id, started] : completing) {
        // A task completed at 0 s, reopened, and completed again at 1.5 s holds the newer instant:
        // the timer at 2 s passes it by and its own takes it at 3.5 s.
        if (started == instant) {
            leaving.push_back(id);
        }
    }
    if (leaving.empty()) {
        return;
    }
    // Measured before the erase below, because slide_from compares this layout with the one after
    // it.
    Positions positions = list_positions(cx.app());
    bool had_selected = std::ranges::any_of(
        leaving, [&](TaskId id) { return std::ranges::find(selected_tasks, id) != selected_tasks.end(); });
    std::optional<TaskId> successor = selection_after_removal(leaving);
    for (TaskId id : leaving) {
        completing.erase(id);
    }
    slide_from(positions, cx);
    retain_visible_selection();
    if (had_selected && selected_tasks.empty()) {
        *scroll_request = std::nullopt;
        cursor = successor;
        anchor = successor;
        if (successor) {
            selected_tasks = { *successor };
        }
    }
    cx.notify();
}

} // namespace quenza

// Window points to selection ends, word and line selection at a point, select-all of the touch
// edit menu and the copy items of a selection.

#include <algorithm>

#include "ui/app.h"
#include "ui/elements/element_context.h"
#include "velloc/global_state.h"
#include "velloc/text_boundary.h"
#include "velloc/text_selection/window_selection_state.h"

namespace velloc {

namespace {

float area(const ui::Bounds<ui::Pixels>& b) {
    return b.size.width.value * b.size.height.value;
}

bool inside_any(const std::vector<ui::Bounds<ui::Pixels>>& rects, ui::Point<ui::Pixels> p) {
    return std::ranges::any_of(rects, [&](const auto& r) { return r.contains(p); });
}

// The participant whose top is the greatest at or above a point, and the topmost one; equal
// tops go to the smaller document-order key.
struct NearestParticipants {
    // Stays null while every top seen lies below the point, whereas the other pointer is set by
    // the first entry considered. Both point into the participant map and hold only while it is
    // unchanged.
    const ParticipantRegistration* above { nullptr };
    const ParticipantRegistration* first { nullptr };

    void consider(const ParticipantRegistration& entry, ui::Point<ui::Pixels> p) {
        const TextSelectionRegistration& r = *entry.registration;
        ui::Pixels top = r.bounds.top();
        if (top <= p.y) {
            // The zero is a placeholder that is never compared, because the null test comes first.
            // With tops 10, 40 and 90 and a point at 50, the entry at 40 becomes the one above and
            // the entry at 10 the first.
            ui::Pixels best = above ? above->registration->bounds.top() : ui::px(0);
            if (!above || top > best || (top == best && r.order < above->registration->order)) {
                above = &entry;
            }
        }
        ui::Pixels best_first = first ? first->registration->bounds.top() : ui::px(0);
        if (!first || top < best_first || (top == best_first && r.order < first->registration->order)) {
            first = &entry;
        }
    }
};

} // namespace

SelectionEndpoint WindowSelectionState::end_for(const ui::WeakEntity<SelectableTextState>& participant,
                                                const TextSelectionRegistration& registration,
                                                ui::Point<ui::Pixels> point, ui::App& app) const {
    SelectionEndpoint end;
    end.participant = participant;
    // Makes the point relative to the participant's content, so the end does not depend on where
    // the participant sits in the window. With x 120, origin 100 and content offset -30, the local
    // x is 50.
    end.local = point - registration.bounds.origin - registration.content_offset;
    // A released participant leaves the resolver at its default. The flags for being on the
    // participant and inside its text are left to the caller.
    if (std::optional<ui::Entity<SelectableTextState>> state = participant.upgrade()) {
        end.content_key_resolver = state->read(app).content_key_resolver;
    }
    end.resolver_point = end.local;
    return end;
}

SelectionEndpoint WindowSelectionState::endpoint(ui::Point<ui::Pixels> p, ui::Window* window, ui::App& app) {
    auto counts = [&](const ParticipantRegistration& entry) {
        return entry.registration->scope == m_active_scope && !entry.state.is_released();
    };
    // Hitbox ids restart every frame: only a registration of the last painted frame names a
    // hitbox of the frame the point is tested against.
    auto painted_last = [&](const ParticipantRegistration& entry) { return entry.frame + 1 >= m_frame; };
    // Where participants overlap, the smallest area wins, so a nested one is preferred to the one
    // around it. Equal areas go to the smaller order key.
    auto smaller = [](const ParticipantRegistration& entry, const ParticipantRegistration* best) {
        if (!best) {
            return true;
        }
        float a = area(entry.registration->bounds);
        float b = area(best->registration->bounds);
        return a < b || (a == b && entry.registration->order < best->registration->order);
    };
    std::optional<std::vector<uint32_t>> under;
    if (window) {
        under = ui::element_window(*window).hitboxes_at(p);
    }
    // Without a window the bounds decide; with one, the hovered hitboxes.
    auto contains = [&](const ParticipantRegistration& entry) {
        if (!under) {
            return entry.registration->bounds.contains(p);
        }
        // The frame test accepts the current and the previous frame: at frame 8, registrations of
        // 7 and 8 pass and one of 6 does not.
        return painted_last(entry) &&
               std::ranges::find(*under, entry.registration->hitbox.id) != under->end();
    };
    const ParticipantRegistration* containing = nullptr;
    // The hitbox table holds one participant per id, so it cannot answer for hitboxes that several
    // share. In that case the full scan below decides.
    bool shared_hitboxes = m_shared_hitbox_frame && *m_shared_hitbox_frame + 1 >= m_frame;
    if (under && !shared_hitboxes) {
        // The participants under the point are found through the few hitboxes there, so a
        // point over text costs the same among ten participants as among thousands.
        for (uint32_t hitbox : *under) {
            // Hitboxes under the point need not belong to a participant, so an id may lie past the
            // table.
            if (hitbox >= m_by_hitbox.size()) {
                continue;
            }
            auto it = m_participants.find(m_by_hitbox[hitbox]);
            if (it == m_participants.end()) {
                continue;
            }
            const ParticipantRegistration& entry = it->second;
            // The table entry is confirmed against the registration's own id, since the
            // participant may have registered under another hitbox.
            if (entry.registration->hitbox.id == hitbox && painted_last(entry) && counts(entry) &&
                smaller(entry, containing)) {
                containing = &entry;
            }
        }
    }
    // A point beside the participants belongs to those in its column, when there are any: with
    // views side by side, the nearest one above in another column is not the text the pointer is
    // moving through.
    NearestParticipants in_column;
    NearestParticipants anywhere;
    if (!containing) {
        // Runs before the loop stores pointers into the map and only while none is held, so no
        // pointer has to survive the pruning.
        prune_dead_participants();
        for (const auto& [id, entry] : m_participants) {
            if (!counts(entry)) {
                continue;
            }
            // When the hitbox lookup could be trusted to be complete, it has already found
            // nothing, and only the nearest candidates are collected.
            if ((!under || shared_hitboxes) && contains(entry) && smaller(entry, containing)) {
                containing = &entry;
            }
            anywhere.consider(entry, p);
            const ui::Bounds<ui::Pixels>& b = entry.registration->bounds;
            // The right edge is excluded, so of two views meeting at x 200 only the right one
            // claims a point there.
            if (b.left() <= p.x && p.x < b.right()) {
                in_column.consider(entry, p);
            }
        }
    }
    // Any entry in the column settles the choice. If all of them lie below the point, the topmost
    // of the column is taken, even when another column has one above.
    const NearestParticipants& nearest = in_column.first ? in_column : anywhere;
    const ParticipantRegistration* chosen = containing      ? containing
                                            : nearest.above ? nearest.above
                                                            : nearest.first;
    // With no participant to refer to, the end keeps the window point itself.
    if (!chosen) {
        SelectionEndpoint end;
        end.local = p;
        end.resolver_point = p;
        return end;
    }
    SelectionEndpoint end = end_for(chosen->state, *chosen->registration, p, app);
    // A nearest participant still gives a usable end, but both flags stay false, so callers can
    // tell it from a direct hit.
    end.on_participant = containing != nullptr;
    end.inside_text = end.on_participant && inside_any(chosen->registration->text_rects, p);
    return end;
}

// Granularity 2 takes the word and 3 or more the line; lower values select nothing. All checks
// come before the first write to anchor or head, so an early return keeps the present selection.
void WindowSelectionState::select_at(int granularity, ui::Window& window, ui::Point<ui::Pixels> p,
                                     ui::App& app) {
    if (GlobalState::init(app).suppress_text_selection) {
        return;
    }
    SelectionEndpoint e = endpoint(p, &window, app);
    if (!e.inside_text || !e.participant_alive()) {
        return;
    }
    std::optional<ui::Entity<SelectableTextState>> state = e.participant->upgrade();
    const std::vector<TextSelectionRun>& runs = state->read(app).hit_test_runs;
    // All four edges count as inside, so a point on an edge shared by two runs goes to the earlier
    // one in the list.
    auto run = std::ranges::find_if(runs, [&](const TextSelectionRun& r) {
        return p.x >= r.bounds.left() && p.x <= r.bounds.right() && p.y >= r.bounds.top() &&
               p.y <= r.bounds.bottom();
    });
    // The layout answers in byte offsets, which fit the text only when both have the same length.
    if (run == runs.end() || !run->text || !run->layout || run->layout->len() != run->text->size()) {
        return;
    }
    std::optional<size_t> i = run->layout->index_for_position(p);
    if (!i) {
        return;
    }
    std::optional<ByteRange> range;
    if (granularity == 2) {
        range = text_boundary::word_range_at(*run->text, *i);
    } else if (granularity >= 3) {
        range = text_boundary::line_range_at(*run->text, *i);
    }
    // An empty line gives a range of no length, which leaves the selection alone.
    if (!range || range->start >= range->end) {
        return;
    }
    // Ends are stored as points, so the byte range is turned back into positions before it can
    // become a selection.
    std::optional<ui::Point<ui::Pixels>> q0 = run->layout->position_for_index(range->start);
    std::optional<ui::Point<ui::Pixels>> q1 = run->layout->position_for_index(range->end);
    if (!q0 || !q1) {
        return;
    }
    auto entry = m_participants.find(e.participant_id());
    if (entry == m_participants.end()) {
        return;
    }
    // The flags are set outright, because the points come from the text itself and the closing one
    // may lie on the edge of its rectangles.
    auto make_end = [&](ui::Point<ui::Pixels> q) {
        SelectionEndpoint end = end_for(entry->second.state, *entry->second.registration, q, app);
        end.on_participant = true;
        end.inside_text = true;
        return end;
    };
    // The anchor takes the start of the range and the head its end, whichever part of the word or
    // line was hit.
    m_anchor = make_end(*q0);
    m_head = make_end(*q1);
    m_dragging = false;
    m_touched_text = true;
    SelectableTextState::focus(state->read(app).focus_handler, window, app);
    publish_snapshots(app);
}

std::vector<CopyItem> WindowSelectionState::copy_items(ui::App& app) const {
    std::vector<CopyItem> items;
    for (const auto& [id, entry] : m_participants) {
        std::optional<ui::Entity<SelectableTextState>> state = entry.state.upgrade();
        if (!state) {
            continue;
        }
        const SelectableTextState& s = state->read(app);
        if (!s.has_selection()) {
            continue;
        }
        // The cached text takes precedence whenever it is present, and the order key travels along
        // for the sort below.
        items.push_back({ s.cached_copy_text ? *s.cached_copy_text : s.copy_text, entry.registration->order,
                          s.copy_handler });
    }
    // The map's iteration order is not the document order. Items with equal keys keep the order in
    // which the map gave them.
    std::ranges::stable_sort(items, {}, &CopyItem::order);
    return items;
}

void WindowSelectionState::select_all_touch(ui::App& app) {
    if (!m_touch.active) {
        return;
    }
    // Select-all covers only the participant that holds the anchor, so without one there is
    // nothing to extend.
    auto anchor = anchor_registration();
    if (!anchor) {
        return;
    }
    std::optional<ui::Entity<SelectableTextState>> state = anchor->first.upgrade();
    if (!state) {
        return;
    }
    const std::vector<TextSelectionRun>& runs = state->read(app).hit_test_runs;
    if (runs.empty()) {
        return;
    }
    const TextSelectionRun* first = &runs.front();
    const TextSelectionRun* last = &runs.front();
    // The runs need not be sorted. Ties keep the earliest run as first and the latest as last:
    // orders 3, 1, 1, 3 give the second and the fourth run.
    for (const TextSelectionRun& run : runs) {
        if (run.order < first->order) {
            first = &run;
        }
        if (run.order >= last->order) {
            last = &run;
        }
    }
    // The first run needs no text because its index is always 0; the last one needs its text for
    // the closing index.
    if (!first->layout || !last->layout || !last->text) {
        return;
    }
    std::optional<ui::Point<ui::Pixels>> s = first->layout->position_for_index(0);
    std::optional<ui::Point<ui::Pixels>> t = last->layout->position_for_index(last->text->size());
    if (!s || !t) {
        return;
    }
    auto make_end = [&](ui::Point<ui::Pixels> q) {
        SelectionEndpoint end = end_for(anchor->first, *anchor->second, q, app);
        end.on_participant = true;
        end.inside_text = true;
        return end;
    };
    // Moves both points one pixel inward and half a line down, so they fall within a line instead
    // of on its border. A start at (20, 100) with line height 24 becomes (21, 112).
    m_anchor = make_end({ s->x + ui::px(1), s->y + first->layout->line_height() * 0.5F });
    m_head = make_end({ t->x - ui::px(1), t->y + last->layout->line_height() * 0.5F });
    m_dragging = false;
    m_touched_text = true;
    // Set before touch_changed, so that call already sees the touch state as visible together with
    // the new ends.
    m_touch.visible = true;
    publish_snapshots(app);
    touch_changed(app);
}

} // namespace velloc

/*
 * Connects a text view to the window's text selection. The adapter owns a selection handle and
 * gives it callbacks for copying, clearing, finding the block at a point and taking focus. A
 * change event stores the selection's two ends in a shared VirtualBlockSelection, which a later
 * copy turns into a range of blocks and then into text. Separately, register_view hands the handle
 * the geometry gathered for a frame, so that data has to be in place before the call.
 */
#include "velloc/text/selection_adapter.h"

#include <algorithm>

#include "ui/app.h"
#include "ui/window.h"
#include "velloc/text/text_view_state.h"

namespace velloc {

namespace {

// Fills `key_here` only when the end lies in this view, since a key from another participant says
// nothing about this view's blocks. The result always holds a value, which update relies on when
// it dereferences it.
std::optional<VirtualBlockEndpoint> endpoint_of(std::optional<TextSelectionContentKey> key,
                                                std::optional<ui::EntityId> participant,
                                                ui::Point<ui::Pixels> local, ui::EntityId view_participant) {
    VirtualBlockEndpoint end { key, participant, local, std::nullopt };
    if (participant && *participant == view_participant) {
        end.key_here = key;
    }
    return end;
}

// Leaves out `key_here`, which follows from the key and the participant as long as the view's own
// id stays the same. An end not stored yet equals nothing.
bool same_endpoint(const std::optional<VirtualBlockEndpoint>& stored, const VirtualBlockEndpoint& next) {
    return stored && stored->participant == next.participant && stored->local == next.local &&
           stored->key == next.key;
}

// The view's share of a copy. An end block that the last frame laid out shows exactly what its
// projection selected: when that is nothing (the end lies beside or past its text), the copy
// begins or stops at the next block rather than taking that block whole, as it does for an
// end block that is not laid out.
std::string copied_text(const TextViewState& view, const VirtualBlockSelection& blocks) {
    const std::vector<BlockNode>& list = *view.content().document.blocks;
    std::optional<std::pair<size_t, size_t>> range = blocks.block_range(list.size());
    // Select-all and multi-click selections are kept by the view itself, so the ends are not
    // trimmed for them.
    bool local = view.all_selected() || view.multi_click() || view.multi_click_text();
    if (!range || local || list.empty()) {
        return view.selected_text_in(range);
    }
    auto [built_first, built_end] = view.list_state().built_range();
    auto shows_nothing = [&](size_t i) {
        return i >= built_first && i < built_end && !list[i].has_selection();
    };
    auto [first, last] = *range;
    // Only the ends are trimmed; blocks between them stay in the range. With blocks 2 to 6
    // selected, 2 to 4 laid out and nothing selected in 2, the copy covers 3 to 6: block 6 is not
    // laid out and so is kept.
    while (first <= last && shows_nothing(first)) {
        ++first;
    }
    // Stops at `first` at the latest, which the loop above has found worth keeping, so `last`
    // cannot run below zero.
    while (last > first && shows_nothing(last)) {
        --last;
    }
    // Reached only when every block of the range is laid out and none shows a selection.
    if (first > last) {
        return {};
    }
    return view.selected_text_in(std::pair { first, last });
}

} // namespace

// Without a snapshot both ends are dropped, which is enough for block_range to report no range,
// whatever span is left over. Otherwise an end is replaced only if it differs from the stored one.
void VirtualBlockSelection::update(const std::optional<TextSelectionSnapshot>& snapshot,
                                   ui::EntityId view_participant) {
    if (!snapshot) {
        anchor.reset();
        head.reset();
        return;
    }
    auto a = endpoint_of(snapshot->anchor_key, snapshot->anchor_participant, snapshot->anchor_local,
                         view_participant);
    if (!same_endpoint(anchor, *a)) {
        anchor = a;
    }
    auto h =
        endpoint_of(snapshot->head_key, snapshot->head_participant, snapshot->head_local, view_participant);
    if (!same_endpoint(head, *h)) {
        head = h;
    }
    // Taken over on every update, since it can change while both ends stay where they were.
    span = snapshot->span;
}

// Turns the stored ends into a range of block indexes that includes both its first and its last
// block. The span tells which part of this view is covered: between two ends inside it, from its
// start to an end, from an end to its last block, or all of it.
std::optional<std::pair<size_t, size_t>> VirtualBlockSelection::block_range(size_t block_count) const {
    if (!anchor || !head) {
        return std::nullopt;
    }
    // With no blocks the result can still be 0 to 0, so a caller has to check for an empty list
    // before indexing.
    size_t last = block_count == 0 ? 0 : block_count - 1;
    std::optional<TextSelectionContentKey> here = anchor->key_here ? anchor->key_here : head->key_here;
    // A key beyond the list counts as the last block: with 4 blocks, key 9 becomes 3.
    auto clamp = [&](TextSelectionContentKey key) { return std::min(size_t(key), last); };
    switch (span) {
    case 0:
        // The head may come before the anchor when the selection is dragged upward: anchor 5 and
        // head 2 give 2 to 5.
        if (anchor->key_here && head->key_here) {
            size_t a = clamp(*anchor->key_here);
            size_t h = clamp(*head->key_here);
            return std::pair { std::min(a, h), std::max(a, h) };
        }
        return std::nullopt;
    case 1:
        return here ? std::optional(std::pair { size_t(0), clamp(*here) }) : std::nullopt;
    case 2:
        return here ? std::optional(std::pair { clamp(*here), last }) : std::nullopt;
    default:
        return std::pair { size_t(0), last };
    }
}

// The callbacks hold the view weakly and share ownership of the block selection. None of them
// captures the adapter itself, so they do not depend on its address or lifetime, and each checks
// that the view still exists before using it.
TextViewSelectionAdapter::TextViewSelectionAdapter(ui::WeakEntity<TextViewState> view, ui::App& app)
    : m_selectable(TextSelectionHandle::make(app)) {
    ui::EntityId me = m_selectable.state().entity_id();
    std::shared_ptr<VirtualBlockSelection> blocks = m_blocks;
    m_selectable.copy_with(
        [view, blocks](ui::App& app) -> std::string {
            auto state = view.upgrade();
            if (!state) {
                return {};
            }
            return copied_text(state->read(app), *blocks);
        },
        app);
    m_selectable.clear_with(
        [view, blocks](ui::App& app) {
            // Done before the view is looked up, so the stored ends go away even when the view is
            // gone.
            blocks->clear();
            if (auto state = view.upgrade()) {
                state->update(app, [](TextViewState& s, ui::Context<TextViewState>& cx) {
                    s.clear_window_selection();
                    cx.notify();
                });
            }
        },
        app);
    m_selectable.resolve_content_key_with(
        [view](ui::Point<ui::Pixels> point, ui::App& app) -> std::optional<TextSelectionContentKey> {
            auto state = view.upgrade();
            if (!state) {
                return std::nullopt;
            }
            // Only the height of the point matters. The block index found here is the key that
            // block_range later reads back.
            return state->read(app).block_ix_at(point.y);
        },
        app);
    m_selectable.focus_with(
        [view](ui::Window& window, ui::App& app) {
            if (auto state = view.upgrade()) {
                ui::FocusHandle focus = state->read(app).focus_handle();
                // Set before the focus moves, so that whatever reacts to the focus already finds
                // the flag.
                state->update(app, [](TextViewState& s, ui::Context<TextViewState>&) {
                    s.holds_window_selection = true;
                });
                window.focus(focus);
            }
        },
        app);
    // Detached so that the subscription outlives this constructor instead of ending with the
    // object that subscribe returns.
    m_selectable
        .subscribe(app,
                   [view, blocks, me](const TextSelectionEvent& event, ui::App& app) {
                       auto state = view.upgrade();
                       if (!state) {
                           return;
                       }
                       switch (event.kind) {
                       case TextSelectionEvent::Kind::Changed:
                           // The ends are stored before the view is told, so that what it does in
                           // response already works with the new range.
                           blocks->update(event.snapshot, me);
                           state->update(app, [&](TextViewState& s, ui::Context<TextViewState>& cx) {
                               // True only during a drag; a finished or missing selection resets
                               // it.
                               s.holds_window_selection = event.snapshot && event.snapshot->dragging;
                               s.note_window_selection_changed();
                               cx.notify();
                           });
                           break;
                       case TextSelectionEvent::Kind::AutoScrollRequest:
                           state->update(app, [&](TextViewState& s, ui::Context<TextViewState>& cx) {
                               s.set_auto_scroll(event.auto_scroll, cx);
                           });
                           break;
                       case TextSelectionEvent::Kind::TouchChanged:
                           state->update(app,
                                         [](TextViewState&, ui::Context<TextViewState>& cx) { cx.notify(); });
                           break;
                       // Nothing is left to do: the stored ends and the view's selection are reset
                       // in the clear_with callback.
                       case TextSelectionEvent::Kind::Cleared:
                           break;
                       }
                   })
        .detach();
}

const std::optional<TextSelectionSnapshot>& TextViewSelectionAdapter::snapshot(ui::App& app) const {
    return m_selectable.state().read(app).snapshot;
}

void TextViewSelectionAdapter::register_view(ui::Hitbox hitbox, ui::Bounds<ui::Pixels> bounds, uint64_t order,
                                             bool scrollable, ui::Point<ui::Pixels> content_offset,
                                             ui::ElementContext& cx) const {
    ui::App& app = cx.app();
    m_selectable.set_hit_test_runs(m_frame->hit_test_runs, app);
    TextSelectionRegistration registration;
    registration.text_rects = m_frame->text_rects;
    registration.hitbox = hitbox;
    std::optional<ui::ContentMask> mask = cx.content_mask();
    // Without a content mask the whole viewport, from its origin, is the area in which the text
    // can be hit.
    registration.clip_bounds = mask ? mask->bounds : ui::Bounds<ui::Pixels> { {}, cx.viewport_size() };
    registration.bounds = bounds;
    registration.content_offset = content_offset;
    registration.scope = TextSelectionScopeId::root();
    registration.order = order;
    registration.scrollable = scrollable;
    registration.carets = m_frame->carets;
    m_selectable.register_rendered_with_window(registration, cx);
}

} // namespace velloc

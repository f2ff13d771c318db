/*
 * Keeps item heights and the scroll position between frames and uses them to lay out, place and
 * draw the part of a long list that is in view. Changes to the items only drop heights and bump a
 * version; the origins are rebuilt from the heights when next asked for. In a frame, prepaint
 * picks an anchor item, measures what is visible, then a batch of the rest, moves the scroll
 * offset so the anchor holds still, and places the items that paint then draws. The wheel handler
 * set up by paint writes to the same shared scroll state, which the next prepaint reads.
 */
#include "velloc/text/render/measured_list.h"

#include <algorithm>
#include <unordered_map>

#include "ui/elements/div.h"
#include "ui/input_event.h"
#include "ui/window.h"

namespace velloc {

namespace {

// Items measured beyond the visible ones in one frame: enough to finish a long document in a
// few frames, few enough that a frame stays short.
constexpr size_t measured_per_frame = 64;

// Content positions of the items: a view of the origins the state keeps, one per item and the
// content's end.
struct Positions {
    // Points at the vector itself, which refresh_origins refills in place, so one Positions stays
    // correct across the refreshes of a frame.
    const std::vector<float>* origins;

    float origin(size_t index) const { return (*origins)[index]; }
    float content() const { return origins->back(); }
    // The first item whose box reaches below `y`.
    size_t item_at(float y) const {
        // Heights 10, 20 and 30 give the origins 0, 10, 30, 60. For y = 10 the first end above 10
        // is 30, so the answer is item 1, as item 0 stops exactly there. For y = 60 no end is
        // found and the item count is returned.
        size_t count = origins->size() - 1;
        auto it = std::upper_bound(origins->begin() + 1, origins->end(), y);
        return std::min(size_t(it - (origins->begin() + 1)), count);
    }
    // The items that meet [top, bottom).
    std::pair<size_t, size_t> range(float top, float bottom) const {
        // With the same origins, range(5, 30) is { 0, 2 }: item 2 starts at 30, which is already
        // outside the half-open span.
        size_t count = origins->size() - 1;
        size_t first = item_at(top);
        size_t end = first;
        while (end < count && (*origins)[end] < bottom) {
            ++end;
        }
        return { first, end };
    }
};

} // namespace

// Unmeasured items take the mean of the measured heights: 10, unknown, 30 gives an estimate of 20
// and the origins 0, 10, 30, 60. `fallback` stands in while nothing is measured. It is part of the
// cache check because a new line height alone can move such origins. The last entry is the
// content's end, so even an empty list has one origin.
void MeasuredListState::Inner::refresh_origins(float fallback) {
    if (origins_version == heights_version && origins_fallback == fallback) {
        return;
    }
    double sum = 0;
    size_t known = 0;
    for (const auto& height : heights) {
        if (height) {
            sum += *height;
            ++known;
        }
    }
    float estimate = known > 0 ? float(sum / double(known)) : fallback;
    origins.clear();
    origins.reserve(heights.size() + 1);
    float content = 0;
    for (const auto& height : heights) {
        origins.push_back(content);
        content += height.value_or(estimate);
    }
    origins.push_back(content);
    unmeasured = heights.size() - known;
    origins_version = heights_version;
    origins_fallback = fallback;
}

void MeasuredListState::reset(size_t count) {
    // An anchor names an item of the old list, which means nothing once the items are replaced.
    m_inner->kept_anchor.reset();
    m_inner->heights.assign(count, std::nullopt);
    ++m_inner->heights_version;
    m_inner->signatures.clear();
    m_inner->signed_from.reset();
    m_inner->built = { 0, 0 };
}

void MeasuredListState::splice(size_t at, size_t count) {
    auto& heights = m_inner->heights;
    at = std::min(at, heights.size());
    heights.insert(heights.begin() + ptrdiff_t(at), count, std::nullopt);
    ++m_inner->heights_version;
    // Signatures are matched by index, and the insertion has shifted the indexes. With none
    // stored, the next update_signatures of the right count just records the new ones and leaves
    // the measured heights alone.
    m_inner->signatures.clear();
    m_inner->signed_from.reset();
}

void MeasuredListState::remove(size_t at, size_t count) {
    auto& heights = m_inner->heights;
    at = std::min(at, heights.size());
    // `at` is clamped first, so this subtraction cannot wrap below zero.
    count = std::min(count, heights.size() - at);
    heights.erase(heights.begin() + ptrdiff_t(at), heights.begin() + ptrdiff_t(at + count));
    ++m_inner->heights_version;
    m_inner->signatures.clear();
    m_inner->signed_from.reset();
}

void MeasuredListState::invalidate(size_t index) {
    if (index < m_inner->heights.size()) {
        m_inner->set_height(index, std::nullopt);
    }
}

void MeasuredListState::invalidate_all() {
    // An anchor from an earlier call is kept: by a second call in the same frame the heights are
    // gone, and it would read the position from estimates. The old line height is used as the
    // fallback because the last frame placed its items with it. With heights 10, 20, 30 and an
    // offset of -35, the anchor is item 2 with a shift of 5.
    Inner& inner = *m_inner;
    // Where the view stands is read from the heights it was scrolled with, before they go.
    if (!inner.kept_anchor && !inner.heights.empty()) {
        inner.refresh_origins(inner.line_height);
        Positions positions { &inner.origins };
        float top = std::max(-inner.scroll.offset().y.value, 0.0f);
        size_t item = positions.item_at(top);
        inner.kept_anchor = Inner::KeptAnchor { item, top - positions.origin(item), top };
    }
    std::fill(m_inner->heights.begin(), m_inner->heights.end(), std::nullopt);
    ++m_inner->heights_version;
}

// Two pointers have the same owner when neither orders before the other, which needs no lock on
// the weak one. Before the first signing the weak pointer is empty, which counts as expired, so
// the answer is false.
bool MeasuredListState::is_signed_from(const std::shared_ptr<const void>& source) const {
    const std::weak_ptr<const void>& from = m_inner->signed_from;
    return !from.expired() && !from.owner_before(source) && !source.owner_before(from);
}

// With a changed count nothing can be matched by index, so every height goes. With equal counts
// only the items whose signature differs lose theirs: old { 7, 8, 9 } against new { 7, 5, 9 }
// drops item 1.
void MeasuredListState::update_signatures(std::vector<uint64_t> signatures,
                                          const std::shared_ptr<const void>& source) {
    if (signatures.size() != m_inner->heights.size()) {
        reset(signatures.size());
    } else if (m_inner->signatures.size() == signatures.size()) {
        for (size_t i = 0; i < signatures.size(); ++i) {
            if (signatures[i] != m_inner->signatures[i]) {
                m_inner->set_height(i, std::nullopt);
            }
        }
    }
    m_inner->signatures = std::move(signatures);
    m_inner->signed_from = source;
}

void MeasuredListState::set_scroll_offset(ui::Pixels offset) const {
    m_inner->scroll.set_offset({ ui::Pixels(), offset });
}

std::optional<float> MeasuredListState::height(size_t index) const {
    return index < m_inner->heights.size() ? m_inner->heights[index] : std::nullopt;
}

// The count taken by refresh_origins answers at once while it is current; after a change of
// heights the items are scanned instead.
bool MeasuredListState::is_fully_measured() const {
    if (m_inner->origins_version == m_inner->heights_version) {
        return m_inner->unmeasured == 0;
    }
    return std::all_of(m_inner->heights.begin(), m_inner->heights.end(),
                       [](const auto& height) { return height.has_value(); });
}

float MeasuredListState::content_height() const {
    float content = 0;
    // Unmeasured items add nothing here, unlike in the origins, so the sum is a lower figure until
    // the list is fully measured.
    for (const auto& height : m_inner->heights) {
        content += height.value_or(0);
    }
    return content;
}

// The list asks for its container's full size and reports nothing of its items, whose heights are
// not known yet. The zero minimum lets a flex parent shrink it, and the overflow is scrolled.
ui::LayoutId MeasuredList::request_layout(ui::ElementContext& cx) {
    ui::LayoutStyle style;
    style.flex_grow = 1;
    style.flex_shrink = 1;
    style.size = { ui::Length::percent(100), ui::Length::percent(100) };
    style.min_size = { ui::Length::px(0), ui::Length::px(0) };
    return cx.request_layout(style);
}

ui::AnyElement MeasuredList::build_item(size_t index, ui::Pixels width, ui::ElementContext& cx,
                                        float& height) {
    // A column of the list's width, as the blocks stand in a container that shows them all.
    ui::AnyElement item = ui::into_any_element(
        ui::div().flex().flex_col().w(width).child(m_render_item(index, cx.window(), cx.app())));
    // The width is fixed and the height left open, so the result is the item's natural height at
    // that width.
    height =
        item.layout_as_root({ ui::AvailableSpace::definite(width), ui::AvailableSpace::max_content() }, cx)
            .height.value;
    return item;
}

void MeasuredList::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    m_items.clear();
    m_hitbox = cx.insert_hitbox(bounds);
    MeasuredListState::Inner& state = *m_state.m_inner;
    const ui::TextStyle& text_style = cx.text_style();
    float line_height = text_style.resolved_line_height().value;
    // Any of these four can change how items wrap or how tall they are. invalidate_all has to run
    // before the new values are stored, since it reads the old line height.
    if (state.width != bounds.size.width.value || state.font_size != text_style.font_size.value ||
        state.line_height != line_height || state.rem_size != cx.rem_size().value) {
        m_state.invalidate_all();
        state.width = bounds.size.width.value;
        state.font_size = text_style.font_size.value;
        state.line_height = line_height;
        state.rem_size = cx.rem_size().value;
    }
    std::vector<std::optional<float>>& heights = state.heights;
    size_t count = heights.size();
    float viewport = bounds.size.height.value;
    ui::ScrollHandle::State& scroll = state.scroll.state();
    float top = std::max(-scroll.offset.y.value, 0.0f);

    // The item at the top of the viewport stays where it is while heights above it change.
    state.refresh_origins(line_height);
    Positions positions { &state.origins };
    // The request is taken out, so it acts once and does not fight later scrolling. A measured
    // item that is at least partly in view leaves the position alone: with top 100 and a viewport
    // of 50, an item at 90 to 120 stays put, while one at 80 to 100 sets top to 80.
    if (auto target = std::exchange(state.scroll_to, std::nullopt); target && *target < count) {
        float item_top = positions.origin(*target);
        float item_bottom = positions.origin(*target + 1);
        if (item_bottom <= top || item_top >= top + viewport || !heights[*target]) {
            top = item_top;
        }
    }
    size_t anchor = positions.item_at(top);
    float anchor_shift = top - positions.origin(anchor);
    // After a drop the origins are estimates, and item_at would name another item. With 100 items
    // of 50 px, top 1000 is item 20; at an estimated 20 px each it would be item 50. The kept
    // anchor is used only if top is still what it was then, so a scroll in between wins.
    if (auto kept = std::exchange(state.kept_anchor, std::nullopt);
        kept && kept->top == top && kept->item < count) {
        anchor = kept->item;
        anchor_shift = kept->shift;
    }
    auto reposition = [&] {
        state.refresh_origins(line_height);
        top = std::max(positions.origin(anchor) + anchor_shift, 0.0f);
    };

    // Items built while measuring are held so that the placing loop below can use them instead of
    // building them twice.
    std::unordered_map<size_t, ui::AnyElement> measured;
    // Visible items are measured first; measuring may bring further items into view.
    for (int pass = 0; pass < 8; ++pass) {
        // Say the viewport is 100 and the estimate 50: items 0 and 1 are built and turn out 20
        // tall, so the next pass reaches items 2 to 4. A pass that measures nothing ends the loop,
        // and eight passes are the limit.
        auto [first, end] = positions.range(top, top + viewport);
        bool changed = false;
        for (size_t i = first; i < end; ++i) {
            if (!heights[i]) {
                float height = 0;
                measured.emplace(i, build_item(i, bounds.size.width, cx, height));
                state.set_height(i, height);
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
        reposition();
    }
    state.refresh_origins(line_height);
    // A fully measured list gets no budget and skips the scan. These elements are dropped and only
    // their heights stay; 1000 unmeasured items take at most 16 frames.
    size_t budget = state.unmeasured > 0 ? measured_per_frame : 0;
    for (size_t i = 0; i < count && budget > 0; ++i) {
        if (!heights[i]) {
            float height = 0;
            build_item(i, bounds.size.width, cx, height);
            state.set_height(i, height);
            --budget;
        }
    }
    // The batch may have changed heights above the anchor, so top is worked out again before it is
    // clamped and stored.
    reposition();
    if (!m_state.is_fully_measured()) {
        cx.window().refresh();
    }

    // Content of 300 in a viewport of 100 allows a top of 200 at most, stored as an offset of
    // -200. Content shorter than the viewport gives 0.
    float max = std::max(positions.content() - viewport, 0.0f);
    top = std::clamp(top, 0.0f, max);
    scroll.offset = { ui::Pixels(), ui::Pixels(-top) };
    scroll.max_offset = { ui::Pixels(), ui::Pixels(max) };
    scroll.bounds = bounds;

    auto [first, end] = positions.range(top, top + viewport);
    state.built = { first, end };
    auto target = cx.collect_autoscroll([&] {
        cx.with_content_mask(ui::ContentMask { bounds, {} }, [&] {
            float y = first < count ? positions.origin(first) : 0;
            for (size_t i = first; i < end; ++i) {
                ui::AnyElement item;
                float height = 0;
                if (auto it = measured.find(i); it != measured.end()) {
                    item = std::move(it->second);
                    height = *heights[i];
                } else {
                    item = build_item(i, bounds.size.width, cx, height);
                    // Something the signature does not see changed the item (an image arrived):
                    // the new height counts from the next frame on.
                    if (height != *heights[i]) {
                        state.set_height(i, height);
                        cx.window().refresh();
                    }
                }
                // `y` adds up the heights as built, so an item that has just grown pushes the next
                // ones down in this frame. An item starting at 30 with top 35 is placed 5 px above
                // the bounds and cut by the mask.
                item.prepaint_at({ bounds.origin.x, bounds.origin.y + ui::Pixels(y - top) }, cx);
                m_items.push_back(std::move(item));
                y += height;
            }
        });
    });
    // An item asked for something of it to be shown (a revealed offset): scroll there next frame.
    if (target) {
        ui::Point<ui::Pixels> offset = ui::offset_to_reveal(bounds, *target, scroll.offset);
        float next = std::clamp(offset.y.value, -max, 0.0f);
        // A refresh is asked for only if the offset moves, otherwise a target already in place
        // would cause frame after frame.
        if (next != scroll.offset.y.value) {
            scroll.offset.y = ui::Pixels(next);
            cx.window().refresh();
        }
    }
}

void MeasuredList::paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    cx.with_content_mask(ui::ContentMask { bounds, {} }, [&] {
        for (ui::AnyElement& item : m_items) {
            item.paint(cx);
        }
    });
    std::shared_ptr<ui::ScrollHandle::State> scroll = m_state.scroll_handle().state_ptr();
    ui::ElementWindow* ew = &cx.element_window();
    uint32_t id = m_hitbox.id;
    ui::Pixels line_height = cx.line_height();
    // The handler owns a share of the scroll state and copies of the id and line height, as it
    // runs after paint has returned. Three lines down at a line height of 20 is a delta of -60,
    // taking an offset of -100 to -160.
    cx.on_mouse_event<ui::ScrollWheelEvent>([scroll, ew, id, line_height](const ui::ScrollWheelEvent& e,
                                                                          ui::DispatchPhase phase,
                                                                          ui::Window& w, ui::App& app) {
        if (phase != ui::DispatchPhase::Bubble || !ew->should_handle_scroll(id)) {
            return;
        }
        float unit = e.delta.unit == ui::ScrollUnit::Lines ? line_height.value : 1.0f;
        float delta = e.delta.y * unit;
        float before = scroll->offset.y.value;
        float next = std::clamp(before + delta, -scroll->max_offset.height.value, 0.0f);
        // At either end the event is left to go on, so an enclosing scroll area can take it.
        if (next != before) {
            scroll->offset.y = ui::Pixels(next);
            w.refresh();
            app.stop_propagation();
        }
    });
}

} // namespace velloc

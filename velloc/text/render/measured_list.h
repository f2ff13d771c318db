#pragma once

// A vertical list of items of varying heights that builds only the items in view. Each item's
// height is measured once by laying it out at the list's width and kept in the list state
// until that item is invalidated or the width or text style changes; items not measured yet
// count with an estimate and are measured a batch per frame, so the scroll height becomes exact
// within a few frames. While heights above the viewport change, the first visible item keeps
// its place on screen. The state is owned by the caller and kept across frames. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/elements/scroll_handle.h"

namespace velloc {

class MeasuredListState {
public:
    MeasuredListState() : m_inner(std::make_shared<Inner>()) {}

    size_t item_count() const { return m_inner->heights.size(); }
    // Forgets every measurement and sets the number of items; the scroll position is kept
    // (clamped at the next frame).
    void reset(size_t count);
    // The item is measured again when the list is next laid out.
    void invalidate(size_t index);
    void invalidate_all();
    // Items whose signature changed since the last call are invalidated; a changed count resets.
    // `source` is what the signatures were taken from (a document's block list).
    void update_signatures(std::vector<uint64_t> signatures, const std::shared_ptr<const void>& source);
    // Heights depend on what the items are drawn with beside their width (a view style, a
    // registry of renderers). The caller keeps what it drew with here, compares it with what it
    // draws with next, and invalidates every item when they differ.
    const std::shared_ptr<const void>& appearance() const { return m_inner->appearance; }
    void set_appearance(std::shared_ptr<const void> appearance) {
        m_inner->appearance = std::move(appearance);
    }
    // Set by an owner that invalidates changed items itself (the text view): the document's
    // renderer then takes no signatures of its blocks.
    void set_owner_invalidates(bool value) { m_inner->owner_invalidates = value; }
    bool owner_invalidates() const { return m_inner->owner_invalidates; }
    // `count` new unmeasured items at `at`; the measured ones keep their heights.
    void splice(size_t at, size_t count);
    // Forgets `count` items from `at` on.
    void remove(size_t at, size_t count);
    // The item is brought into view on the next layout.
    void scroll_to_item(size_t index) { m_inner->scroll_to = index; }
    // Whether the signatures were last taken from `source`.
    bool is_signed_from(const std::shared_ptr<const void>& source) const;

    const ui::ScrollHandle& scroll_handle() const { return m_inner->scroll; }
    // Offsets are 0 at the top and negative when scrolled down.
    ui::Pixels scroll_offset() const { return m_inner->scroll.offset().y; }
    void set_scroll_offset(ui::Pixels offset) const;

    // The measured height of an item, when it is known at the current width.
    std::optional<float> height(size_t index) const;
    // Whether every item is measured, so that `content_height` is exact.
    bool is_fully_measured() const;
    float content_height() const;
    // The items the last frame built and showed, [first, end).
    std::pair<size_t, size_t> built_range() const { return m_inner->built; }

private:
    friend class MeasuredList;
    struct Inner {
        ui::ScrollHandle scroll;
        std::vector<std::optional<float>> heights;
        std::vector<uint64_t> signatures;
        // Weak, so that an old document is not kept alive; an expired one is never the same.
        std::weak_ptr<const void> signed_from;
        std::shared_ptr<const void> appearance;
        // What the heights were measured with.
        float width { -1 };
        float font_size { 0 };
        float line_height { 0 };
        float rem_size { 0 };
        std::pair<size_t, size_t> built { 0, 0 };
        bool owner_invalidates { false };
        std::optional<size_t> scroll_to;
        // Bumped by every change of `heights`. The items' content origins (unmeasured items at
        // the average measured height, or the fallback) are kept for one value of it, so that a
        // frame of a long, unchanged list costs only its visible items.
        uint64_t heights_version { 0 };
        uint64_t origins_version { ~uint64_t(0) };
        float origins_fallback { 0 };
        std::vector<float> origins;
        size_t unmeasured { 0 };
        // Where the view stood when every height was dropped: the item at its top, how far into
        // it, and the scroll offset then. The next frame keeps that item in place unless the
        // view has been scrolled since.
        struct KeptAnchor {
            size_t item;
            float shift;
            float top;
        };
        std::optional<KeptAnchor> kept_anchor;

        void set_height(size_t index, std::optional<float> height) {
            heights[index] = height;
            ++heights_version;
        }
        void refresh_origins(float fallback);
    };
    std::shared_ptr<Inner> m_inner;
};

class MeasuredList final : public ui::Element {
public:
    using RenderItem = std::function<ui::AnyElement(size_t index, ui::Window&, ui::App&)>;

    MeasuredList(ui::ElementId id, MeasuredListState state, RenderItem render_item)
        : m_id(std::move(id)), m_state(std::move(state)), m_render_item(std::move(render_item)) {}

    const ui::ElementId* element_id() const override { return &m_id; }
    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    // The item laid out at the list's width; its height is the item's measured height.
    ui::AnyElement build_item(size_t index, ui::Pixels width, ui::ElementContext& cx, float& height);

    ui::ElementId m_id;
    MeasuredListState m_state;
    RenderItem m_render_item;
    std::vector<ui::AnyElement> m_items;
    ui::Hitbox m_hitbox {};
};

} // namespace velloc

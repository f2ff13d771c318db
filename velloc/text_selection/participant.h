#pragma once

// What a selectable text element (a participant) hands to its window's selection and gets back.
// The participant owns a `SelectableTextState` entity and keeps a `TextSelectionHandle` on it;
// in every paint it sets its hit-test runs, marks itself rendered and registers its geometry.
// The window state answers with a `TextSelectionSnapshot` tailored to it, delivered through
// `TextSelectionEvent`s only when it changes, and the participant paints its highlight from it.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ui/context.h"
#include "ui/elements/element_context.h"
#include "ui/geometry/geometry.h"
#include "velloc/text_selection/scope.h"
#include "velloc/touch_selection.h"

namespace velloc {

namespace detail {
// Touch selections shown on this thread: while there are none, no participant has touch handles
// and painting them needs no look at the window's state.
inline thread_local size_t active_touch_selections = 0;
} // namespace detail

// Opaque to the window selection: the participant's key of the content under a point.
using TextSelectionContentKey = uint64_t;

// How a participant's text was laid out in its last paint, in window coordinates: what select-
// at-a-point, select-all and projection need of it.
class TextSelectionLayout {
public:
    virtual ~TextSelectionLayout() = default;
    // Bytes of text laid out.
    virtual size_t len() const = 0;
    virtual ui::Pixels line_height() const = 0;
    virtual ui::Bounds<ui::Pixels> bounds() const = 0;
    // Per hard line, how many soft wraps it has.
    virtual std::vector<size_t> wrap_counts() const = 0;
    // The top-left of the caret before byte `index` (`len()` is the end); none when not laid out.
    virtual std::optional<ui::Point<ui::Pixels>> position_for_index(size_t index) const = 0;
    // The byte index of the character whose box holds `point`; none when no character does.
    virtual std::optional<size_t> index_for_position(ui::Point<ui::Pixels> point) const = 0;
};

struct TextSelectionRun {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const TextSelectionLayout> layout;
    uint64_t order { 0 };
    ui::Bounds<ui::Pixels> bounds;
};

struct TextSelectionSnapshot {
    std::optional<TextSelectionContentKey> anchor_key;
    std::optional<ui::EntityId> anchor_participant;
    ui::Point<ui::Pixels> anchor_local;
    std::optional<TextSelectionContentKey> head_key;
    std::optional<ui::EntityId> head_participant;
    ui::Point<ui::Pixels> head_local;
    // Anchor and head in window coordinates.
    std::optional<std::pair<ui::Point<ui::Pixels>, ui::Point<ui::Pixels>>> positions;
    bool dragging { false };
    // 0 both ends inside the participant, 1 it holds the end, 2 it holds the start, 3 the
    // selection passes through it.
    uint8_t span { 0 };

    bool operator==(const TextSelectionSnapshot&) const = default;
};

struct TextSelectionEvent {
    enum class Kind { Changed, AutoScrollRequest, Cleared, TouchChanged };
    Kind kind { Kind::Changed };
    // Changed: the new snapshot (none: the participant lost the selection).
    std::optional<TextSelectionSnapshot> snapshot;
    // AutoScrollRequest: the amount per tick (none: stop).
    std::optional<float> auto_scroll;
};

// Proof that a participant's element was rendered: the window's selection keeps it while the
// element renders.
struct RenderedMarker {};

struct TextSelectionRegistration {
    // The participant's text rows; a point inside one is inside text.
    std::vector<ui::Bounds<ui::Pixels>> text_rects;
    // Its bounds are clipped to the content mask, so they are the participant's visible area.
    ui::Hitbox hitbox;
    // The content mask the hitbox was inserted under (the viewport of an enclosing scroll
    // container, else the window): the participant's clip bounds.
    ui::Bounds<ui::Pixels> clip_bounds;
    ui::Bounds<ui::Pixels> bounds;
    // The scroll offset of the content inside `bounds`.
    ui::Point<ui::Pixels> content_offset;
    TextSelectionScopeId scope;
    // Document order among this frame's participants.
    uint64_t order { 0 };
    std::optional<ui::WeakEntity<RenderedMarker>> rendered;
    // Start and end caret of the participant's part of the selection, for touch handles.
    std::optional<std::pair<ui::Bounds<ui::Pixels>, ui::Bounds<ui::Pixels>>> carets;
    // The participant scrolls its own content (answers auto-scroll requests itself).
    bool scrollable { false };

    // The registration with `rendered` set to the participant's marker in the painted window (none
    // when the window has no selection).
    static TextSelectionRegistration with_rendered_element(TextSelectionRegistration registration,
                                                           ui::EntityId participant, ui::ElementContext& cx);
};

using TextSelectionFocusHandler = std::function<void(ui::Window&, ui::App&)>;
using TextSelectionClearHandler = std::function<void(ui::App&)>;
using TextSelectionCopyHandler = std::function<std::string(ui::App&)>;
using TextSelectionContentKeyResolver =
    std::function<std::optional<TextSelectionContentKey>(ui::Point<ui::Pixels>, ui::App&)>;

struct SelectableTextState {
    std::optional<TextSelectionSnapshot> snapshot;
    std::string copy_text;
    std::vector<TextSelectionRun> hit_test_runs;
    // Dropped whenever the snapshot changes or the selection is cleared.
    std::optional<std::string> cached_copy_text;
    std::shared_ptr<const TextSelectionFocusHandler> focus_handler;
    std::shared_ptr<const TextSelectionClearHandler> clear_handler;
    std::shared_ptr<const TextSelectionCopyHandler> copy_handler;
    std::shared_ptr<const TextSelectionContentKeyResolver> content_key_resolver;
    // A selection of the participant's own (its select-all); still copied.
    bool local_selection { false };

    bool has_selection() const { return snapshot.has_value() || local_selection; }
    // Calls the focus handler after the current update, while the window exists.
    static void focus(std::shared_ptr<const TextSelectionFocusHandler> handler, ui::Window& window,
                      ui::App& app);
};

class TextSelectionHandle {
public:
    explicit TextSelectionHandle(ui::Entity<SelectableTextState> state)
        : m_state(std::move(state)), m_id(m_state.entity_id()) {}
    static TextSelectionHandle make(ui::App& app);

    const ui::Entity<SelectableTextState>& state() const { return m_state; }

    // Registers this frame's geometry with the window's selection; dropped when the window has
    // no selection state. Call in paint, after `set_hit_test_runs` and `with_rendered_element`.
    // The window state copies it into the participant's entry, whose lists keep their storage.
    void register_with_window(const TextSelectionRegistration& registration, ui::Window& window,
                              ui::App& app) const;
    // `with_rendered_element` and `register_with_window` in one visit of the window's state: marks
    // the participant's element rendered and registers `registration` (whose `rendered` may be
    // left as it was when the window already holds the marker).
    void register_rendered_with_window(TextSelectionRegistration& registration, ui::ElementContext& cx) const;
    void copy_with(TextSelectionCopyHandler handler, ui::App& app) const;
    void clear_with(TextSelectionClearHandler handler, ui::App& app) const;
    void focus_with(TextSelectionFocusHandler handler, ui::App& app) const;
    void resolve_content_key_with(TextSelectionContentKeyResolver resolver, ui::App& app) const;
    void set_local_selection(bool selected, ui::App& app) const;
    // Copied only when they differ from the runs already set.
    void set_hit_test_runs(std::span<const TextSelectionRun> runs, ui::App& app) const;
    ui::Subscription subscribe(ui::App& app,
                               std::function<void(const TextSelectionEvent&, ui::App&)> callback) const;

    // Touch handles of this participant: hitboxes in prepaint, then knobs and listeners in paint.
    std::vector<std::pair<SelectionEdge, ui::Hitbox>> prepaint_touch_handles(ui::ElementContext& cx) const {
        if (detail::active_touch_selections == 0) {
            return {};
        }
        return prepaint_shown_touch_handles(cx);
    }
    void paint_touch_handles(const std::vector<std::pair<SelectionEdge, ui::Hitbox>>& handles, ui::Hsla color,
                             ui::ElementContext& cx) const {
        if (detail::active_touch_selections != 0 || !handles.empty()) {
            paint_shown_touch_handles(handles, color, cx);
        }
    }

private:
    ui::Entity<SelectableTextState> m_state;
    // The state's id, so that registering does not reach the state's entity.
    ui::EntityId m_id;
    // Where this participant's entry was in the window state it last registered with, to fetch
    // it early and find it without a lookup while no entry was removed since.
    struct EntryHint {
        const void* state { nullptr };
        uint64_t epoch { 0 };
        void* entry { nullptr };
        const void* registration { nullptr };
    };
    mutable EntryHint m_hint;

    std::vector<std::pair<SelectionEdge, ui::Hitbox>>
    prepaint_shown_touch_handles(ui::ElementContext& cx) const;
    void paint_shown_touch_handles(const std::vector<std::pair<SelectionEdge, ui::Hitbox>>& handles,
                                   ui::Hsla color, ui::ElementContext& cx) const;
    // Marks `mark` rendered first when given, then registers `registration`.
    void register_with(TextSelectionRegistration* mark, const TextSelectionRegistration& registration,
                       ui::Window& window, ui::App& app) const;
};

} // namespace velloc

#pragma once

// The one text selection of a window: its two ends, the participants registered while the
// window paints, the active scope, the drag and touch flags and the window's edge auto-scroll.
// Participant callbacks never run inside an update of this state: operations that clear
// participants return their clear handlers for `dispatch_clear_handlers` after the update,
// content-key resolvers run between two updates and focus handlers are deferred. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velloc/auto_scroll.h"
#include "velloc/text_selection/participant.h"
#include "velloc/touch_selection.h"

namespace velloc {

struct SelectionEndpoint {
    std::optional<TextSelectionContentKey> content_key;
    std::optional<ui::WeakEntity<SelectableTextState>> participant;
    // Relative to the participant's content; the window point without a participant.
    ui::Point<ui::Pixels> local;
    std::shared_ptr<const TextSelectionContentKeyResolver> content_key_resolver;
    ui::Point<ui::Pixels> resolver_point;
    bool on_participant { false };
    bool inside_text { false };

    ui::EntityId participant_id() const { return participant ? participant->entity_id() : 0; }
    bool participant_alive() const { return participant && !participant->is_released(); }
};

// A participant's `RenderedMarker`, kept while the participant's element renders: the marker of
// one whose element did not render in a frame is released when that frame finishes, as keyed
// element state would be, but without a keyed element lookup in every participant's paint.
struct RenderedMark {
    ui::Entity<RenderedMarker> marker;
    // Compared with a registration's `rendered` without reaching the marker.
    ui::WeakEntity<RenderedMarker> weak;
    uint64_t frame { 0 };
};

struct ParticipantRegistration {
    ui::WeakEntity<SelectableTextState> state;
    // Written in place by the next registration while nobody else holds it.
    std::shared_ptr<TextSelectionRegistration> registration;
    uint64_t frame { 0 };
    std::optional<RenderedMark> rendered;
    // The participant's state, for fetching it early (see `next_addresses`).
    const SelectableTextState* state_value { nullptr };
    const void* state_cell { nullptr };
    // Where the participant that registered after this one in the last frame keeps its entry,
    // registration, rows and state. Frames register participants in the same order, so these
    // are fetched while that participant paints; only ever prefetched, so they may be stale.
    std::array<const void*, 4> next_addresses {};
};

using Participants = std::unordered_map<ui::EntityId, ParticipantRegistration>;
using ClearHandlers = std::vector<std::shared_ptr<const TextSelectionClearHandler>>;

struct TouchCarets {
    ui::Bounds<ui::Pixels> start_caret;
    ui::Bounds<ui::Pixels> end_caret;
    bool start_in_view { false };
    bool end_in_view { false };
};

struct TouchSelection {
    std::vector<ui::Bounds<ui::Pixels>> hit_areas;
    std::vector<ui::Bounds<ui::Pixels>> previous_hit_areas;
    std::optional<EdgeDrag> edge_drag;
    std::optional<TouchCarets> cached_carets;
    // Written through `set_active`.
    bool active { false };
    bool visible { false };

    void set_active(bool on) {
        if (on != active) {
            active = on;
            on ? ++detail::active_touch_selections : --detail::active_touch_selections;
        }
    }

    // A press there belongs to a handle or the edit menu.
    bool covers(ui::Point<ui::Pixels> point) const;
};

struct CopyItem {
    std::string text;
    uint64_t order { 0 };
    std::shared_ptr<const TextSelectionCopyHandler> copy_handler;
};

// Window selections by window, so that anyone can find a window's state.
struct SelectionStateRegistry;

class WindowSelectionState {
public:
    using Cx = ui::Context<WindowSelectionState>;

    // The window's state, made (in the pending scope, if any) when it has none alive.
    static ui::Entity<WindowSelectionState> acquire(ui::WindowId window, ui::App& app);
    static std::optional<ui::Entity<WindowSelectionState>> existing(ui::WindowId window, ui::App& app);
    // Makes `state` the one `existing` finds for the window.
    static void record(ui::WindowId window, const ui::Entity<WindowSelectionState>& state, ui::App& app);

    // --- Participants and frames ---
    // Returns the participant's entry (until the next removal of an entry).
    ParticipantRegistration* register_participant(ui::EntityId id,
                                                  const ui::Entity<SelectableTextState>& state,
                                                  const TextSelectionRegistration& registration,
                                                  ui::App& app);
    // Sets `rendered` to the marker proving that the participant's element renders in this frame;
    // `known` is the participant's entry when the caller holds it.
    void mark_rendered(ui::EntityId participant, TextSelectionRegistration& registration, ui::App& app,
                       ParticipantRegistration* known = nullptr);
    // Changes whenever an entry is removed, and differs between states: an entry pointer taken
    // under one value stays valid while the value does.
    uint64_t entries_epoch() const { return m_entries_epoch; }
    std::optional<TextSelectionSnapshot> snapshot() const;
    void publish_snapshots(ui::App& app);
    void prune_dead_participants();
    ClearHandlers finish_frame(ui::App& app);
    static void resolve_content_keys(const ui::Entity<WindowSelectionState>& state, ui::App& app);
    std::optional<
        std::pair<ui::WeakEntity<SelectableTextState>, std::shared_ptr<const TextSelectionRegistration>>>
    anchor_registration() const;
    ClearHandlers clear_state(ui::App& app);
    void end(ui::App& app);

    // --- Endpoints, granularity and copy ---
    SelectionEndpoint endpoint(ui::Point<ui::Pixels> point, ui::Window* window, ui::App& app);
    void select_at(int granularity, ui::Window& window, ui::Point<ui::Pixels> point, ui::App& app);
    std::vector<CopyItem> copy_items(ui::App& app) const;
    void select_all_touch(ui::App& app);

    // --- Pointer ---
    ClearHandlers prepare_for_mouse_down(bool extend, ui::App& app);
    void begin_impl(ui::Point<ui::Pixels> position, bool shift, ui::Window& window, ui::App& app);
    void update_in_window(ui::Window& window, ui::Point<ui::Pixels> point, Cx& cx);
    void stop_anchor_auto_scroll(ui::App& app);
    void update_participant_auto_scroll(bool active, std::optional<float> delta, ui::App& app);
    bool update_auto_scroll(ui::WindowHandle window, Cx& cx);

    // --- Touch ---
    std::vector<std::pair<SelectionEdge, ui::Bounds<ui::Pixels>>>
    touch_handles_of(ui::EntityId participant) const;
    std::optional<TouchSelectionSnapshot> touch_selection();
    void begin_edge_drag(SelectionEdge edge, ui::Window& window, ui::Point<ui::Pixels> pointer, Cx& cx);
    void update_edge_drag(ui::Window& window, ui::Point<ui::Pixels> pointer, Cx& cx);
    void touch_changed(ui::App& app);

    // Read by tests and the facade.
    const std::optional<SelectionEndpoint>& anchor() const { return m_anchor; }
    const std::optional<SelectionEndpoint>& head() const { return m_head; }
    const Participants& participants() const { return m_participants; }
    TextSelectionScopeId active_scope() const { return m_active_scope; }
    bool is_dragging() const { return m_dragging; }
    const AutoScroll& window_auto_scroll() const { return m_auto_scroll; }
    const TouchSelection& touch() const { return m_touch; }

private:
    friend class TextSelection;
    friend class TextSelectionLayer;
    friend class TextSelectionHandle;
    friend struct TextSelectionLayerListeners;

    // What a clear and the preparation of a press share: both ends and the touch flags dropped,
    // auto-scroll stopped, every participant cleared; returns their clear handlers.
    ClearHandlers drop_selection(ui::App& app);
    // The registration of a participant already marked rendered in an earlier frame, when
    // nothing can react to it: false (nothing done) when the full path is needed.
    bool register_again(ui::EntityId id, ParticipantRegistration& entry,
                        const TextSelectionRegistration& registration);
    // Notes that `id` registered `hitbox` in this frame.
    void index_hitbox(ui::EntityId id, uint32_t hitbox);
    // Tells the entry registered before `entry` in this frame where `entry` lives, and fetches
    // the entry that followed `entry` in the last frame.
    void chain(ParticipantRegistration& entry);
    // Removes a participant's entry, keeping the frame's counts.
    void erase_participant(Participants::iterator it);
    // A participant's state cleared by the window: snapshot none, events emitted.
    static void clear_participant(const ui::Entity<SelectableTextState>& state, ui::App& app);
    std::optional<ui::Point<ui::Pixels>> resolve(const SelectionEndpoint& end) const;
    SelectionEndpoint end_for(const ui::WeakEntity<SelectableTextState>& participant,
                              const TextSelectionRegistration& registration, ui::Point<ui::Pixels> point,
                              ui::App& app) const;

    std::optional<SelectionEndpoint> m_anchor;
    std::optional<SelectionEndpoint> m_head;
    std::optional<SelectionEndpoint> m_saved_extend_anchor;
    TouchSelection m_touch;
    std::optional<std::pair<ui::Bounds<ui::Pixels>, ui::Point<ui::Pixels>>> m_last_anchor_geometry;
    uint8_t m_stall_count { 0 };
    AutoScroll m_auto_scroll;
    Participants m_participants;
    // How many participants registered in this frame and how many of their markers were marked
    // in it: when every one was, the end of the frame has nothing to drop.
    size_t m_registered_in_frame { 0 };
    size_t m_marked_in_frame { 0 };
    // Markers of participants not registered yet.
    std::unordered_map<ui::EntityId, RenderedMark> m_new_markers;
    // The entry the last marking found, for the registration that follows it.
    ui::EntityId m_marked_id { 0 };
    ParticipantRegistration* m_marked_entry { nullptr };
    // The entry registered last in this frame, to tell it which one followed.
    ParticipantRegistration* m_previous_entry { nullptr };
    uint64_t m_entries_epoch { next_entries_epoch() };
    static uint64_t next_entries_epoch();
    // The participants last given a snapshot (a superset of those holding one).
    std::unordered_set<ui::EntityId> m_shown;
    // The participant that last registered each hitbox id. Hitbox ids restart every frame, so an
    // entry counts only while that participant's registration still names the hitbox.
    std::vector<ui::EntityId> m_by_hitbox;
    // The last frame in which two participants registered one hitbox.
    std::optional<uint64_t> m_shared_hitbox_frame;
    TextSelectionScopeId m_active_scope;
    uint64_t m_frame { 0 };
    ui::WeakEntity<WindowSelectionState> m_self;
    bool m_dragging { false };
    bool m_touched_text { false };
    bool m_frame_step_scheduled { false };
    bool m_re_resolve { false };
    bool m_press_prepared { false };
};

void dispatch_clear_handlers(const ClearHandlers& handlers, ui::App& app);
// The same, after the current update has ended.
void dispatch_clear_handlers_later(ClearHandlers handlers, ui::App& app);

} // namespace velloc

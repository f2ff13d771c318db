/*
 * Keeps one text selection per window, made of an anchor and a head, and tells the window's
 * participants which part is theirs. Elements register their geometry through a handle while
 * drawing; the state resolves both ends to window points and publishes snapshots to the
 * participants between them. A registry of weak handles leads from a window to its state. Within a
 * frame, marking comes before registering, and finish_frame then drops participants that were not
 * drawn again and advances the frame number. Clear handlers are collected and returned, to be
 * dispatched apart from the state changes.
 */
#include "velloc/text_selection/window_selection_state.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "ui/app.h"

namespace velloc {

// Participants look their window's state up several times in every paint: the registry
// remembers the entry last found, and the calling thread remembers the registry of the app it
// last served, so that a frame's lookups after the first cost no hash lookup.
struct SelectionStateRegistry {
    // Weak handles, so being listed here does not keep a window's state alive.
    std::unordered_map<ui::WindowId, ui::WeakEntity<WindowSelectionState>> states;
    // Window 0 paired with an empty handle agrees with the empty map: find(0) yields nothing until
    // set fills both.
    ui::WindowId last_window { 0 };
    ui::WeakEntity<WindowSelectionState> last_state;

    SelectionStateRegistry() = default;
    SelectionStateRegistry(SelectionStateRegistry&&) = default;
    ~SelectionStateRegistry();

    static SelectionStateRegistry* of(ui::App& app);
    void set(ui::WindowId window, ui::WeakEntity<WindowSelectionState> state) {
        // find does not consult the map for the remembered window, so the remembered handle has to
        // change together with the map entry.
        if (window == last_window) {
            last_state = state;
        }
        states.insert_or_assign(window, std::move(state));
    }
    // Removes the window's entry when it still names `state`.
    void remove(ui::WindowId window, ui::EntityId state) {
        auto it = states.find(window);
        // If record has put another state in the window's place, the release of the earlier one
        // must leave the newer entry alone.
        if (it != states.end() && it->second.entity_id() == state) {
            states.erase(it);
            if (window == last_window) {
                last_state = {};
            }
        }
    }
    std::optional<ui::Entity<WindowSelectionState>> find(ui::WindowId window) {
        if (window != last_window) {
            auto it = states.find(window);
            // A miss leaves the remembered window as it was, so a lookup for an unknown window
            // does not push out a useful one.
            if (it == states.end()) {
                return std::nullopt;
            }
            last_window = window;
            last_state = it->second;
        }
        // Yields nothing when the state has been released, which acquire takes as the signal to
        // make a new one.
        return last_state.upgrade();
    }
};

namespace {
struct RegistryOfApp {
    const ui::App* app { nullptr };
    SelectionStateRegistry* registry { nullptr };
};
// One slot per thread: a thread that alternates between two apps replaces it at each change and
// pays for the global lookup again.
thread_local RegistryOfApp registry_of_app;
} // namespace

// Forgets the remembered pointer if it names this registry. Otherwise a later app at the same
// address would match the slot and be handed a destroyed registry. A moved-from temporary is not
// the one remembered, so its destruction leaves the slot alone.
SelectionStateRegistry::~SelectionStateRegistry() {
    if (registry_of_app.registry == this) {
        registry_of_app = {};
    }
}

// Remembers successful lookups only. An app without a registry is asked again next time, so a
// registry created later is found.
SelectionStateRegistry* SelectionStateRegistry::of(ui::App& app) {
    if (registry_of_app.app == &app) {
        return registry_of_app.registry;
    }
    SelectionStateRegistry* registry = app.try_global<SelectionStateRegistry>();
    if (registry) {
        registry_of_app = { &app, registry };
    }
    return registry;
}

void dispatch_clear_handlers(const ClearHandlers& handlers, ui::App& app) {
    for (const auto& handler : handlers) {
        // Both the pointer and the function it holds may be empty; calling an empty std::function
        // would throw.
        if (handler && *handler) {
            (*handler)(app);
        }
    }
}

// The list moves into the deferred call, so the shared handlers stay alive even if their
// participants are released first. An empty list schedules nothing.
void dispatch_clear_handlers_later(ClearHandlers handlers, ui::App& app) {
    if (!handlers.empty()) {
        app.defer([handlers = std::move(handlers)](ui::App& app) { dispatch_clear_handlers(handlers, app); });
    }
}

// Returns the window's live state or creates and registers one. The registry keeps just a weak
// handle, so the caller has to hold the returned entity for the state to last.
ui::Entity<WindowSelectionState> WindowSelectionState::acquire(ui::WindowId window, ui::App& app) {
    if (std::optional<ui::Entity<WindowSelectionState>> found = existing(window, app)) {
        return *found;
    }
    // A scope left for this window before its state existed is used once and then erased; without
    // one the state starts in the default scope.
    TextSelectionScopeId scope;
    if (auto* pending = app.try_global<PendingTextSelectionScopes>()) {
        if (auto it = pending->scopes.find(window); it != pending->scopes.end()) {
            scope = it->second;
            pending->scopes.erase(it);
        }
    }
    ui::Entity<WindowSelectionState> state =
        app.new_entity<WindowSelectionState>([&](ui::Context<WindowSelectionState>& cx) {
            WindowSelectionState s;
            s.m_active_scope = scope;
            // Lets plain member functions such as touch_changed reach their own entity from a
            // deferred call.
            s.m_self = cx.weak_entity();
            return s;
        });
    ui::EntityId id = state.entity_id();
    // When the state is released, its participants lose their selection and its registry entry
    // goes. The id is captured beforehand so that remove can tell this state from a successor in
    // the same window.
    app.observe_release(state,
                        [window, id](WindowSelectionState& s, ui::App& app) {
                            ClearHandlers handlers = s.clear_state(app);
                            if (auto* registry = SelectionStateRegistry::of(app)) {
                                registry->remove(window, id);
                            }
                            dispatch_clear_handlers_later(std::move(handlers), app);
                        })
        .detach();
    app.default_global<SelectionStateRegistry>().set(window, state.downgrade());
    return state;
}

// Points the window at the given state, replacing whatever entry it had.
void WindowSelectionState::record(ui::WindowId window, const ui::Entity<WindowSelectionState>& state,
                                  ui::App& app) {
    app.default_global<SelectionStateRegistry>().set(window, state.downgrade());
}

// A pure lookup: it yields nothing when no state exists, and callers on the drawing path then skip
// their work instead of creating one.
std::optional<ui::Entity<WindowSelectionState>> WindowSelectionState::existing(ui::WindowId window,
                                                                               ui::App& app) {
    SelectionStateRegistry* registry = SelectionStateRegistry::of(app);
    if (!registry) {
        return std::nullopt;
    }
    return registry->find(window);
}

namespace {
// A registration written over the one kept from the last frame, leaving equal handles alone so
// that an unchanged participant touches no other entity.
inline void assign_registration(TextSelectionRegistration& to, const TextSelectionRegistration& from,
                                bool with_rendered = true) {
    // Mostly as many rows as last frame, often one: copied in place without a call.
    if (to.text_rects.size() == from.text_rects.size()) {
        for (size_t i = 0; i < from.text_rects.size(); ++i) {
            to.text_rects[i] = from.text_rects[i];
        }
    } else {
        to.text_rects = from.text_rects;
    }
    to.hitbox = from.hitbox;
    to.clip_bounds = from.clip_bounds;
    to.bounds = from.bounds;
    to.content_offset = from.content_offset;
    to.scope = from.scope;
    to.order = from.order;
    // register_again passes false here and sets the marker on the kept copy itself.
    if (with_rendered && !(to.rendered == from.rendered)) {
        to.rendered = from.rendered;
    }
    to.carets = from.carets;
    to.scrollable = from.scrollable;
}
} // namespace

// Maintains a table from hitbox id to participant, so that a hit can be matched without walking
// the participants. Id 0 stands for no hitbox and is not indexed.
void WindowSelectionState::index_hitbox(ui::EntityId id, uint32_t hitbox) {
    if (hitbox == 0) {
        return;
    }
    // The table grows to fit the id and is not shrunk here: id 7 in a table of 5 resizes it to 8,
    // with 0 marking the unused slots.
    if (m_by_hitbox.size() <= hitbox) {
        m_by_hitbox.resize(size_t(hitbox) + 1, 0);
    }
    ui::EntityId& holder = m_by_hitbox[hitbox];
    if (holder != 0 && holder != id) {
        // Another participant of this frame registered the same hitbox: the index can name
        // only one, so points are matched by walking every participant for a while.
        auto other = m_participants.find(holder);
        // Finding another holder is normal, since ids restart and the slot may date from an
        // earlier frame. It is a real clash only if that holder registered in this frame with this
        // very hitbox.
        if (other != m_participants.end() && other->second.frame == m_frame &&
            other->second.registration->hitbox.id == hitbox) {
            m_shared_hitbox_frame = m_frame;
        }
    }
    // The latest registration takes the slot, even in a clash.
    holder = id;
}

// Participants tend to register in the same order every frame. Each entry therefore records the
// addresses of the one that followed it, and on the next pass those are fetched ahead while the
// current one is still being handled.
inline void WindowSelectionState::chain(ParticipantRegistration& entry) {
    // Erasing an entry resets this pointer, so the write cannot land in one that is gone. Recorded
    // addresses may still go stale, which a prefetch tolerates because it does not fault.
    if (m_previous_entry) {
        m_previous_entry->next_addresses = { &entry, entry.registration.get(), entry.state_cell,
                                             &entry.state_value->snapshot };
    }
    m_previous_entry = &entry;
    // Only the lines the next registration and the participant's look at its snapshot reach:
    // more prefetches at once than the core can track would stall here instead.
    const auto fetch = [](const void* at, size_t offset) {
        __builtin_prefetch(static_cast<const char*>(at) + offset);
    };
    const auto fetch_all = [](const void* at, size_t bytes) {
        for (size_t line = 0; line < bytes; line += 64) {
            __builtin_prefetch(static_cast<const char*>(at) + line, 1);
        }
        // Covers an object that does not start on a line boundary. With 100 bytes starting 40 into
        // a line, the loop touches offsets 40 and 104, the first two lines; the last byte, at 139,
        // lies in a third.
        __builtin_prefetch(static_cast<const char*>(at) + bytes - 1, 1);
    };
    const auto& [next, registration, cell, snapshot] = entry.next_addresses;
    fetch_all(next, sizeof(Participants::value_type));
    fetch_all(registration, sizeof(TextSelectionRegistration));
    fetch(cell, 0);
    fetch(cell, 63);
    // Where the optional keeps whether it holds a snapshot.
    fetch(snapshot, sizeof(TextSelectionSnapshot));
}

// The short path for a participant drawn again with no selection to look after. It refreshes
// geometry, marker and counts in place and skips publishing; on false the caller runs
// mark_rendered and register_participant.
inline bool WindowSelectionState::register_again(ui::EntityId id, ParticipantRegistration& entry,
                                                 const TextSelectionRegistration& registration) {
    // Anything that may have to react to the new geometry takes the full path.
    if (m_dragging || m_touch.active || m_touched_text || !m_shown.empty() || entry.frame == m_frame ||
        !entry.rendered || entry.registration.use_count() != 1) {
        // Nothing has been changed yet, so the caller can start over. A registration shared with
        // someone else, as anchor_registration hands out, also ends here, because writing it in
        // place would alter what its holder reads.
        return false;
    }
    RenderedMark& mark = *entry.rendered;
    // Counted once per frame, however often the participant is marked; finish_frame compares the
    // total with the number of participants.
    if (mark.frame != m_frame) {
        mark.frame = m_frame;
        ++m_marked_in_frame;
    }
    // Only the kept copy names the marker: setting it on the caller's would reach the marker.
    TextSelectionRegistration& kept = *entry.registration;
    assign_registration(kept, registration, false);
    if (!kept.rendered || !(*kept.rendered == mark.weak)) {
        kept.rendered = mark.weak;
    }
    entry.frame = m_frame;
    ++m_registered_in_frame;
    // Hitbox ids restart every frame, so this frame's id mostly names this participant already.
    uint32_t hitbox = registration.hitbox.id;
    if (hitbox != 0 && (hitbox >= m_by_hitbox.size() || m_by_hitbox[hitbox] != id)) {
        index_hitbox(id, hitbox);
    }
    chain(entry);
    return true;
}

// One counter serves every state, so no value is handed out twice and a hint taken from one state
// cannot match an epoch issued to another. Uniqueness is all that matters, hence the relaxed
// order.
uint64_t WindowSelectionState::next_entries_epoch() {
    static std::atomic<uint64_t> next { 1 };
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Stores the registration in full and reacts to what changed. Comparisons with the previous frame
// have to come before the kept copy is overwritten. The returned pointer serves as a hint for as
// long as the entries epoch stays the same.
ParticipantRegistration*
WindowSelectionState::register_participant(ui::EntityId id, const ui::Entity<SelectableTextState>& state,
                                           const TextSelectionRegistration& registration, ui::App& app) {
    // Dead participants are pruned by the next walk over all of them, not here: registration runs
    // for every participant in every frame.
    ParticipantRegistration* earlier = nullptr;
    // mark_rendered, or the caller with a hint, has normally just found this entry, which saves a
    // second hash lookup.
    if (m_marked_entry && m_marked_id == id) {
        earlier = m_marked_entry;
    } else if (auto it = m_participants.find(id); it != m_participants.end()) {
        earlier = &it->second;
    }
    // Used up at once, so the pointer does not linger until a later call for the same id.
    m_marked_entry = nullptr;
    // When the scrollable participant holding the anchor moves or scrolls during a drag, the
    // anchor's place in the window shifts with it, and the flag records that the drag must be
    // resolved again.
    if (m_dragging && registration.scrollable && m_anchor && m_anchor->participant_id() == id && earlier) {
        const TextSelectionRegistration& before = *earlier->registration;
        if (before.bounds != registration.bounds || before.content_offset != registration.content_offset) {
            m_re_resolve = true;
        }
    }
    bool carets_changed = false;
    if (m_touch.active) {
        if (!earlier) {
            carets_changed = true;
        } else {
            const auto& before = earlier->registration->carets;
            // The carets are dereferenced only if both sides have them: a difference in presence
            // already decides the first test. A participant not seen before counts as changed,
            // even without carets.
            carets_changed = before.has_value() != registration.carets.has_value() ||
                             (before && (before->first != registration.carets->first ||
                                         before->second != registration.carets->second));
        }
    }
    uint32_t hitbox = registration.hitbox.id;
    ParticipantRegistration* result = earlier;
    if (!earlier) {
        ParticipantRegistration& entry =
            m_participants
                .emplace(id,
                         ParticipantRegistration { state.downgrade(),
                                                   std::make_shared<TextSelectionRegistration>(registration),
                                                   m_frame,
                                                   std::nullopt,
                                                   &state.read(app),
                                                   state.cell_address(),
                                                   {} })
                .first->second;
        ++m_registered_in_frame;
        result = &entry;
        // A marker made before the first registration moves into the entry.
        if (auto mark = m_new_markers.find(id); mark != m_new_markers.end()) {
            entry.rendered = std::move(mark->second);
            m_new_markers.erase(mark);
            // mark_rendered does not count markers that wait outside an entry, so this one is
            // counted as it moves in.
            if (entry.rendered->frame == m_frame) {
                ++m_marked_in_frame;
            }
        }
    } else {
        ParticipantRegistration& entry = *earlier;
        // Written in place when nobody else holds it. Otherwise a fresh copy is made, and the
        // holder keeps the geometry it was given.
        if (entry.registration.use_count() == 1) {
            assign_registration(*entry.registration, registration);
        } else {
            entry.registration = std::make_shared<TextSelectionRegistration>(registration);
        }
        if (entry.frame != m_frame) {
            entry.frame = m_frame;
            ++m_registered_in_frame;
        }
    }
    index_hitbox(id, hitbox);
    chain(*result);
    // Without a selection and with nobody shown one there is nothing to publish; most frames.
    if (m_touched_text || !m_shown.empty()) {
        // The new geometry may move an end or change who lies between the ends, so the snapshots
        // are worked out again.
        publish_snapshots(app);
    }
    // Comes last, so that whoever reacts finds the new carets already stored.
    if (carets_changed) {
        touch_changed(app);
    }
    return result;
}

// Keeps the frame's counts in step with the map. With three participants of which two registered,
// erasing a registered one without the decrement would leave 2 against 2, and finish_frame would
// overlook the one that did not register.
void WindowSelectionState::erase_participant(Participants::iterator it) {
    if (it->second.frame == m_frame) {
        --m_registered_in_frame;
    }
    if (it->second.rendered && it->second.rendered->frame == m_frame) {
        --m_marked_in_frame;
    }
    // Both pointers may name the entry about to go, and the new epoch makes the hints held by
    // handles miss as well.
    m_marked_entry = nullptr;
    m_previous_entry = nullptr;
    m_entries_epoch = next_entries_epoch();
    m_participants.erase(it);
}

void WindowSelectionState::prune_dead_participants() {
    for (auto it = m_participants.begin(); it != m_participants.end();) {
        // Taken before the erase, which invalidates the current iterator.
        auto next = std::next(it);
        if (it->second.state.is_released()) {
            erase_participant(it);
        }
        it = next;
    }
}

// Puts a weak marker into the registration while the state keeps the strong one. If the
// participant is not marked in a later frame, finish_frame releases the strong one, and the weak
// copy in the registration then shows that the element was not drawn.
void WindowSelectionState::mark_rendered(ui::EntityId participant, TextSelectionRegistration& registration,
                                         ui::App& app, ParticipantRegistration* known) {
    RenderedMark* mark = nullptr;
    if (!known) {
        if (auto it = m_participants.find(participant); it != m_participants.end()) {
            known = &it->second;
            // The registration that normally follows writes over the kept one: start fetching it.
            const char* kept = reinterpret_cast<const char*>(known->registration.get());
            for (size_t line = 0; line < sizeof(TextSelectionRegistration); line += 64) {
                __builtin_prefetch(kept + line, 1);
            }
        }
    }
    if (known) {
        // Left for the register_participant call that normally follows with the same id.
        m_marked_id = participant;
        m_marked_entry = known;
        if (known->rendered) {
            mark = &*known->rendered;
        }
    } else if (auto pending = m_new_markers.find(participant); pending != m_new_markers.end()) {
        // Marked before but not yet registered: the marker waits outside the entries until
        // register_participant moves it in.
        mark = &pending->second;
    }
    if (!mark) {
        ui::Entity<RenderedMarker> marker =
            app.new_entity<RenderedMarker>([](ui::Context<RenderedMarker>&) { return RenderedMarker {}; });
        ui::WeakEntity<RenderedMarker> weak = marker.downgrade();
        RenderedMark made { std::move(marker), std::move(weak), m_frame };
        if (m_marked_entry && m_marked_id == participant) {
            m_marked_entry->rendered = std::move(made);
            mark = &*m_marked_entry->rendered;
            ++m_marked_in_frame;
        } else {
            // No entry exists yet, so the marker is not counted; register_participant does that
            // when it takes the marker over.
            mark = &m_new_markers.insert_or_assign(participant, std::move(made)).first->second;
        }
    } else if (mark->frame != m_frame) {
        mark->frame = m_frame;
        if (m_marked_entry && m_marked_id == participant) {
            ++m_marked_in_frame;
        }
    }
    // Assigned only when it differs, so an unchanged participant leaves the marker's entity alone.
    if (!registration.rendered || !(*registration.rendered == mark->weak)) {
        registration.rendered = mark->weak;
    }
}

// An end is stored relative to its participant, so it follows the text when that moves or scrolls.
// With origin (10, 100), local (5, 40) and content offset (0, -30) it lies at (15, 110). It has no
// position once the participant is released or no longer registered.
std::optional<ui::Point<ui::Pixels>> WindowSelectionState::resolve(const SelectionEndpoint& end) const {
    if (!end.participant) {
        return std::nullopt;
    }
    auto it = m_participants.find(end.participant->entity_id());
    if (it == m_participants.end() || end.participant->is_released()) {
        return std::nullopt;
    }
    const TextSelectionRegistration& r = *it->second.registration;
    return r.bounds.origin + end.local + r.content_offset;
}

// Builds the description shared by all participants. There is none until text was touched and both
// ends resolve, nor while they fall on the same point, as after a plain click. The span is filled
// in per participant by publish_snapshots.
std::optional<TextSelectionSnapshot> WindowSelectionState::snapshot() const {
    if (!m_touched_text || !m_anchor || !m_head) {
        return std::nullopt;
    }
    std::optional<ui::Point<ui::Pixels>> a = resolve(*m_anchor);
    std::optional<ui::Point<ui::Pixels>> h = resolve(*m_head);
    if (!a || !h || *a == *h) {
        return std::nullopt;
    }
    TextSelectionSnapshot s;
    s.anchor_key = m_anchor->content_key;
    s.anchor_participant = m_anchor->participant_id();
    s.anchor_local = m_anchor->local;
    s.head_key = m_head->content_key;
    s.head_participant = m_head->participant_id();
    s.head_local = m_head->local;
    s.positions = std::pair { *a, *h };
    s.dragging = m_dragging;
    s.span = 0;
    return s;
}

// Gives every participant the selection reaches its snapshot and takes it from those no longer
// reached. An event goes out only where the value differs from the one held.
void WindowSelectionState::publish_snapshots(ui::App& app) {
    std::optional<TextSelectionSnapshot> base = snapshot();
    // Nothing to hand out and nobody to take anything back from.
    if (!base && m_shown.empty()) {
        return;
    }
    bool ends_named = m_anchor && m_head && m_anchor->participant && m_head->participant;
    const ParticipantRegistration* anchor_entry = nullptr;
    const ParticipantRegistration* head_entry = nullptr;
    if (ends_named) {
        auto a = m_participants.find(m_anchor->participant_id());
        auto h = m_participants.find(m_head->participant_id());
        anchor_entry = a == m_participants.end() ? nullptr : &a->second;
        head_entry = h == m_participants.end() ? nullptr : &h->second;
    }
    std::optional<ui::EntityId> same;
    if (ends_named && m_anchor->participant_id() == m_head->participant_id()) {
        same = m_anchor->participant_id();
    }
    auto value_for = [&](ui::EntityId id, const ParticipantRegistration& entry) {
        std::optional<TextSelectionSnapshot> value;
        // Without a base or either end's entry the answer is empty for everybody, which is how a
        // vanished selection is withdrawn from those in m_shown.
        if (entry.registration->scope != m_active_scope || !anchor_entry || !head_entry || !base) {
            return value;
        }
        uint64_t a = anchor_entry->registration->order;
        uint64_t h = head_entry->registration->order;
        uint64_t o = entry.registration->order;
        bool is_anchor = id == m_anchor->participant_id();
        bool is_head = id == m_head->participant_id();
        // Orders between the ends count inclusively: with ends at 2 and 5, orders 2 to 5 are in
        // and 6 is out. The two ends are in regardless.
        bool in = (std::min(a, h) <= o && o <= std::max(a, h)) || is_anchor || is_head;
        // With both ends in one participant, others that share its order must not receive a
        // snapshot.
        if (!in || (same && id != *same)) {
            return value;
        }
        value = base;
        if (same) {
            // The span tells a participant its role: 0 holds both ends, 2 is the end with the
            // lower order, 1 the one with the higher, 3 lies between. With anchor 2 and head 5 the
            // anchor gets 2 and the head 1; dragged the other way, anchor 5 and head 2, they get 1
            // and 2.
            value->span = 0;
        } else if (is_anchor) {
            value->span = a >= h ? 1 : 2;
        } else if (is_head) {
            value->span = a >= h ? 2 : 1;
        } else {
            value->span = 3;
        }
        return value;
    };
    auto deliver = [&](ui::EntityId id, const ParticipantRegistration& entry,
                       std::unordered_set<ui::EntityId>& shown) {
        std::optional<ui::Entity<SelectableTextState>> state = entry.state.upgrade();
        if (!state) {
            return;
        }
        std::optional<TextSelectionSnapshot> value = value_for(id, entry);
        // Recorded before the comparison below, so that a participant whose value stays the same
        // remains in the set.
        if (value) {
            shown.insert(id);
        }
        if (state->read(app).snapshot == value) {
            return;
        }
        state->update(app, [&](SelectableTextState& s, ui::Context<SelectableTextState>& cx) {
            s.snapshot = value;
            // The cached text belongs to the previous snapshot.
            s.cached_copy_text.reset();
            cx.emit(TextSelectionEvent { TextSelectionEvent::Kind::Changed, value, std::nullopt });
        });
    };
    std::unordered_set<ui::EntityId> shown;
    // Participants outside `m_shown` hold no snapshot: when at most one participant can get one
    // (no selection, or both ends in one), only it and those shown before need to hear of it.
    if (!base || same) {
        // Copied out of m_shown, where the shared participant is often present already. The check
        // for `shown` below then keeps it from being delivered twice.
        std::vector<ui::EntityId> candidates(m_shown.begin(), m_shown.end());
        if (base && same) {
            candidates.push_back(*same);
        }
        for (ui::EntityId id : candidates) {
            if (auto it = m_participants.find(id); it != m_participants.end() && !shown.contains(id)) {
                deliver(id, it->second, shown);
            }
        }
    } else {
        // Both ends resolved to reach this branch, so their participants are alive, and pruning
        // cannot remove the entries that anchor_entry and head_entry point to.
        prune_dead_participants();
        for (const auto& [id, entry] : m_participants) {
            deliver(id, entry, shown);
        }
    }
    // Replaced as a whole at the end: participants that received an empty value drop out here.
    m_shown = std::move(shown);
}

// Resets the participant's own selection along with the shared one, and emits Cleared before the
// general Changed. Listeners can thus tell a cleared selection from one that merely moved away,
// for which publish_snapshots sends Changed alone.
void WindowSelectionState::clear_participant(const ui::Entity<SelectableTextState>& state, ui::App& app) {
    state.update(app, [](SelectableTextState& s, ui::Context<SelectableTextState>& cx) {
        s.snapshot.reset();
        s.cached_copy_text.reset();
        s.local_selection = false;
        cx.emit(TextSelectionEvent { TextSelectionEvent::Kind::Cleared, std::nullopt, std::nullopt });
        cx.emit(TextSelectionEvent { TextSelectionEvent::Kind::Changed, std::nullopt, std::nullopt });
    });
}

// Closes the frame: drops participants whose elements are gone, clears their selection, publishes,
// and moves on to the next frame number. The handlers are returned for the caller to dispatch.
ClearHandlers WindowSelectionState::finish_frame(ui::App& app) {
    m_frame_step_scheduled = false;
    m_marked_entry = nullptr;
    m_previous_entry = nullptr;
    // The markers of participants whose elements did not render in this frame are released.
    std::erase_if(m_new_markers, [this](const auto& entry) { return entry.second.frame != m_frame; });
    std::vector<std::pair<ui::EntityId, ui::WeakEntity<SelectableTextState>>> dropped;
    // If both counts equal the number of participants, each one was marked and registered in this
    // frame, and the two walks can be skipped.
    if (m_marked_in_frame != m_participants.size() || m_registered_in_frame != m_participants.size()) {
        for (auto& [id, entry] : m_participants) {
            // Has to finish before the next loop, which tests whether the markers named by the
            // registrations have been released.
            if (entry.rendered && entry.rendered->frame != m_frame) {
                entry.rendered.reset();
            }
        }
        for (const auto& [id, entry] : m_participants) {
            const auto& rendered = entry.registration->rendered;
            // A participant goes if it did not register in this frame and has no live marker. One
            // that was marked but did not register again is kept; one registered without a marker
            // goes after its first frame without registration.
            if (entry.frame != m_frame && (!rendered || rendered->is_released())) {
                dropped.emplace_back(id, entry.state);
            }
        }
    }
    // Zeroed before the erasures below, which therefore bypass erase_participant and its
    // decrements.
    m_registered_in_frame = 0;
    m_marked_in_frame = 0;
    ClearHandlers handlers;
    for (const auto& [id, weak] : dropped) {
        m_participants.erase(id);
        m_marked_entry = nullptr;
        m_previous_entry = nullptr;
        m_entries_epoch = next_entries_epoch();
        // The entry is erased first and the participant told afterwards, so the list holds weak
        // handles and one already released is passed over.
        if (std::optional<ui::Entity<SelectableTextState>> state = weak.upgrade()) {
            clear_participant(*state, app);
            if (auto handler = state->read(app).clear_handler) {
                handlers.push_back(std::move(handler));
            }
        }
    }
    publish_snapshots(app);
    // Makes every stored frame number old at once, so no walk is needed to reset the entries for
    // the next frame.
    ++m_frame;
    return handlers;
}

// Works in three steps: copy the resolvers out under an update, run them with the state free, then
// write the keys back. A resolver receives the app and may itself reach this state, so it must not
// run inside an update of it.
void WindowSelectionState::resolve_content_keys(const ui::Entity<WindowSelectionState>& state, ui::App& app) {
    struct Pending {
        bool anchor;
        std::shared_ptr<const TextSelectionContentKeyResolver> resolver;
        ui::Point<ui::Pixels> point;
    };
    std::vector<Pending> pending;
    state.update(app, [&](WindowSelectionState& s, Cx&) {
        if (s.m_anchor && s.m_anchor->content_key_resolver) {
            pending.push_back({ true, s.m_anchor->content_key_resolver, s.m_anchor->resolver_point });
        }
        if (s.m_head && s.m_head->content_key_resolver) {
            pending.push_back({ false, s.m_head->content_key_resolver, s.m_head->resolver_point });
        }
    });
    if (pending.empty()) {
        return;
    }
    std::vector<std::pair<bool, TextSelectionContentKey>> keys;
    for (const Pending& p : pending) {
        // An empty resolver is skipped, and one that returns no key stays with its end, to be
        // asked again on the next call.
        if (*p.resolver) {
            if (std::optional<TextSelectionContentKey> key = (*p.resolver)(p.point, app)) {
                keys.emplace_back(p.anchor, *key);
            }
        }
    }
    state.update(app, [&](WindowSelectionState& s, Cx& cx) {
        for (const auto& [anchor, key] : keys) {
            std::optional<SelectionEndpoint>& end = anchor ? s.m_anchor : s.m_head;
            // A resolver may have cleared the selection in the meantime, so the end can be gone by
            // now.
            if (end) {
                end->content_key = key;
                end->content_key_resolver.reset();
            }
        }
        s.publish_snapshots(cx);
    });
}

// Hands out the registration as shared data. While the caller holds it, later registrations
// replace the kept copy instead of writing into it, so these values stay those of the moment of
// the call.
std::optional<
    std::pair<ui::WeakEntity<SelectableTextState>, std::shared_ptr<const TextSelectionRegistration>>>
WindowSelectionState::anchor_registration() const {
    if (!m_anchor || !m_anchor->on_participant || !m_anchor->participant_alive()) {
        return std::nullopt;
    }
    auto it = m_participants.find(m_anchor->participant_id());
    if (it == m_participants.end()) {
        return std::nullopt;
    }
    return std::pair { *m_anchor->participant, it->second.registration };
}

// Ends the selection and any touch mode, and clears every live participant, including those that
// were shown nothing. m_touched_text is left to the caller; clear_state resets it first.
ClearHandlers WindowSelectionState::drop_selection(ui::App& app) {
    stop_anchor_auto_scroll(app);
    m_anchor.reset();
    m_head.reset();
    m_saved_extend_anchor.reset();
    m_dragging = false;
    // Read before the reset below, which would hide whether there is a change to announce.
    bool touch_was_active = m_touch.active;
    m_touch.set_active(false);
    m_touch.visible = false;
    m_touch.edge_drag.reset();
    m_touch.cached_carets.reset();
    if (touch_was_active) {
        // Must precede clear_participant: touch_changed picks the participants that still have a
        // selection, and afterwards it would find none of them.
        touch_changed(app);
    }
    prune_dead_participants();
    ClearHandlers handlers;
    for (const auto& [id, entry] : m_participants) {
        if (std::optional<ui::Entity<SelectableTextState>> state = entry.state.upgrade()) {
            clear_participant(*state, app);
            if (auto handler = state->read(app).clear_handler) {
                handlers.push_back(std::move(handler));
            }
        }
    }
    return handlers;
}

ClearHandlers WindowSelectionState::clear_state(ui::App& app) {
    m_touched_text = false;
    return drop_selection(app);
}

// Finishes a drag but keeps its selection. The saved extend anchor is dropped even if no drag was
// under way.
void WindowSelectionState::end(ui::App& app) {
    m_saved_extend_anchor.reset();
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    // A drag that never met text leaves no ends behind for a later step to build on.
    if (!m_touched_text) {
        m_anchor.reset();
        m_head.reset();
    }
    stop_anchor_auto_scroll(app);
    // The snapshots carry the dragging flag, so the participants shown one have to receive it
    // again with the flag off.
    publish_snapshots(app);
}

// --- Participant side ---

void SelectableTextState::focus(std::shared_ptr<const TextSelectionFocusHandler> handler, ui::Window& window,
                                ui::App& app) {
    // Both a missing pointer and an empty function mean there is nothing to call.
    if (!handler || !*handler) {
        return;
    }
    // Keeps the window's handle rather than a reference, because the window may be closed before
    // the deferred call runs; the update then fails and its result is ignored.
    app.defer([handler = std::move(handler), window = window.handle()](ui::App& app) {
        (void)window.update(app, [&](ui::Window& w, ui::App& app) { (*handler)(w, app); });
    });
}

TextSelectionHandle TextSelectionHandle::make(ui::App& app) {
    return TextSelectionHandle(app.new_entity<SelectableTextState>(
        [](ui::Context<SelectableTextState>&) { return SelectableTextState {}; }));
}

// Takes the registration by value and returns it with the marker filled in, or unchanged if the
// window has no state yet.
TextSelectionRegistration
TextSelectionRegistration::with_rendered_element(TextSelectionRegistration registration,
                                                 ui::EntityId participant, ui::ElementContext& cx) {
    std::optional<ui::Entity<WindowSelectionState>> state =
        WindowSelectionState::existing(cx.window().handle().window_id(), cx.app());
    if (state) {
        state->update(cx.app(), [&](WindowSelectionState& s, ui::Context<WindowSelectionState>& wcx) {
            s.mark_rendered(participant, registration, wcx);
        });
    }
    return registration;
}

// The null mark means no marker is made, so such a participant must register in every frame to be
// kept, unless its registration already carries a live marker.
void TextSelectionHandle::register_with_window(const TextSelectionRegistration& registration,
                                               ui::Window& window, ui::App& app) const {
    register_with(nullptr, registration, window, app);
}

// The same object is passed twice: as the place for the marker and as the registration to read, so
// the copy stored afterwards includes the marker.
void TextSelectionHandle::register_rendered_with_window(TextSelectionRegistration& registration,
                                                        ui::ElementContext& cx) const {
    register_with(&registration, registration, cx.window(), cx.app());
}

// Tries the short path with the entry remembered from the last time, then falls back to marking
// and registering. Without a state for the window it does nothing.
void TextSelectionHandle::register_with(TextSelectionRegistration* mark,
                                        const TextSelectionRegistration& registration, ui::Window& window,
                                        ui::App& app) const {
    ui::WindowId id = window.handle().window_id();
    std::optional<ui::Entity<WindowSelectionState>> state = WindowSelectionState::existing(id, app);
    if (!state) {
        return;
    }
    std::optional<TextSelectionScopeId> scope;
    // The scope is looked up only while one is open; otherwise the registration's own scope
    // stands.
    if (any_text_selection_scope_open()) {
        scope = current_text_selection_scope(id, app);
    }
    state->update(app, [&](WindowSelectionState& s, ui::Context<WindowSelectionState>& cx) {
        ParticipantRegistration* known = nullptr;
        // The pointer may be used only if it came from this state and no entry has been erased
        // since, which the epoch shows. Comparing addresses alone would not reveal an erased
        // entry.
        if (m_hint.state == &s && m_hint.epoch == s.entries_epoch()) {
            known = static_cast<ParticipantRegistration*>(m_hint.entry);
        }
        // Most frames: a participant drawn again with no selection around.
        if (known && mark && !scope && s.register_again(m_id, *known, *mark)) {
            return;
        }
        // Marking comes before registering, so that the stored copy carries this frame's marker.
        // It also leaves the entry for register_participant to pick up.
        if (mark) {
            s.mark_rendered(m_id, *mark, cx, known);
        } else if (known) {
            // Without a marker to set, the known entry is passed on directly for the same
            // shortcut.
            s.m_marked_id = m_id;
            s.m_marked_entry = known;
        }
        ParticipantRegistration* entry = nullptr;
        // The open scope wins over the registration's own. It is set on a copy, which leaves the
        // caller's object as it was.
        if (scope && *scope != registration.scope) {
            TextSelectionRegistration scoped = registration;
            scoped.scope = *scope;
            entry = s.register_participant(m_id, m_state, scoped, cx);
        } else {
            entry = s.register_participant(m_id, m_state, registration, cx);
        }
        // The epoch is read again because registering can publish and prune, which changes it; a
        // value taken earlier would make the next frame's hint miss.
        m_hint = { &s, s.entries_epoch(), entry, entry ? entry->registration.get() : nullptr };
    });
}

// Each setter replaces its handler with a new shared, constant one. Code that already holds the
// earlier handler, such as a deferred call, can still finish with it.
void TextSelectionHandle::copy_with(TextSelectionCopyHandler handler, ui::App& app) const {
    m_state.update(app, [&](SelectableTextState& s, auto&) {
        s.copy_handler = std::make_shared<const TextSelectionCopyHandler>(std::move(handler));
    });
}

void TextSelectionHandle::clear_with(TextSelectionClearHandler handler, ui::App& app) const {
    m_state.update(app, [&](SelectableTextState& s, auto&) {
        // drop_selection and finish_frame collect this pointer when they clear the participant.
        s.clear_handler = std::make_shared<const TextSelectionClearHandler>(std::move(handler));
    });
}

void TextSelectionHandle::focus_with(TextSelectionFocusHandler handler, ui::App& app) const {
    m_state.update(app, [&](SelectableTextState& s, auto&) {
        s.focus_handler = std::make_shared<const TextSelectionFocusHandler>(std::move(handler));
    });
}

// An end that still holds an earlier resolver keeps it until resolve_content_keys gets a key from
// it.
void TextSelectionHandle::resolve_content_key_with(TextSelectionContentKeyResolver resolver,
                                                   ui::App& app) const {
    m_state.update(app, [&](SelectableTextState& s, auto&) {
        s.content_key_resolver = std::make_shared<const TextSelectionContentKeyResolver>(std::move(resolver));
    });
}

// Emits no event; clear_participant sets the flag back to false.
void TextSelectionHandle::set_local_selection(bool selected, ui::App& app) const {
    m_state.update(app, [&](SelectableTextState& s, auto&) { s.local_selection = selected; });
}

namespace {
// Giving std::equal both end iterators makes lists of different length unequal, so neither is read
// past its end.
bool same_hit_test_runs(std::span<const TextSelectionRun> a, std::span<const TextSelectionRun> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.text == y.text && x.layout == y.layout && x.order == y.order && x.bounds == y.bounds;
    });
}
} // namespace

void TextSelectionHandle::set_hit_test_runs(std::span<const TextSelectionRun> runs, ui::App& app) const {
    // Set every frame, mostly to what it already holds.
    if (same_hit_test_runs(m_state.read(app).hit_test_runs, runs)) {
        return;
    }
    // The runs are copied, so the caller's span need not outlive the call.
    m_state.update(app,
                   [&](SelectableTextState& s, auto&) { s.hit_test_runs.assign(runs.begin(), runs.end()); });
}

// Passes just the event and the app on to the callback, dropping the entity it came from.
ui::Subscription
TextSelectionHandle::subscribe(ui::App& app,
                               std::function<void(const TextSelectionEvent&, ui::App&)> callback) const {
    return app.subscribe<TextSelectionEvent>(
        m_state, [callback = std::move(callback)](const ui::Entity<SelectableTextState>&,
                                                  const TextSelectionEvent& event,
                                                  ui::App& app) { callback(event, app); });
}

} // namespace velloc

/*
 * Turns the pointer, touch and wheel events of a window into changes of its shared
 * WindowSelectionState. Prepaint fetches or creates the state and holds it for paint, which queues
 * the after-paint step and registers listeners that carry weak handles. A listener upgrades its
 * handle, changes the state inside an update, and in most cases resolves content keys once that
 * update has returned. A press is split over the dispatch phases: capture clears the old
 * selection, and bubble starts the new one unless something in between suppressed it.
 */
#include "velloc/text_selection/layer.h"

#include <memory>

#include "base/error.h"
#include "ui/app.h"
#include "ui/elements/element_context.h"
#include "velloc/global_state.h"
#include "velloc/text_selection/window_selection_state.h"

namespace velloc {

namespace {

using StateHandle = ui::Entity<WindowSelectionState>;
using WeakState = ui::WeakEntity<WindowSelectionState>;
using Cx = WindowSelectionState::Cx;

} // namespace

// The layer's listeners, friends of the window state.
struct TextSelectionLayerListeners {
    // During a handle drag the pointer is displaced from the selection's end by the drag's offset,
    // so positions read from the window need it added: a pointer at (100, 50) with offset (0, -12)
    // stands for (100, 38). Without a handle drag the point is returned unchanged.
    static ui::Point<ui::Pixels> with_edge_offset(const WindowSelectionState& s, ui::Point<ui::Pixels> p) {
        if (const std::optional<EdgeDrag>& drag = s.touch().edge_drag) {
            return p + drag->offset;
        }
        return p;
    }

    // The after-paint step of one frame: participants that stopped painting leave, and a head over
    // content that moved under a drag is found again.
    static void after_paint(const WeakState& weak, ui::WindowHandle window, ui::App& app) {
        (void)window.update(app, [&](ui::Window& w, ui::App& app) {
            // The step was queued with a weak handle, so the state may be gone by the time it
            // runs.
            std::optional<StateHandle> state = weak.upgrade();
            if (!state) {
                return;
            }
            // Runs before the head is searched again, so that the search below works on the
            // participants left after this frame.
            dispatch_clear_handlers_later(
                state->update(app, [](WindowSelectionState& s, Cx& cx) { return s.finish_frame(cx); }), app);
            bool moved = state->update(app, [&](WindowSelectionState& s, Cx& cx) {
                // The exchange is evaluated just when a drag is running. The assignment after it
                // clears the flag in the other case, so a wheel event from a drag that has since
                // ended cannot trigger a search in a later one.
                bool run = s.is_dragging() && std::exchange(s.m_re_resolve, false);
                s.m_re_resolve = false;
                if (run) {
                    s.update_in_window(w, with_edge_offset(s, w.mouse_position()), cx);
                }
                return run;
            });
            // Key resolvers are given the App, so they are called after the state's update has
            // returned, and just when the head was searched again.
            if (moved) {
                WindowSelectionState::resolve_content_keys(*state, app);
            }
        });
    }

    // Ends a handle drag: the handles and menu show again when something stays selected.
    static void end_edge_drag(WindowSelectionState& s, Cx& cx) {
        // The handle drag is dropped before the selection ends, and the snapshot is read after
        // that, so visibility follows the final selection. With nothing selected both touch flags
        // become false.
        s.m_touch.edge_drag.reset();
        s.end(cx);
        bool shown = s.snapshot().has_value();
        s.m_touch.set_active(shown);
        s.m_touch.visible = shown;
        s.touch_changed(cx);
    }

    // Called in both phases of a press. Capture prepares the state for the new press; bubble
    // begins a selection for one click and selects at the point for two or more.
    static void on_press(const WeakState& weak, const ui::MouseDownEvent& event, ui::DispatchPhase phase,
                         ui::Window& window, ui::App& app) {
        std::optional<StateHandle> state = weak.upgrade();
        if (event.button != ui::MouseButton::Left || !state) {
            return;
        }
        // A press on a touch handle belongs to that handle. Returning in both phases keeps the
        // selection that the handle is about to adjust.
        if (state->read(app).touch().covers(event.position)) {
            return;
        }
        if (phase == ui::DispatchPhase::Capture) {
            // Reset before the press reaches the elements, so that a true value found in the
            // bubble phase was set during this press and is not left from an earlier one.
            GlobalState::init(app).suppress_text_selection = false;
            // Shift extends on a single click; shift with a double click gives false and prepares
            // for a fresh selection.
            bool extend = event.click_count == 1 && event.modifiers.shift;
            ClearHandlers handlers =
                state->update(app, [&](WindowSelectionState& s, Cx& cx) -> ClearHandlers {
                    // The first capture pass sets the flag and prepares; another pass before the
                    // release finds it set and returns no handlers. The mouse-up listener resets
                    // it for the next press.
                    if (std::exchange(s.m_press_prepared, true)) {
                        return {};
                    }
                    return s.prepare_for_mouse_down(extend, cx);
                });
            // Clear handlers receive the App and may reach this state, so they run after the
            // update that collected them.
            dispatch_clear_handlers(handlers, app);
            return;
        }
        bool suppressed = GlobalState::init(app).suppress_text_selection;
        if (event.click_count <= 0) {
            return;
        }
        if (event.click_count == 1) {
            state->update(app, [&](WindowSelectionState& s, Cx& cx) {
                if (suppressed) {
                    // A suppressed click starts no selection, and dropping the saved anchor keeps
                    // it from serving as the start of a later one.
                    s.m_saved_extend_anchor.reset();
                    return;
                }
                s.begin_impl(event.position, event.modifiers.shift, window, cx);
            });
            if (!suppressed) {
                WindowSelectionState::resolve_content_keys(*state, app);
            }
            return;
        }
        if (suppressed) {
            return;
        }
        // Asked before the update because it needs the App. It decides whether a multi-click also
        // shows the touch handles; with a mouse press the touch fields stay as they are.
        bool touch = GlobalState::is_touch_press(app);
        state->update(app, [&](WindowSelectionState& s, Cx& cx) {
            s.select_at(event.click_count, window, event.position, cx);
            if (touch) {
                bool shown = s.snapshot().has_value();
                s.m_touch.set_active(shown);
                s.m_touch.visible = shown;
                s.m_touch.edge_drag.reset();
                s.touch_changed(cx);
            }
        });
        WindowSelectionState::resolve_content_keys(*state, app);
    }

    // The first phase selects as a double click would and claims the gesture, the changed phase
    // moves the head with the finger, and the remaining phases end the drag and show the handles.
    static void on_long_press(const WeakState& weak, const ui::LongPressEvent& event, ui::Window& window,
                              ui::App& app) {
        std::optional<StateHandle> state = weak.upgrade();
        if (!state) {
            return;
        }
        if (event.phase == ui::LongPressPhase::Began) {
            if (window.is_touch_taken() || state->read(app).touch().covers(event.position)) {
                return;
            }
            // Tested before anything is cleared, so a long press beside the text leaves the
            // current selection alone.
            bool on_text = state->update(app, [&](WindowSelectionState& s, Cx& cx) {
                return s.endpoint(event.position, &window, cx).inside_text;
            });
            if (!on_text) {
                return;
            }
            GlobalState::init(app).suppress_text_selection = false;
            dispatch_clear_handlers(
                state->update(
                    app, [](WindowSelectionState& s, Cx& cx) { return s.prepare_for_mouse_down(false, cx); }),
                app);
            // An anchor after the call means something was selected. Otherwise the gesture is not
            // claimed, the event travels on, and the later phases fail the owner check below.
            bool selected = state->update(app, [&](WindowSelectionState& s, Cx& cx) {
                s.select_at(2, window, event.position, cx);
                return s.anchor().has_value();
            });
            if (selected) {
                window.set_gesture_owner(state->entity_id());
                window.mark_touch_taken();
                app.stop_propagation();
                WindowSelectionState::resolve_content_keys(*state, app);
            }
            return;
        }
        // Phases of a gesture that this state did not claim are left to others.
        if (window.gesture_owner() != state->entity_id()) {
            return;
        }
        state->update(app, [&](WindowSelectionState& s, Cx& cx) {
            if (event.phase == ui::LongPressPhase::Changed) {
                // This path does not pass through begin_impl, so the drag is marked here before
                // the head is moved.
                s.m_dragging = true;
                s.update_in_window(window, event.position, cx);
                return;
            }
            s.end(cx);
            bool shown = s.snapshot().has_value();
            s.m_touch.set_active(shown);
            s.m_touch.visible = shown;
            s.m_touch.edge_drag.reset();
            s.touch_changed(cx);
        });
        window.mark_touch_taken();
        app.stop_propagation();
        WindowSelectionState::resolve_content_keys(*state, app);
    }

    static void on_touch_drag(const WeakState& weak, const ui::TouchDragEvent& event, ui::Window& window,
                              ui::App& app) {
        std::optional<StateHandle> state = weak.upgrade();
        // The start of a touch moves nothing, and without a handle drag the event must stay
        // available to other listeners, so both leave before propagation is stopped.
        if (!state || event.phase == ui::TouchPhase::Started || !state->read(app).touch().edge_drag) {
            return;
        }
        app.stop_propagation();
        state->update(app, [&](WindowSelectionState& s, Cx& cx) {
            // Started was excluded above, so the other branch covers the remaining phases and a
            // handle drag does not outlive its touch.
            if (event.phase == ui::TouchPhase::Moved) {
                s.update_edge_drag(window, event.position, cx);
            } else {
                end_edge_drag(s, cx);
            }
        });
        WindowSelectionState::resolve_content_keys(*state, app);
    }

    // Capture sees the wheel even if a scroll container consumes it, so it just sets flags; bubble
    // moves the head at once when the event got through.
    static void on_wheel(const WeakState& weak, const ui::ScrollWheelEvent& event, ui::DispatchPhase phase,
                         ui::Window& window, ui::App& app) {
        std::optional<StateHandle> state = weak.upgrade();
        if (!state) {
            return;
        }
        if (phase == ui::DispatchPhase::Capture) {
            // A scroll container that takes the wheel stops it before the bubble phase reaches
            // the layer, and moved content is only known after the next frame: the head is found
            // again then.
            if (state->read(app).is_dragging()) {
                state->update(app, [](WindowSelectionState& s, Cx&) { s.m_re_resolve = true; });
            }
            const TouchSelection& touch = state->read(app).touch();
            if (!touch.active || touch.edge_drag) {
                return;
            }
            // Handles hide while a scroll is under way and return when its touch ends. For
            // Started, Moved, Ended the wanted values are false, false, true, so visible handles
            // notify twice: on the first event and on the last.
            bool show = event.touch_phase == ui::TouchPhase::Ended;
            if (touch.visible != show) {
                state->update(app, [&](WindowSelectionState& s, Cx& cx) {
                    s.m_touch.visible = show;
                    s.touch_changed(cx);
                });
            }
            return;
        }
        state->update(app, [&](WindowSelectionState& s, Cx& cx) {
            // The wheel moves content under a resting pointer, so the window's pointer position is
            // used, with the handle offset if there is one.
            s.update_in_window(window, with_edge_offset(s, window.mouse_position()), cx);
        });
        WindowSelectionState::resolve_content_keys(*state, app);
    }
};

// Carries the strong handle from prepaint to paint.
struct TextSelectionLayer::Prepainted {
    StateHandle state;
};

ui::LayoutId TextSelectionLayer::request_layout(ui::ElementContext& cx) {
    ui::LayoutStyle style;
    // Out of the flow, so the root's content lays out as if the layer were not there.
    style.position = ui::Position::Absolute;
    return cx.request_layout(style);
}

void TextSelectionLayer::prepaint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
    GlobalState::init(cx.app()).next_text_view_order = 1;
    // The state is kept between frames under the element's id, so without one it could not be
    // found again.
    if (cx.global_id().empty()) {
        base::fatal("TextSelection has a stable element id");
    }
    ui::WindowId window = cx.window().handle().window_id();
    // The first frame acquires a state for the window; later frames get the kept handle back. The
    // pair holds the same handle twice, as the result and as the value to keep.
    StateHandle state = cx.with_element_state<StateHandle>([&](std::optional<StateHandle> kept) {
        StateHandle s = kept ? *kept : WindowSelectionState::acquire(window, cx.app());
        return std::pair { s, s };
    });
    WindowSelectionState::record(window, state, cx.app());
    state.update(cx.app(), [](WindowSelectionState& s, Cx&) {
        // The areas of the last frame stay readable as the previous ones while this frame collects
        // its own. The clear is needed because a move need not leave its source empty.
        s.m_touch.previous_hit_areas = std::move(s.m_touch.hit_areas);
        s.m_touch.hit_areas.clear();
    });
    m_prepainted = std::make_shared<Prepainted>(Prepainted { std::move(state) });
}

void TextSelectionLayer::paint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
    if (!m_prepainted) {
        return;
    }
    const StateHandle& state = m_prepainted->state;
    // Listeners and the deferred step hold weak handles, so they do not prolong the state's life.
    WeakState weak = state.downgrade();
    ui::WindowHandle window = cx.window().handle();
    // The exchange yields the old flag: false on the first paint, which schedules the step, and
    // true on a repaint before the flag is reset, which does not queue a second one.
    bool schedule = state.update(cx.app(), [](WindowSelectionState& s, Cx&) {
        return !std::exchange(s.m_frame_step_scheduled, true);
    });
    // Deferred because this layer paints ahead of the participants, whose registrations the step
    // depends on.
    if (schedule) {
        cx.app().defer(
            [weak, window](ui::App& app) { TextSelectionLayerListeners::after_paint(weak, window, app); });
    }

    // 1: presses, both phases.
    cx.on_mouse_event<ui::MouseDownEvent>(
        [weak](const ui::MouseDownEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& app) {
            TextSelectionLayerListeners::on_press(weak, e, phase, w, app);
        });
    // 2: a touch drag that begins records the touch.
    cx.on_mouse_event<ui::TouchDragEvent>(
        [](const ui::TouchDragEvent& e, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
            // Noted in capture, so the record exists before bubble listeners handle the same
            // event.
            if (phase == ui::DispatchPhase::Capture && e.phase == ui::TouchPhase::Started) {
                GlobalState::note_touch(app);
            }
        });
    // 3: long presses.
    cx.on_mouse_event<ui::LongPressEvent>(
        [weak](const ui::LongPressEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& app) {
            if (phase == ui::DispatchPhase::Bubble) {
                TextSelectionLayerListeners::on_long_press(weak, e, w, app);
            }
        });
    // 4: a handle dragged by touch.
    cx.on_mouse_event<ui::TouchDragEvent>(
        [weak](const ui::TouchDragEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& app) {
            if (phase == ui::DispatchPhase::Bubble) {
                TextSelectionLayerListeners::on_touch_drag(weak, e, w, app);
            }
        });
    // 5: a handle dragged with the mouse.
    cx.on_mouse_event<ui::MouseMoveEvent>(
        [weak](const ui::MouseMoveEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& app) {
            std::optional<StateHandle> s = weak.upgrade();
            if (phase != ui::DispatchPhase::Bubble || e.pressed_button != ui::MouseButton::Left || !s ||
                !s->read(app).touch().edge_drag) {
                return;
            }
            // Takes the event's raw position, whereas the wheel and after-paint paths add the
            // offset themselves before calling update_in_window.
            s->update(app, [&](WindowSelectionState& st, Cx& cx) { st.update_edge_drag(w, e.position, cx); });
            WindowSelectionState::resolve_content_keys(*s, app);
        });
    // 6: the end of a handle drag.
    cx.on_mouse_event<ui::MouseUpEvent>(
        [weak](const ui::MouseUpEvent& e, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
            std::optional<StateHandle> s = weak.upgrade();
            if (phase != ui::DispatchPhase::Bubble || e.button != ui::MouseButton::Left || !s ||
                !s->read(app).touch().edge_drag) {
                return;
            }
            s->update(app, [](WindowSelectionState& st, Cx& cx) {
                TextSelectionLayerListeners::end_edge_drag(st, cx);
            });
        });
    // 7: drags.
    cx.on_mouse_event<ui::MouseMoveEvent>(
        [weak](const ui::MouseMoveEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& app) {
            std::optional<StateHandle> s = weak.upgrade();
            if (phase != ui::DispatchPhase::Bubble || !s) {
                return;
            }
            bool moved = s->update(app, [&](WindowSelectionState& st, Cx& cx) {
                // A handle drag is served by the fifth listener. Skipping it here keeps one move
                // from being applied twice, the second time without the offset.
                if (st.touch().edge_drag || !st.is_dragging()) {
                    return false;
                }
                st.update_in_window(w, e.position, cx);
                return true;
            });
            if (moved) {
                WindowSelectionState::resolve_content_keys(*s, app);
            }
        });
    // 8: any release ends a drag.
    cx.on_mouse_event<ui::MouseUpEvent>(
        [weak](const ui::MouseUpEvent&, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
            std::optional<StateHandle> s = weak.upgrade();
            if (phase != ui::DispatchPhase::Bubble || !s) {
                return;
            }
            s->update(app, [](WindowSelectionState& st, Cx& cx) {
                // Reset on the release of whichever button, even if no drag was running, so that
                // the next press prepares the state again.
                st.m_press_prepared = false;
                st.end(cx);
            });
        });
    // 9: wheel events.
    cx.on_mouse_event<ui::ScrollWheelEvent>(
        [weak](const ui::ScrollWheelEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& app) {
            TextSelectionLayerListeners::on_wheel(weak, e, phase, w, app);
        });
}

} // namespace velloc

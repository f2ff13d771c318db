#pragma once

// Time-driven motion. `Transition` is a timed run (delay, duration, easing) and `Spring` a
// damped spring's tuning. The per-element animators `motion::transition_with_status` and
// `motion::spring` are called once per frame while an element renders; they keep their state
// in the window's keyed element state under (element id, name) and ask for another frame
// only while the value moves. With the app's reduce-motion flag set every value jumps to its
// target. `PlotMotion` and `PlotTheme` are the chart motion the theme carries.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "ui/elements/element_id.h"
#include "ui/task.h"
#include "velloc/motion/easing.h"
#include "velloc/motion/timing.h"

namespace ui {
class App;
class Window;
} // namespace ui

namespace velloc {

enum class TransitionStatus : uint8_t { Idle, NotStarted, Running, Finished };

struct Transition {
    Nanos delay { 0 };
    Nanos duration { 0 };
    Easing easing { Easing::custom(ease_out_cubic) };

    // Zero delay, ease-out cubic.
    static Transition make(Nanos duration) { return Transition { Nanos(0), duration }; }
    Transition with_easing(Easing value) && {
        easing = std::move(value);
        return std::move(*this);
    }
    float sample(float progress) const { return easing.sample(progress); }
    // The status and raw progress of a run of `run_duration`, `elapsed` after its start.
    std::pair<TransitionStatus, float> progress(Nanos elapsed, Nanos run_duration) const;
};

struct Spring {
    // The period of the undamped spring.
    Nanos response { 0 };
    float damping { 1.0f };
    float epsilon { 0.001f };
    bool enabled { true };

    static Spring make(Nanos response) { return Spring { response }; }
    // Stops the program for an infinite, NaN or negative damping.
    Spring with_damping(float value) const;
    // Stops the program for an infinite, NaN, zero or negative epsilon.
    Spring with_epsilon(float value) const;
    Spring with_enabled(bool value) const {
        Spring s = *this;
        s.enabled = value;
        return s;
    }
};

// One exact step of a damped oscillator (mass 1, stiffness omega², damping 2·zeta·omega)
// towards `equilibrium` over `dt` seconds; stable for any dt.
std::pair<float, float> spring_step(float value, float velocity, float equilibrium, float omega, float zeta,
                                    float dt);

struct PlotMotion {
    Transition enter { Transition::make(Nanos(0)) };
    Transition exit { Transition::make(Nanos(0)) };
    Spring spring { Spring::make(Nanos(0)) };

    PlotMotion with_enter(Transition t) const {
        PlotMotion m = *this;
        m.enter = std::move(t);
        return m;
    }
    PlotMotion with_exit(Transition t) const {
        PlotMotion m = *this;
        m.exit = std::move(t);
        return m;
    }
};

struct PlotTheme {
    PlotMotion motion {};

    PlotTheme with_motion(PlotMotion m) const { return PlotTheme { std::move(m) }; }
};

// The key of one animated value: the caller's element id and a short name ("height").
struct TransitionId {
    ui::ElementId id;
    std::string name;
};

// Keyed states, exposed for tests.
struct ValueTransition {
    ui::Instant start {};
    Nanos duration { 0 };
    float from { 0 };
    float to { 0 };
    float scale { 1 };
};

struct SpringTransition {
    ui::Instant last {};
    float value { 0 };
    float velocity { 0 };
    float target { 0 };
};

namespace motion {

// The value to draw this frame, easing towards `target`; a new target starts a new run from
// the current value (a run turning back covers only the part already travelled).
std::pair<TransitionStatus, float> transition_with_status(const TransitionId& key, Transition transition,
                                                          ui::Window& window, ui::App& app, float target);
// The value to draw this frame, following `target` on the spring; it settles exactly on it.
float spring(const TransitionId& key, const Spring& spring, ui::Window& window, ui::App& app, float target);

} // namespace motion

} // namespace velloc

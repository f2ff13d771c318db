/*
 * Computes the value an element draws this frame, either along a timed, eased run or by stepping a
 * damped spring. Both animators read the clock once, then work out the value and the next state
 * inside the callback of with_keyed_state, and request a frame after the state is handed back.
 * Transition::progress turns time into a raw fraction for the first; spring_step advances value
 * and velocity for the second.
 */
#include "velloc/motion/transition.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "ui/elements/view.h"

namespace velloc {
namespace {

float seconds(Nanos duration) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(duration);
    return float(s.count()) + float((duration - s).count()) / 1e9f;
}

// A start later than now counts as no time passed, so the callers never get a negative duration.
Nanos since(ui::Instant now, ui::Instant start) {
    return now > start ? std::chrono::duration_cast<Nanos>(now - start) : Nanos(0);
}

// Runs `f(S&)` on the state kept under (key.id, key.name, "__base-transition-state") in the
// frame being built, making it with `init` the first time.
template<typename S, typename Init, typename F>
auto with_keyed_state(ui::Window& window, const TransitionId& key, Init init, F f) {
    ui::ElementContext& cx = ui::current_element_context(window);
    return cx.with_global_id(key.id, [&] {
        return cx.with_global_id(ui::ElementId(key.name), [&] {
            return cx.with_global_id(ui::ElementId("__base-transition-state"), [&] {
                // The state is moved out, changed by f through a reference and handed back beside
                // the result; f's changes last only because the pair returns them.
                return cx.with_element_state<S>([&](std::optional<S> state) {
                    S value = state ? std::move(*state) : init();
                    auto result = f(value);
                    return std::pair { result, std::move(value) };
                });
            });
        });
    });
}

} // namespace

std::pair<TransitionStatus, float> Transition::progress(Nanos elapsed, Nanos run_duration) const {
    Nanos active;
    if (delay.count() < 0) {
        active = elapsed - delay;
        if (active < elapsed) {
            active = Nanos::max();
        }
    } else if (elapsed < delay) {
        return { TransitionStatus::NotStarted, 0.0f };
    } else {
        active = elapsed - delay;
    }
    // Also guards the division below. With a 100 ms delay and a 200 ms run, 150 ms gives 50 / 200
    // = 0.25, and 300 ms is already Finished.
    if (run_duration.count() <= 0 || active >= run_duration) {
        return { TransitionStatus::Finished, 1.0f };
    }
    return { TransitionStatus::Running, seconds(active) / seconds(run_duration) };
}

Spring Spring::with_damping(float value) const {
    // NaN compares false with everything, so the sign test alone would let it through.
    if (!std::isfinite(value) || value < 0) {
        base::fatal("spring damping must be finite and non-negative");
    }
    Spring s = *this;
    s.damping = value;
    return s;
}

Spring Spring::with_epsilon(float value) const {
    if (!std::isfinite(value) || value <= 0) {
        base::fatal("spring epsilon must be finite and greater than zero");
    }
    Spring s = *this;
    s.epsilon = value;
    return s;
}

// Solves the motion in closed form on the distance from equilibrium. From 0 at rest towards 1 with
// omega 10, zeta 1 and dt 0.1: x0 = -1, b = -10, x = e^-1 * (-1 - 1) = -0.736, so the new value is
// about 0.264 and the velocity about 3.68.
std::pair<float, float> spring_step(float value, float velocity, float equilibrium, float omega, float zeta,
                                    float dt) {
    double x0 = double(value) - double(equilibrium);
    double v0 = velocity;
    double w = omega;
    double z = zeta;
    double t = dt;
    double x;
    double v;
    // Near zeta 1 both wd and r1 - r2 approach zero, and the other branches divide by them; this
    // is their common limit.
    if (std::fabs(z - 1) < 1e-6) {
        double decay = std::exp(-w * t);
        double b = v0 + w * x0;
        x = decay * (x0 + b * t);
        v = decay * (v0 - w * b * t);
    } else if (z < 1) {
        // Below 1 the spring swings at the lowered frequency wd inside a decaying envelope, so it
        // can pass the equilibrium.
        double wd = w * std::sqrt(1 - z * z);
        double decay = std::exp(-z * w * t);
        double c = std::cos(wd * t);
        double s = std::sin(wd * t);
        x = decay * (x0 * c + (v0 + z * w * x0) / wd * s);
        v = decay * (v0 * c - (w * w * x0 + z * w * v0) / wd * s);
    } else {
        // Above 1 there is no swing, just two decay rates; c1 and c2 are chosen so that t = 0
        // gives back x0 and v0.
        double root = std::sqrt(z * z - 1);
        double r1 = -w * (z - root);
        double r2 = -w * (z + root);
        double c1 = (v0 - r2 * x0) / (r1 - r2);
        double c2 = x0 - c1;
        double e1 = std::exp(r1 * t);
        double e2 = std::exp(r2 * t);
        x = c1 * e1 + c2 * e2;
        v = c1 * r1 * e1 + c2 * r2 * e2;
    }
    return { float(double(equilibrium) + x), float(v) };
}

namespace motion {

std::pair<TransitionStatus, float> transition_with_status(const TransitionId& key, Transition transition,
                                                          ui::Window& window, ui::App& app, float target) {
    ui::Instant now = app.now();
    auto result = with_keyed_state<ValueTransition>(
        window, key,
        [&] {
            // Both ends start on the target, so a first appearance does not animate. Equal ends
            // also mark the Idle status below.
            return ValueTransition { now, transition.duration, target, target, 1.0f };
        },
        [&](ValueTransition& state) -> std::pair<TransitionStatus, float> {
            if (app.reduce_motion() || transition.duration.count() <= 0) {
                if (state.from != target || state.to != target) {
                    state = ValueTransition { now, transition.duration, target, target, 1.0f };
                }
                return { TransitionStatus::Finished, target };
            }
            // Uses the stored duration, since a run that turned back may be shorter than
            // transition.duration.
            auto [status, p] = transition.progress(since(now, state.start), state.duration);
            float eased = transition.sample(p);
            float current = state.from + (state.to - state.from) * eased;
            if (state.to == target) {
                return { state.from == state.to ? TransitionStatus::Idle : status, current };
            }
            float scale = 1;
            // Turning back at eased 0.25 in a 200 ms run from 0 to 100 gives scale 0.25, so the
            // way from 25 to 0 takes 50 ms. The clamp covers easings that overshoot.
            if (target == state.from) {
                // Turning back covers only what the run had travelled.
                scale = std::clamp(1 - state.scale + eased * state.scale, 0.0f, 1.0f);
            }
            Nanos duration(int64_t(std::llround(double(transition.duration.count()) * double(scale))));
            state = ValueTransition { now, duration, current, target, scale };
            // The new run is sampled at its first instant, so this frame already reports it: a
            // positive delay gives NotStarted, a negative one begins partway in.
            auto [next_status, p0] = transition.progress(Nanos(0), duration);
            return { next_status, current + (target - current) * transition.sample(p0) };
        });
    // NotStarted counts too, or a delayed run would request no frame on which to begin.
    if (result.first == TransitionStatus::NotStarted || result.first == TransitionStatus::Running) {
        window.request_animation_frame();
    }
    return result;
}

float spring(const TransitionId& key, const Spring& spring, ui::Window& window, ui::App& app, float target) {
    ui::Instant now = app.now();
    bool moving = false;
    float result = with_keyed_state<SpringTransition>(
        window, key,
        [&] {
            return SpringTransition { now, target, 0.0f, target };
        },
        [&](SpringTransition& state) {
            if (state.velocity == 0 && state.value == target) {
                // A target that moved away and came back before the first real step leaves the
                // wrong aim stored; the next step would head there.
                state.target = target;
                return target;
            }
            // A response of zero would also divide by zero in omega.
            if (app.reduce_motion() || !spring.enabled || spring.response.count() <= 0) {
                state = SpringTransition { now, target, 0.0f, target };
                return target;
            }
            // A resting spring leaves last untouched, so this gap may be long. It does no harm:
            // the step still aims at the old target, where the value already rests, so it moves
            // nothing and only stores the new target and time.
            float dt = seconds(since(now, state.last));
            float omega = 6.2831855f / seconds(spring.response);
            // The step aims at the target stored last frame: a new target counts from the next.
            auto [x, v] = spring_step(state.value, state.velocity, state.target, omega, spring.damping, dt);
            // Being near is not enough, as a swinging spring crosses the target at speed. The
            // speed limit is the peak speed of an undamped swing of size epsilon.
            if (std::isfinite(spring.epsilon) && spring.epsilon >= 0 &&
                std::fabs(x - target) <= spring.epsilon && std::fabs(v) <= spring.epsilon * omega) {
                state = SpringTransition { now, target, 0.0f, target };
                return target;
            }
            state = SpringTransition { now, x, v, target };
            moving = true;
            return x;
        });
    if (moving) {
        window.request_animation_frame();
    }
    return result;
}

} // namespace motion

} // namespace velloc

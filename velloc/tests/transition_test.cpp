// Transitions, springs and entrance effects driven frame by frame on the headless platform's
// virtual clock, with and without reduce motion.

#include <gtest/gtest.h>

#include <chrono>

#include "velloc/motion/effect_transition.h"
#include "velloc/motion/transition.h"
#include "velloc/styled.h"
#include "velloc/tests/window_fixture.h"

namespace velloc {
namespace {

using namespace std::chrono_literals;

// Draws one transition and one spring toward the same target on each frame and records their
// values. The builder captures this, so a scene has to stay where it was constructed. f comes last
// because its constructor already builds a frame, which writes the members above it.
struct MotionScene {
    float target { 0 };
    std::pair<TransitionStatus, float> last {};
    float spring_value { 0 };
    Spring spring { Spring::make(400ms).with_epsilon(0.1f) };
    int frames { 0 };
    test::WindowFixture f;

    MotionScene()
        : f(
              [this](ui::Window& window, ui::App& app) {
                  ++frames;
                  last = motion::transition_with_status({ "box", "x" }, Transition::make(200ms), window, app,
                                                        target);
                  spring_value = motion::spring({ "box", "spring" }, spring, window, app, target);
                  return ui::into_any_element(ui::div());
              },
              false) {}
    // Moving the virtual clock also draws the frames that were asked for, so last and spring_value
    // can be read right after it.
    void advance(ui::Duration d) { f.t.platform.advance_clock(d); }
    void set_target(float value) {
        target = value;
        f.redraw();
    }
    bool wants_frames() { return f.platform_window().needs_frame(); }
};

TEST(Transition, ProgressFollowsDelayAndDuration) {
    Transition delayed = Transition::make(200ms);
    delayed.delay = 100ms;
    EXPECT_EQ(delayed.progress(50ms, 200ms), std::pair(TransitionStatus::NotStarted, 0.0f));
    EXPECT_EQ(delayed.progress(100ms, 200ms), std::pair(TransitionStatus::Running, 0.0f));
    // Progress counts from the end of the delay: (200 - 100) / 200 = 0.5.
    EXPECT_EQ(delayed.progress(200ms, 200ms), std::pair(TransitionStatus::Running, 0.5f));
    EXPECT_EQ(delayed.progress(300ms, 200ms), std::pair(TransitionStatus::Finished, 1.0f));
    EXPECT_EQ(delayed.progress(100ms, 0ms), std::pair(TransitionStatus::Finished, 1.0f));
    Transition early = Transition::make(200ms);
    // A negative delay starts the run partway in: at 0 ms it has already covered 100 of its 200
    // ms.
    early.delay = -100ms;
    EXPECT_EQ(early.progress(0ms, 200ms), std::pair(TransitionStatus::Running, 0.5f));
}

TEST(Transition, EasesToANewTargetAndStopsAskingForFrames) {
    MotionScene s;
    // A spring with zero response jumps, so it asks for no frames of its own and wants_frames
    // speaks for the transition alone.
    s.spring = Spring::make(0ms);
    EXPECT_EQ(s.last, std::pair(TransitionStatus::Idle, 0.0f));
    EXPECT_FALSE(s.wants_frames());
    s.set_target(1);
    EXPECT_EQ(s.last.first, TransitionStatus::Running);
    EXPECT_TRUE(s.wants_frames());
    s.advance(100ms);
    EXPECT_EQ(s.last.first, TransitionStatus::Running);
    // Half the time covers 0.875 of the way, which equals 1 - 0.5³, so the default easing does
    // most of its work early.
    EXPECT_NEAR(s.last.second, 0.875f, 1e-5f);
    s.advance(100ms);
    EXPECT_EQ(s.last, std::pair(TransitionStatus::Finished, 1.0f));
    s.advance(16ms);
    EXPECT_FALSE(s.wants_frames());
    int frames = s.frames;
    s.advance(500ms);
    EXPECT_EQ(s.frames, frames);
}

TEST(Transition, TurningBackCoversOnlyTheDistanceTravelled) {
    MotionScene s;
    s.set_target(1);
    s.advance(100ms);
    s.set_target(0);
    EXPECT_NEAR(s.last.second, 0.875f, 1e-5f);
    // The run back lasts 0.875 × 200 ms = 175 ms.
    s.advance(87500us);
    // Half of 175 ms again covers 0.875 of the way, now from 0.875 down to 0: 0.875 × 0.125 is
    // about 0.109.
    EXPECT_NEAR(s.last.second, 0.875f * (1 - 0.875f), 1e-4f);
    s.advance(87500us);
    EXPECT_EQ(s.last, std::pair(TransitionStatus::Finished, 0.0f));
}

TEST(Spring, SettlesExactlyOnItsTargetWithinTolerance) {
    MotionScene s;
    s.set_target(100);
    // The first step still aims at the old target.
    EXPECT_EQ(s.spring_value, 0);
    float previous = 0;
    int steps = 0;
    // The limit of 500 steps turns a spring that does not settle into a failed check below instead
    // of an endless loop.
    while (s.spring_value != 100 && steps < 500) {
        s.advance(16ms);
        EXPECT_GE(s.spring_value, previous);
        EXPECT_LE(s.spring_value, 100);
        previous = s.spring_value;
        ++steps;
    }
    EXPECT_EQ(s.spring_value, 100);
    EXPECT_GT(steps, 10);
    s.advance(16ms);
    EXPECT_FALSE(s.wants_frames());
}

TEST(Spring, StepIsExactWhateverTheFrameRate) {
    // Below, at and above 1 a damped spring follows three different formulas: it oscillates, is
    // critically damped or is overdamped.
    for (float zeta : { 0.3f, 1.0f, 2.0f }) {
        float omega = 6.2831855f / 0.4f;
        auto [x1, v1] = spring_step(0, 0, 100, omega, zeta, 0.2f);
        float x = 0;
        float v = 0;
        // Twenty steps of 0.01 s have to land where the single step of 0.2 s did. A closed-form
        // solution does so; a plain Euler step would drift.
        for (int i = 0; i < 20; ++i) {
            std::tie(x, v) = spring_step(x, v, 100, omega, zeta, 0.01f);
        }
        EXPECT_NEAR(x, x1, 1e-2f) << zeta;
        EXPECT_NEAR(v, v1, 1e-1f) << zeta;
        // A step of 1000 s must come to rest on the target; terms that overflowed to infinity or
        // NaN would fail EXPECT_NEAR.
        auto [far, far_v] = spring_step(0, 0, 100, omega, zeta, 1000.0f);
        EXPECT_NEAR(far, 100, 1e-3f) << zeta;
        EXPECT_NEAR(far_v, 0, 1e-3f) << zeta;
    }
}

TEST(Spring, DisabledOrZeroResponseJumps) {
    MotionScene s;
    s.spring = Spring::make(400ms).with_enabled(false);
    s.set_target(50);
    EXPECT_EQ(s.spring_value, 50);
    s.spring = Spring::make(0ms);
    s.set_target(70);
    EXPECT_EQ(s.spring_value, 70);
    EXPECT_EQ(Spring::make(1s).with_damping(0.0f).damping, 0.0f);
}

TEST(SpringDeathTest, RefusesBadTuning) {
    EXPECT_DEATH(Spring::make(1s).with_epsilon(0.0f), "spring epsilon must be finite and greater than zero");
    EXPECT_DEATH(Spring::make(1s).with_damping(-1.0f), "spring damping must be finite and non-negative");
    // NAN compares false with everything, so a test for damping < 0 alone would let it through.
    EXPECT_DEATH(Spring::make(1s).with_damping(NAN), "spring damping must be finite and non-negative");
}

TEST(ReduceMotion, EveryAnimatedValueJumpsInTheSameFrame) {
    MotionScene s;
    s.f.app().set_reduce_motion(true);
    s.set_target(100);
    EXPECT_EQ(s.last, std::pair(TransitionStatus::Finished, 100.0f));
    EXPECT_EQ(s.spring_value, 100);
    EXPECT_FALSE(s.wants_frames());
}

// Draws a 40 px box that enters with an effect and records its bounds at prepaint, with the slide
// applied. generation is part of the element id, so raising it makes a new element whose entrance
// begins again.
struct EffectScene {
    ui::Bounds<ui::Pixels> bounds {};
    int generation { 0 };
    test::WindowFixture f;

    EffectScene()
        : f(
              [this](ui::Window&, ui::App&) {
                  ui::Div box =
                      on_prepaint(ui::div().w(ui::px(40)).h(ui::px(40)),
                                  [this](ui::Bounds<ui::Pixels> b, ui::Window&, ui::App&) { bounds = b; });
                  return ui::into_any_element(
                      ui::div().size_full().child(EffectTransition(150ms).fade(0, 1).slide_y(4, 0).apply(
                          std::move(box), ui::ElementId("enter", generation))));
              },
              false) {}
};

TEST(EffectTransition, SlidesAndFadesInWithItsEasing) {
    EffectScene s;
    EXPECT_EQ(s.bounds.origin.y, ui::px(4));
    s.f.t.platform.advance_clock(75ms);
    // At half of 150 ms the easing is at 0.875, which leaves 4 × 0.125 = 0.5 px of the slide.
    EXPECT_NEAR(s.bounds.origin.y.value, 0.5f, 1e-4f);
    s.f.t.platform.advance_clock(100ms);
    EXPECT_EQ(s.bounds.origin.y, ui::px(0));
    s.f.app().set_reduce_motion(true);
    // A new id would normally start again at 4 px; under reduce motion its first frame is already
    // at 0.
    s.generation = 1;
    s.f.redraw();
    EXPECT_EQ(s.bounds.origin.y, ui::px(0));
}

} // namespace
} // namespace velloc

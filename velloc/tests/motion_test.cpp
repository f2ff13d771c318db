// Easing curves and timings against their formulas at sample points.

#include <gtest/gtest.h>

#include <cmath>

#include "velloc/motion/easing.h"
#include "velloc/motion/timing.h"

namespace velloc {
namespace {

using namespace std::chrono_literals;

TEST(Easing, MatchesItsFormulaAtSamplePoints) {
    struct Case {
        const char* name;
        Easing easing;
        float x;
        float expected;
    };
    // The factories return a value or an error, and the dereference relies on these arguments
    // being valid. With JumpEnd the value is floor(4x)/4: 0.5 gives 2/4, and 0.99 gives 3/4.
    Easing steps4_end = *Easing::steps(4, JumpPosition::JumpEnd);
    // The first jump happens at once, so the value is one step ahead: (0 + 1)/4 = 0.25 at 0.
    Easing steps4_start = *Easing::steps(4, JumpPosition::JumpStart);
    // Jumping at both ends makes five jumps out of four steps, so 0 already gives 1/5 and 1 gives
    // 5/5.
    Easing steps4_both = *Easing::steps(4, JumpPosition::JumpBoth);
    // Without a jump at either end, three steps have two jumps. 0.3 lies in the first step and
    // gives 0, 0.5 lies in the second and gives 1/2, and the last step stays at 1.
    Easing steps3_none = *Easing::steps(3, JumpPosition::JumpNone);
    // Rises to 1 at the middle and falls back, so 0.25 gives 0.5 and the curve ends at 0: the last
    // value need not be 1.
    Easing tent = *Easing::piecewise_linear({ { 0, 0 }, { 0.5f, 1 }, { 1, 0 } });
    // Two stops share x = 0.5, which is a sudden jump from 0.2 to 0.8. Sampling exactly there
    // takes the later stop.
    Easing jump = *Easing::piecewise_linear({ { 0, 0 }, { 0.5f, 0.2f }, { 0.5f, 0.8f }, { 1, 1 } });
    // Returns 2 at x = 1 to show that the result of a custom function is passed on unclamped.
    Easing overshoot = Easing::custom([](float x) { return 2 * x; });
    Case cases[] = {
        { "linear mid", Easing::linear(), 0.3f, 0.3f },
        { "ease at 0", Easing::ease(), 0, 0 },
        { "ease at 1", Easing::ease(), 1, 1 },
        { "ease-in at 0", Easing::ease_in(), 0, 0 },
        { "ease-in at 1", Easing::ease_in(), 1, 1 },
        { "ease-out at 0", Easing::ease_out(), 0, 0 },
        { "ease-out at 1", Easing::ease_out(), 1, 1 },
        { "ease-in-out at 0", Easing::ease_in_out(), 0, 0 },
        { "ease-in-out at half", Easing::ease_in_out(), 0.5f, 0.5f },
        { "ease-in-out at 1", Easing::ease_in_out(), 1, 1 },
        { "steps end half", steps4_end, 0.5f, 0.5f },
        { "steps end 0.99", steps4_end, 0.99f, 0.75f },
        { "steps end 1", steps4_end, 1, 1 },
        { "steps start 0", steps4_start, 0, 0.25f },
        { "steps both 0", steps4_both, 0, 0.2f },
        { "steps both 1", steps4_both, 1, 1 },
        { "steps none 0.3", steps3_none, 0.3f, 0 },
        { "steps none half", steps3_none, 0.5f, 0.5f },
        { "steps none 1", steps3_none, 1, 1 },
        { "tent quarter", tent, 0.25f, 0.5f },
        { "tent half", tent, 0.5f, 1 },
        { "tent end", tent, 1, 0 },
        { "same-x stops take the later", jump, 0.5f, 0.8f },
        { "custom is not clamped", overshoot, 1, 2 },
        { "input below 0 clamps", Easing::ease_in(), -0.5f, 0 },
        { "input above 1 clamps", Easing::ease_out(), 2, 1 },
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.easing.sample(c.x), c.expected, 1e-5f) << c.name;
    }
}

TEST(Easing, EveryKindClampsItsInput) {
    // Several of these tell a clamped input from a clamped output. The squaring function would
    // give 0.25 at -0.5 and 4 at 2 if it saw the raw input, but has to give 0 and 1.
    Easing kinds[] = { Easing::linear(),
                       Easing::ease(),
                       Easing::ease_in(),
                       Easing::ease_out(),
                       Easing::ease_in_out(),
                       *Easing::cubic_bezier(0.3f, 0.2f, 0.7f, 0.9f),
                       *Easing::steps(5, JumpPosition::JumpBoth),
                       *Easing::piecewise_linear({ { 0, 0.1f }, { 1, 0.9f } }),
                       Easing::custom([](float x) { return x * x; }) };
    for (const Easing& e : kinds) {
        // Exact equality is right here, because a clamped input leads to the very same
        // calculation.
        EXPECT_EQ(e.sample(-0.5f), e.sample(0)) << int(e.kind());
        EXPECT_EQ(e.sample(2), e.sample(1)) << int(e.kind());
    }
}

TEST(Easing, CubicBezierMatchesTheCurveAndStaysInRange) {
    // The solver finds t with X(t) = x; Y(t) must then be the curve's value.
    BezierCurve curve = BezierCurve::from_points(0.25f, 0.1f, 0.25f, 1.0f);
    // Stepping through t gives both coordinates directly from the curve, so the test needs no
    // solver of its own. Starting at 0.05 keeps the samples off the end points.
    for (float t = 0.05f; t < 1; t += 0.1f) {
        EXPECT_NEAR(Easing::ease().sample(curve.x(t)), curve.y(t), 1e-4f);
    }
    // The raw curve leaves the range: at t = 0.1 its y is about -0.08. The loop therefore shows
    // that the output is clamped too, unlike that of a custom easing.
    Easing overshooting = *Easing::cubic_bezier(0, -0.5f, 1, 1.5f);
    for (float x = 0; x <= 1; x += 0.01f) {
        float y = overshooting.sample(x);
        EXPECT_GE(y, 0);
        EXPECT_LE(y, 1);
    }
    // The y values of control points are unrestricted, while an x outside 0 to 1 or a NaN is
    // refused by the checks that follow.
    EXPECT_TRUE(Easing::cubic_bezier(0.2f, -3, 0.8f, 4).has_value());
    EXPECT_EQ(Easing::cubic_bezier(1.2f, 0, 0.5f, 1).error(), EasingError::InvalidBezierControlPoint);
    EXPECT_EQ(Easing::cubic_bezier(0.2f, NAN, 0.5f, 1).error(), EasingError::InvalidBezierControlPoint);
    // One step without a jump at either end leaves zero jumps to divide by, so JumpNone needs at
    // least two steps.
    EXPECT_EQ(Easing::steps(1, JumpPosition::JumpNone).error(), EasingError::InvalidStepCount);
    EXPECT_EQ(Easing::steps(0, JumpPosition::JumpEnd).error(), EasingError::InvalidStepCount);
    EXPECT_EQ(Easing::piecewise_linear({}).error(), EasingError::InvalidLinearStops);
    // Stops may share an x, as the jump case above does, but may not go backwards.
    EXPECT_EQ(Easing::piecewise_linear({ { 0.5f, 0 }, { 0.2f, 1 } }).error(),
              EasingError::InvalidLinearStops);
    EXPECT_EQ(to_string(EasingError::InvalidStepCount), "InvalidStepCount");
}

TEST(Easing, FixedFunctionsFollowTheirFormulas) {
    for (float t : { -1.0f, 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f, 3.0f }) {
        // The samples -1 and 3 lie outside the range, and the formulas below use the clamped
        // value, so the functions have to clamp as well.
        float c = std::clamp(t, 0.0f, 1.0f);
        EXPECT_NEAR(ease_out_cubic(t), 1 - std::pow(1 - c, 3.0f), 1e-6f) << t;
        // The halves meet at 0.5, where both give 0.5. At 0.25 the first gives 4/64 = 0.0625, and
        // at 0.75 the second gives 1 - 0.125/2 = 0.9375.
        float expected = c < 0.5f ? 4 * c * c * c : 1 - std::pow(2 - 2 * c, 3.0f) / 2;
        EXPECT_NEAR(ease_in_out_cubic(t), expected, 1e-6f) << t;
    }
    auto ease = animation::cubic_bezier(0.25f, 0.1f, 0.25f, 1.0f);
    for (float x : { 0.0f, 0.2f, 0.5f, 0.8f, 1.0f }) {
        // These are the control points of ease, and both routes have to agree to the last bit.
        EXPECT_EQ(ease(x), Easing::ease().sample(x));
    }
}

// Samples each timing at single moments; at is measured from before the delay, and each sample
// depends only on that time.
TEST(Timing, SamplesPhasesIterationsAndDirections) {
    struct Case {
        const char* name;
        Timing timing;
        Nanos at;
        TimingPhase phase;
        uint64_t iteration;
        float value;
    };
    // The start is inclusive and the end exclusive: 100ms is already active, 200ms is (200 -
    // 100)/200 = 0.5, and 300ms is already after the end.
    Timing delayed { .delay = 100ms, .iterations = 1, .duration = 200ms };
    // A negative delay starts part-way through: at 0ms, 100ms of the 200ms have passed, which
    // gives 0.5.
    Timing early { .delay = -100ms, .iterations = 1, .duration = 200ms };
    // At 1250ms the second run is a quarter done and goes backwards, so it gives 0.75. After the
    // end the iteration stays at 1, the last run, and the value rests at 0.
    Timing alternate { .iterations = 2, .duration = 1s, .direction = PlaybackDirection::Alternate };
    Timing reverse { .iterations = 1, .duration = 1s, .direction = PlaybackDirection::Reverse };
    // Endless repeats of zero length would have no iteration to settle on, so the timing counts as
    // finished at once, with iteration 0 and value 1.
    Timing endless_empty { .iterations = std::nullopt, .duration = 0s };
    // At 5500ms five whole runs have passed, which gives iteration 5 at 0.5.
    Timing endless { .iterations = std::nullopt, .duration = 1s };
    Case cases[] = {
        { "in the delay", delayed, 50ms, TimingPhase::Before, 0, 0 },
        { "active exactly at the delay", delayed, 100ms, TimingPhase::Active, 0, 0 },
        { "half way", delayed, 200ms, TimingPhase::Active, 0, 0.5f },
        { "after the end", delayed, 300ms, TimingPhase::After, 0, 1 },
        { "long after", delayed, 10s, TimingPhase::After, 0, 1 },
        { "negative delay", early, 0ms, TimingPhase::Active, 0, 0.5f },
        { "alternate first run", alternate, 250ms, TimingPhase::Active, 0, 0.25f },
        { "alternate second run backwards", alternate, 1250ms, TimingPhase::Active, 1, 0.75f },
        { "alternate ends at the start", alternate, 2s, TimingPhase::After, 1, 0 },
        { "reverse before its start shows the end",
          Timing { .delay = 1s, .duration = 1s, .direction = PlaybackDirection::Reverse }, 0ms,
          TimingPhase::Before, 0, 1 },
        { "reverse runs down", reverse, 250ms, TimingPhase::Active, 0, 0.75f },
        { "reverse ends at 0", reverse, 1s, TimingPhase::After, 0, 0 },
        { "endless with no length ends at once", endless_empty, 0ms, TimingPhase::After, 0, 1 },
        { "endless keeps counting", endless, 5500ms, TimingPhase::Active, 5, 0.5f },
    };
    for (const Case& c : cases) {
        TimingSample s = c.timing.sample(c.at);
        EXPECT_EQ(s.phase, c.phase) << c.name;
        EXPECT_EQ(s.iteration, c.iteration) << c.name;
        EXPECT_NEAR(s.value, c.value, 1e-5f) << c.name;
        // In the delay both flags are false, so a sample that is not active need not be finished.
        EXPECT_EQ(s.active, c.phase == TimingPhase::Active) << c.name;
        EXPECT_EQ(s.finished, c.phase == TimingPhase::After) << c.name;
    }
}

} // namespace
} // namespace velloc

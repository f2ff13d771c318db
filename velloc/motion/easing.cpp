/*
 * Turns a progress value into an eased one. The checked factories validate their input once and
 * return an error instead of an `Easing`, so `sample` need not test again: it clamps the input,
 * then picks the formula by kind. The presets and custom Beziers all end in `BezierCurve::solve`,
 * which finds the curve parameter for a given x and returns its y. The free functions at the end
 * need no `Easing`.
 */
#include "velloc/motion/easing.h"

#include <algorithm>
#include <cmath>

namespace velloc {
namespace {

constexpr BezierCurve ease_curve = BezierCurve::from_points(0.25f, 0.1f, 0.25f, 1.0f);
constexpr BezierCurve ease_in_curve = BezierCurve::from_points(0.42f, 0.0f, 1.0f, 1.0f);
constexpr BezierCurve ease_out_curve = BezierCurve::from_points(0.0f, 0.0f, 0.58f, 1.0f);
constexpr BezierCurve ease_in_out_curve = BezierCurve::from_points(0.42f, 0.0f, 0.58f, 1.0f);

float clamp01(float x) {
    return std::min(std::max(x, 0.0f), 1.0f);
}

} // namespace

std::string_view to_string(EasingError error) {
    switch (error) {
    case EasingError::InvalidBezierX:
        return "InvalidBezierX";
    case EasingError::InvalidBezierControlPoint:
        return "InvalidBezierControlPoint";
    case EasingError::InvalidStepCount:
        return "InvalidStepCount";
    case EasingError::InvalidLinearStops:
        return "InvalidLinearStops";
    }
    return "";
}

// Tries up to 8 Newton steps from t = x, then up to 32 halvings. Needs x(t) to rise over [0, 1],
// which holds when x1 and x2 lie there: bisection picks its half by comparing x(t) with x.
float BezierCurve::solve(float x) const {
    constexpr float epsilon = 1e-6f;
    float t = x;
    bool solved = false;
    for (int i = 0; i < 8; ++i) {
        float error = this->x(t) - x;
        if (std::fabs(error) < epsilon) {
            solved = true;
            break;
        }
        // Dividing by a near-zero slope would throw t far off, so bisection takes over.
        float slope = dx(t);
        if (std::fabs(slope) < epsilon) {
            break;
        }
        // Ease-in at x = 0.5: x(0.5) is 0.6575 and the slope 1.185, so t moves to about 0.367,
        // then to about 0.374, where y is about 0.315.
        t = clamp01(t - error / slope);
    }
    if (!solved) {
        // Newton's method stalls on flat stretches; bisection always converges.
        float lo = 0;
        float hi = 1;
        t = x;
        for (int i = 0; i < 32; ++i) {
            float value = this->x(t);
            if (std::fabs(value - x) < epsilon) {
                break;
            }
            if (value < x) {
                lo = t;
            } else {
                hi = t;
            }
            t = (lo + hi) / 2;
        }
    }
    // Control points with y outside [0, 1] can make the curve overshoot; that part is cut flat at
    // 0 or 1.
    return clamp01(y(t));
}

std::expected<Easing, EasingError> Easing::cubic_bezier(float x1, float y1, float x2, float y2) {
    // NaN makes every range comparison below false and would pass as valid, so finiteness is
    // checked first.
    for (float v : { x1, y1, x2, y2 }) {
        if (!std::isfinite(v)) {
            return std::unexpected(EasingError::InvalidBezierControlPoint);
        }
    }
    if (x1 < 0 || x1 > 1 || x2 < 0 || x2 > 1) {
        return std::unexpected(EasingError::InvalidBezierControlPoint);
    }
    Easing easing(Kind::CubicBezier);
    easing.m_curve = BezierCurve::from_points(x1, y1, x2, y2);
    return easing;
}

std::expected<Easing, EasingError> Easing::steps(uint32_t count, JumpPosition position) {
    // JumpNone divides by count - 1 in `sample`, so a single step would divide by zero.
    if (count < 1 || (position == JumpPosition::JumpNone && count < 2)) {
        return std::unexpected(EasingError::InvalidStepCount);
    }
    Easing easing(Kind::Steps);
    easing.m_steps = count;
    easing.m_jump = position;
    return easing;
}

std::expected<Easing, EasingError> Easing::piecewise_linear(std::vector<Stop> stops) {
    if (stops.empty()) {
        return std::unexpected(EasingError::InvalidLinearStops);
    }
    // Equal x values are allowed and make a jump; `sample` relies on the order for its binary
    // search.
    for (size_t i = 0; i < stops.size(); ++i) {
        if (!std::isfinite(stops[i].first) || !std::isfinite(stops[i].second) ||
            (i > 0 && stops[i].first < stops[i - 1].first)) {
            return std::unexpected(EasingError::InvalidLinearStops);
        }
    }
    Easing easing(Kind::PiecewiseLinear);
    easing.m_stops = std::make_shared<const std::vector<Stop>>(std::move(stops));
    return easing;
}

Easing Easing::custom(Function function) {
    Easing easing(Kind::Custom);
    easing.m_function = std::make_shared<const Function>(std::move(function));
    return easing;
}

float Easing::sample(float x) const {
    float p = clamp01(x);
    switch (m_kind) {
    case Kind::Linear:
        return p;
    case Kind::Ease:
        return ease_curve.solve(p);
    case Kind::EaseIn:
        return ease_in_curve.solve(p);
    case Kind::EaseOut:
        return ease_out_curve.solve(p);
    case Kind::EaseInOut:
        return ease_in_out_curve.solve(p);
    case Kind::CubicBezier:
        return m_curve.solve(p);
    case Kind::Steps: {
        float n = float(m_steps);
        // Four steps at p = 0.5 give step 2: JumpEnd returns 2/4, JumpStart 3/4, JumpNone 2/3 and
        // JumpBoth 3/5.
        float step = std::floor(p * n);
        if (m_jump == JumpPosition::JumpStart || m_jump == JumpPosition::JumpBoth) {
            step += 1;
        }
        float jumps = m_jump == JumpPosition::JumpNone ? n - 1 : m_jump == JumpPosition::JumpBoth ? n + 1 : n;
        // The cap matters at p = 1: four JumpStart steps reach 5, held to 4, so the result is
        // exactly 1.
        return std::min(std::max(step, 0.0f), jumps) / jumps;
    }
    case Kind::PiecewiseLinear: {
        const std::vector<Stop>& stops = *m_stops;
        // The number of stops at or before p.
        size_t k = size_t(std::upper_bound(stops.begin(), stops.end(), p,
                                           [](float value, const Stop& stop) { return value < stop.first; }) -
                          stops.begin());
        if (k == 0) {
            return stops.front().second;
        }
        if (k == stops.size()) {
            return stops.back().second;
        }
        // Here a's x is at or before p and b's is after it; where stops share an x, the last of
        // them is a.
        const Stop& a = stops[k - 1];
        const Stop& b = stops[k];
        if (a.first == b.first) {
            return b.second;
        }
        // Stops (0, 0), (0.5, 0.8), (1, 1) at p = 0.75: 0.8 + 0.2 * 0.25 / 0.5 = 0.9.
        return a.second + (b.second - a.second) * (p - a.first) / (b.first - a.first);
    }
    case Kind::Custom:
        // Only the input is clamped; the function's result may leave [0, 1].
        return (*m_function)(p);
    }
    return p;
}

// One minus the cube of the remaining progress: 0.5 gives 1 - 0.125 = 0.875.
float ease_out_cubic(float t) {
    float c = clamp01(t);
    float inverse = 1 - c;
    return 1 - inverse * inverse * inverse;
}

float ease_in_out_cubic(float t) {
    float c = clamp01(t);
    if (c < 0.5f) {
        return 4 * c * c * c;
    }
    // The second half mirrors the first, and both give 0.5 at the middle; 0.75 gives f = 0.5 and 1
    // - 0.0625 = 0.9375.
    float f = 2 - 2 * c;
    return 1 - f * f * f / 2;
}

namespace animation {

// Unlike `Easing::cubic_bezier` this checks nothing: the caller must keep x1 and x2 in [0, 1] for
// `solve`. The curve is captured by value, so the function stands on its own.
std::function<float(float)> cubic_bezier(float x1, float y1, float x2, float y2) {
    BezierCurve curve = BezierCurve::from_points(x1, y1, x2, y2);
    return [curve](float t) { return curve.solve(clamp01(t)); };
}

} // namespace animation

} // namespace velloc

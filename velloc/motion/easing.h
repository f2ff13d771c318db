#pragma once

// Easing curves: a progress in [0, 1] (clamped) to an eased value. The four CSS curves and
// custom cubic Beziers share one solver; steps and piecewise-linear stops follow CSS; a
// custom function is applied as is. Sampling allocates nothing; copying shares the stop list
// and the function. `ease_out_cubic`, `ease_in_out_cubic` and `animation::cubic_bezier` are
// plain easing functions for element animations.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace velloc {

enum class JumpPosition : uint8_t { JumpStart, JumpEnd, JumpNone, JumpBoth };

enum class EasingError : uint8_t {
    InvalidBezierX,
    InvalidBezierControlPoint,
    InvalidStepCount,
    InvalidLinearStops,
};
std::string_view to_string(EasingError error);

// The polynomial of one cubic Bezier from (0,0) to (1,1), in single precision.
struct BezierCurve {
    float ax, bx, cx;
    float ay, by, cy;

    static constexpr BezierCurve from_points(float x1, float y1, float x2, float y2) {
        float cx = 3.0f * x1;
        float bx = 3.0f * (x2 - x1) - cx;
        float ax = 1.0f - cx - bx;
        float cy = 3.0f * y1;
        float by = 3.0f * (y2 - y1) - cy;
        float ay = 1.0f - cy - by;
        return { ax, bx, cx, ay, by, cy };
    }
    float x(float t) const { return ((ax * t + bx) * t + cx) * t; }
    float dx(float t) const { return (3.0f * ax * t + 2.0f * bx) * t + cx; }
    float y(float t) const { return ((ay * t + by) * t + cy) * t; }
    // Y at the t whose X is `x`, clamped to [0, 1].
    float solve(float x) const;
};

class Easing {
public:
    enum class Kind : uint8_t {
        Linear,
        Ease,
        EaseIn,
        EaseOut,
        EaseInOut,
        CubicBezier,
        Steps,
        PiecewiseLinear,
        Custom
    };
    using Stop = std::pair<float, float>;
    using Function = std::function<float(float)>;

    static Easing linear() { return Easing(Kind::Linear); }
    static Easing ease() { return Easing(Kind::Ease); }
    static Easing ease_in() { return Easing(Kind::EaseIn); }
    static Easing ease_out() { return Easing(Kind::EaseOut); }
    static Easing ease_in_out() { return Easing(Kind::EaseInOut); }
    // x1 and x2 within [0, 1], all four finite.
    static std::expected<Easing, EasingError> cubic_bezier(float x1, float y1, float x2, float y2);
    // At least one step, two with JumpNone.
    static std::expected<Easing, EasingError> steps(uint32_t count, JumpPosition position);
    // At least one stop, sorted by x, all finite.
    static std::expected<Easing, EasingError> piecewise_linear(std::vector<Stop> stops);
    static Easing custom(Function function);

    Kind kind() const { return m_kind; }
    float sample(float x) const;

private:
    explicit Easing(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    BezierCurve m_curve {};
    uint32_t m_steps { 1 };
    JumpPosition m_jump { JumpPosition::JumpEnd };
    std::shared_ptr<const std::vector<Stop>> m_stops;
    std::shared_ptr<const Function> m_function;
};

float ease_out_cubic(float t);
float ease_in_out_cubic(float t);

namespace animation {
// An easing function holding the curve's coefficients, for element animations.
std::function<float(float)> cubic_bezier(float x1, float y1, float x2, float y2);
} // namespace animation

} // namespace velloc

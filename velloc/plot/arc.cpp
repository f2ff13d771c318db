/*
 * Traces a slice as one closed outline: clockwise along the outer arc, then back along the inner
 * arc, or through the centre when there is no inner radius. Each end gives up half of the pad, so
 * neighbours share the gap between them.
 */
#include "velloc/plot/arc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velloc {
namespace {

constexpr float epsilon = 1e-12f;

} // namespace

std::optional<ui::Path> Arc::path(ui::Bounds<ui::Pixels> bounds, ui::Pixels inner_radius,
                                  ui::Pixels outer_radius) const {
    float ro = std::max(outer_radius.value, 0.0f);
    if (ro < epsilon) {
        return std::nullopt;
    }
    float sweep = end_angle - start_angle;
    if (std::fabs(sweep) < epsilon) {
        return std::nullopt;
    }
    // Angle 0 points up and angles grow clockwise (y grows downwards).
    constexpr float quarter = std::numbers::pi_v<float> / 2;
    // Cosine and sine put 0 at three o'clock, so a quarter turn comes off: start_angle 0 becomes
    // -π/2, straight above the centre.
    float start = start_angle - quarter;
    float end = end_angle - quarter;
    // Half a circle or more keeps a token gap, so its two ends never meet.
    float pad = sweep < std::numbers::pi_v<float> ? pad_angle : 1e-4f;
    float ri = std::max(inner_radius.value, 0.0f);

    float outer_start = start + pad / 2;
    float outer_end = end - pad / 2;
    float inner_start = outer_start;
    float inner_end = outer_end;
    if (ri > epsilon && pad > 0) {
        // The same gap width at both radii, but never more than 80 % of the slice.
        float half = std::min(0.8f * sweep, pad * ro / ri) / 2;
        // With pad 0.02 and radii 100 and 50, the inner gap is 0.04 radians: 2 px along either
        // arc. A tiny inner radius would make that angle huge and cross the ends; the cap leaves a
        // fifth of the sweep.
        inner_start = start + half;
        inner_end = end - half;
    }
    float outer_sweep = outer_end - outer_start;
    // Reached when the pad is as wide as the slice, or when end_angle lies before start_angle.
    if (outer_sweep <= 0) {
        return std::nullopt;
    }
    ui::Point<ui::Pixels> centre { bounds.origin.x + bounds.size.width / 2,
                                   bounds.origin.y + bounds.size.height / 2 };
    auto at = [&](float radius, float angle) {
        return ui::Point<ui::Pixels> { centre.x + ui::px(radius * std::cos(angle)),
                                       centre.y + ui::px(radius * std::sin(angle)) };
    };
    ui::PathBuilder builder = ui::PathBuilder::fill();
    builder.move_to(at(ro, outer_start));
    // Two arcs of this radius join the same points in this direction of travel; the flag picks the
    // one longer than half a turn.
    builder.arc_to(ui::px(ro), std::fabs(outer_sweep) > std::numbers::pi_v<float>, true, at(ro, outer_end));
    if (ri > epsilon) {
        float inner_sweep = inner_end - inner_start;
        builder.line_to(at(ri, inner_end));
        // Runs from end to start, hence the opposite direction flag.
        builder.arc_to(ui::px(ri), std::fabs(inner_sweep) > std::numbers::pi_v<float>, false,
                       at(ri, inner_start));
    } else {
        builder.line_to(centre);
    }
    builder.close();
    auto built = builder.build();
    if (!built) {
        return std::nullopt;
    }
    return std::move(*built);
}

void Arc::paint(ui::Bounds<ui::Pixels> bounds, ui::Pixels inner_radius, ui::Pixels outer_radius,
                ui::Hsla color, ui::ElementContext& cx) const {
    if (auto outline = path(bounds, inner_radius, outer_radius)) {
        cx.paint_path(std::move(*outline), color);
    }
}

} // namespace velloc

/*
 * Turns a pointer's height into a signed scroll speed per tick, and ends a running scroll.
 */
#include "velloc/auto_scroll.h"

#include <algorithm>

namespace velloc {

namespace {
constexpr float zone_px = 16;
// How far past the zone's inner boundary the speed keeps growing.
constexpr float ramp_px = 96;
constexpr float min_speed_px = 12;
constexpr float extra_speed_px = 52;
} // namespace

std::optional<float> AutoScroll::compute_delta(ui::Bounds<ui::Pixels> bounds, float y) {
    float top = bounds.origin.y.value;
    float bottom_zone = top + bounds.size.height.value - zone_px;
    // Tested first, so the bottom edge wins where the zones of a short area overlap.
    if (y > bottom_zone) {
        // With top 0 and height 200 the zone starts at 184, so y = 232 gives 48 / 96 * 52 + 12 =
        // 38.
        return std::min((y - bottom_zone) / ramp_px, 1.0F) * extra_speed_px + min_speed_px;
    }
    float top_zone = top + zone_px;
    if (y < top_zone) {
        return -(std::min((top_zone - y) / ramp_px, 1.0F) * extra_speed_px + min_speed_px);
    }
    return std::nullopt;
}

void AutoScroll::stop() {
    *m_shared = std::nullopt;
    m_task.reset();
    last_position.reset();
}

} // namespace velloc

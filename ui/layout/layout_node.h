#pragma once

// Private to the layout module: the per-node record, the flex item and line scratch records, and the
// algorithm that fills them. Everything is in float logical pixels; NaN means "not definite".

#include <cmath>
#include <limits>

#include "ui/layout/layout_engine.h"

namespace ui {

inline constexpr float undefined_px = std::numeric_limits<float>::quiet_NaN();
inline bool is_defined(float v) {
    return !std::isnan(v);
}
inline bool same_px(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
// What a measure callback returned, made safe to lay out: negative or non-finite counts as zero.
inline float measured_px(Pixels v) {
    return std::isfinite(v.value) && v.value > 0 ? v.value : 0.0f;
}

struct LayoutEngine::Node {
    LayoutStyle style;
    uint32_t first_child { 0 };
    uint32_t child_count { 0 };
    int32_t measure { -1 };
    // Whether the parent's content size matters to this node's size (percentage padding or
    // border against its width, percentage height limits against its height); when it does not,
    // size queries from different parents share cache entries.
    bool depends_on_parent_width { false };
    bool depends_on_parent_height { false };

    // Results of size queries within one pass (the pass number tells stale entries apart).
    uint32_t intrinsic_pass { 0 };
    float intrinsic_reference { 0 };
    float min_content_width { 0 };
    float max_content_width { 0 };
    struct SizeCache {
        uint32_t pass { 0 };
        float width { 0 };
        float height { 0 };
        float parent_width { 0 };
        float parent_height { 0 };
        float result { 0 };
    };
    SizeCache cache[2] {};
    uint8_t next_cache { 0 };
};

struct LayoutEngine::Item {
    uint32_t node { 0 };
    AlignItems align { AlignItems::Stretch };
    bool frozen { false };
    // Margins in flex-relative order: main start, main end, cross start, cross end.
    float margin[4] {};
    bool margin_auto[4] {};
    float pb_main { 0 };
    float pb_cross { 0 };
    // The item's own sizes from its style, NaN for auto or an unresolved percentage.
    float size_main { undefined_px };
    float size_cross { undefined_px };
    bool cross_auto { true };
    float min_main { 0 };
    float max_main { undefined_px };
    float min_cross { 0 };
    float max_cross { undefined_px };
    float basis { 0 };
    float hypo_main { 0 };
    float target_main { 0 };
    float hypo_cross { 0 };
    float cross { 0 };
    float violation { 0 };
    float offset_main { 0 };
    float offset_cross { 0 };

    float outer_main_margins() const { return margin[0] + margin[1]; }
    float outer_cross_margins() const { return margin[2] + margin[3]; }
};

struct LayoutEngine::Line {
    uint32_t first { 0 };
    uint32_t count { 0 };
    float cross { 0 };
    float offset { 0 };
};

} // namespace ui

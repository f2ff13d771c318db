#pragma once

// Where a frame differs from the one drawn before it, so that a renderer drawing into pixels that
// still hold the last frame repaints only there. Each drawing command is fingerprinted together
// with the masks and layers it is drawn under and the part of the window it can touch; commands
// of the two frames are matched in order, and whatever is left unmatched, old or new, is damage.
// A pixel no unmatched command touches is drawn by the same commands in the same order in both
// frames, so it keeps its value. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ui/scene/scene.h"

namespace ui {

// A rectangle of device pixels.
struct DeviceRect {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };

    bool operator==(const DeviceRect&) const = default;
};

class FrameDamage {
public:
    // Fingerprints this frame and returns the device rectangles where it may differ from the last
    // one given (they may overlap), clamped to a target of `width` × `height` device pixels.
    // Everything is damage on the first frame and after `forget`.
    std::vector<DeviceRect> update(std::span<const SceneCommand* const> commands, float scale_factor,
                                   int width, int height);
    // The target no longer holds the last frame.
    void forget();

    struct Print {
        uint64_t hash { 0 };
        // In logical pixels, within the masks in force.
        Bounds<Pixels> reach {};

        bool operator==(const Print&) const = default;
    };

private:
    std::vector<Print> m_prints;
    // The images and glyph storage the last frame drew: while they live, no new frame's pointer
    // can equal one of theirs and mean something else.
    std::vector<std::shared_ptr<const void>> m_kept;
    float m_scale_factor { 0 };
    int m_width { 0 };
    int m_height { 0 };
    bool m_valid { false };
    uint64_t m_frame { 0 };
};

} // namespace ui

#pragma once

// A CSS-animation-like timing: a delay (negative means the run began before time zero), a
// number of iterations (or infinitely many), the length of one, an easing and a playback
// direction. Sampling an elapsed time gives the phase, the iteration and the eased value.
// Pure and allocation-free; every overflow saturates.

#include <chrono>
#include <cstdint>
#include <optional>

#include "velloc/motion/easing.h"

namespace velloc {

using Nanos = std::chrono::nanoseconds;

enum class PlaybackDirection : uint8_t { Normal, Reverse, Alternate, AlternateReverse };
enum class TimingPhase : uint8_t { Before, Active, After };

struct TimingSample {
    uint64_t iteration { 0 };
    float value { 0 };
    TimingPhase phase { TimingPhase::Before };
    bool active { false };
    bool finished { false };
};

struct Timing {
    Nanos delay { 0 };
    // None: infinitely many.
    std::optional<uint64_t> iterations { 1 };
    Nanos duration { 0 };
    Easing easing { Easing::linear() };
    PlaybackDirection direction { PlaybackDirection::Normal };

    TimingSample sample(Nanos elapsed) const;
};

} // namespace velloc

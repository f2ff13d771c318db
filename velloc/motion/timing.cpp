/*
 * Maps an elapsed time to an iteration, a phase and an eased value. The delay is settled first,
 * then a run with nothing to play or with its iterations used up; what remains is split into a
 * whole iteration and a fraction, which the direction may mirror before easing.
 */
#include "velloc/motion/timing.h"

#include <limits>

namespace velloc {
namespace {

using Wide = __int128;

constexpr Wide max_nanos = std::numeric_limits<int64_t>::max();

float start_progress(PlaybackDirection direction) {
    return direction == PlaybackDirection::Reverse || direction == PlaybackDirection::AlternateReverse ? 1.0f
                                                                                                       : 0.0f;
}

// Iterations count from 0, so three Alternate runs end on iteration 2, which is even and plays
// forwards, at 1.
float end_progress(PlaybackDirection direction, uint64_t final_iteration) {
    bool even = final_iteration % 2 == 0;
    switch (direction) {
    case PlaybackDirection::Normal:
        return 1;
    case PlaybackDirection::Reverse:
        return 0;
    case PlaybackDirection::Alternate:
        return even ? 1 : 0;
    case PlaybackDirection::AlternateReverse:
        return even ? 0 : 1;
    }
    return 1;
}

} // namespace

TimingSample Timing::sample(Nanos elapsed) const {
    auto after = [&](uint64_t iteration) {
        return TimingSample { iteration, easing.sample(end_progress(direction, iteration)),
                              TimingPhase::After, false, true };
    };
    Wide active;
    if (delay.count() < 0) {
        active = std::min<Wide>(Wide(elapsed.count()) - Wide(delay.count()), max_nanos);
    } else if (elapsed < delay) {
        return TimingSample { 0, easing.sample(start_progress(direction)), TimingPhase::Before, false,
                              false };
    } else {
        active = Wide(elapsed.count()) - Wide(delay.count());
    }
    // Must come before the division by the duration below. With zero duration, 3 iterations end at
    // index 2 and an endless run at 0.
    if (duration.count() <= 0 || (iterations && *iterations == 0)) {
        return after(iterations ? (*iterations == 0 ? 0 : *iterations - 1) : 0);
    }
    Wide length = duration.count();
    // The end is exclusive: with two iterations of 100 ns, 200 ns is already After at iteration 1.
    // The product of both 64-bit factors still fits in Wide.
    if (iterations && active >= length * Wide(*iterations)) {
        return after(*iterations - 1);
    }
    Wide whole = active / length;
    uint64_t iteration = whole > Wide(std::numeric_limits<uint64_t>::max())
                             ? std::numeric_limits<uint64_t>::max()
                             : uint64_t(whole);
    // The remainder is taken in integers, so a long run loses no precision: 250 ns at 100 ns each
    // gives iteration 2 and f = 0.5.
    float f = float(double(active - whole * length) / double(length));
    bool even = iteration % 2 == 0;
    float progress = f;
    switch (direction) {
    case PlaybackDirection::Normal:
        break;
    case PlaybackDirection::Reverse:
        progress = 1 - f;
        break;
    case PlaybackDirection::Alternate:
        progress = even ? f : 1 - f;
        break;
    case PlaybackDirection::AlternateReverse:
        progress = even ? 1 - f : f;
        break;
    }
    return TimingSample { iteration, easing.sample(progress), TimingPhase::Active, true, false };
}

} // namespace velloc

#pragma once

// Two sides of a ratio goal timed alternately in one loop, so machine load hits both alike: each
// round runs both once (the order swapped every round) and the ratio of their medians is
// reported. Each side is timed by the CPU time of the calling thread: on a shared machine wall
// time mostly measures how long the thread waited for a core. Both sides must do their work on
// the calling thread. Benchmark programs call it after Google Benchmark's own table.

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

namespace bench {

// The middle value (the upper one of an even count); `values` must not be empty.
inline double median(std::vector<double> values) {
    std::ranges::nth_element(values, values.begin() + static_cast<long>(values.size() / 2));
    return values[values.size() / 2];
}

// The CPU time the calling thread has used, in milliseconds.
inline double thread_cpu_ms() {
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct AlternatingResult {
    double first_median_ms { 0 };
    double second_median_ms { 0 };
    double ratio() const { return second_median_ms > 0 ? first_median_ms / second_median_ms : 0; }
};

// `first()` and `second()` are one measured unit each (a frame); `rounds` after a few warm-up
// rounds that are not counted.
template<typename First, typename Second>
AlternatingResult time_alternately(First&& first, Second&& second, int rounds, int warm_up = 5) {
    auto time = [&](auto& fn) {
        double start = thread_cpu_ms();
        fn();
        return thread_cpu_ms() - start;
    };
    std::vector<double> a;
    std::vector<double> b;
    for (int round = 0; round < warm_up + rounds; ++round) {
        double ta = 0;
        double tb = 0;
        if (round % 2 == 0) {
            ta = time(first);
            tb = time(second);
        } else {
            tb = time(second);
            ta = time(first);
        }
        if (round >= warm_up) {
            a.push_back(ta);
            b.push_back(tb);
        }
    }
    return { median(std::move(a)), median(std::move(b)) };
}

} // namespace bench

#pragma once

// What the real-window smoke programs share: checks that print as they go and count failures,
// a colour comparison in 0–255 units, the closing verdict as the exit code, and how long to wait.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/render/pixel_buffer.h"

namespace ui::smoke {

// How long a program waits for one thing to show (a frame, an event's effect, a menu) before it
// counts as missing, and for its whole run before it ends as hung. Only a failure waits that
// long: each step takes well under a second here idle, a whole run under a minute, and a shared
// machine under load can be many times slower.
inline constexpr std::chrono::seconds patience { 120 };
inline constexpr std::chrono::seconds run_limit { 600 };

inline int failures = 0;

inline void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

// Whether `c` is within `tolerance` of the colour 0xRRGGBB on each channel.
inline bool near(Rgba c, uint32_t hex, int tolerance = 14) {
    auto close = [&](float a, uint32_t b) { return std::abs(a * 255 - float(b)) < tolerance; };
    return close(c.r, hex >> 16 & 0xFF) && close(c.g, hex >> 8 & 0xFF) && close(c.b, hex & 0xFF);
}

// Prints "<name> passed" or "<name> FAILED" and gives the exit code.
inline int verdict(const char* name) {
    std::printf("%s %s\n", name, failures == 0 ? "passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}

} // namespace ui::smoke

#pragma once

// Aligns the application's reduce-motion flag with the desktop's setting once, at start-up.
// The desktop answers through the platform (GSettings "enable-animations" on GNOME); the
// environment variable QUENZA_REDUCE_MOTION ("1" or "0") overrides it, for tests and users
// without those settings. A flag the application changed itself is left alone.

namespace ui {
class App;
}

namespace velloc {

// The value last copied from the system; false before the first copy.
struct SystemReduceMotion {
    bool last_applied { false };
};

// The system's reduce-motion setting, with the environment override applied.
bool system_reduce_motion(ui::App& app);

namespace reduce_motion {
void apply_system_reduce_motion(ui::App& app);
}

} // namespace velloc

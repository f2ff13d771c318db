/*
 * Reads the reduce-motion setting from the environment or the platform and copies it into the
 * application flag, remembering the copied value so that a flag changed elsewhere can be told
 * apart.
 */
#include "velloc/reduce_motion.h"

#include <cstdlib>
#include <string_view>

#include "ui/app.h"

namespace velloc {

bool system_reduce_motion(ui::App& app) {
    if (const char* forced = std::getenv("QUENZA_REDUCE_MOTION")) {
        std::string_view value(forced);
        // An empty value counts as off yet still overrides the platform; the match is
        // case-sensitive.
        return !(value.empty() || value == "0" || value == "false");
    }
    return app.platform().reduce_motion();
}

namespace reduce_motion {

void apply_system_reduce_motion(ui::App& app) {
    // Tests decide motion themselves; the desktop must not leak into them.
    if (app.is_test_executor()) {
        return;
    }
    bool system = system_reduce_motion(app);
    const SystemReduceMotion* record = app.try_global<SystemReduceMotion>();
    bool last_applied = record ? record->last_applied : false;
    // With last_applied false, a flag already true stops here.
    if (app.reduce_motion() != last_applied) {
        return;
    }
    app.set_reduce_motion(system);
    app.default_global<SystemReduceMotion>().last_applied = system;
}

} // namespace reduce_motion

} // namespace velloc

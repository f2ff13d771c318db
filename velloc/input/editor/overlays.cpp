/*
 * Keeps the overlays as an app global under a private wrapper type, so other code reaches them
 * through these two functions; the getter answers null before anything is set.
 */
#include "velloc/input/editor/overlays.h"

#include "ui/app.h"

namespace velloc {

namespace {

struct InstalledFieldOverlays {
    std::shared_ptr<FieldOverlays> overlays;
};

} // namespace

void set_field_overlays(std::shared_ptr<FieldOverlays> overlays, ui::App& app) {
    app.set_global(InstalledFieldOverlays { std::move(overlays) });
}

std::shared_ptr<FieldOverlays> field_overlays(ui::App& app) {
    if (!app.has_global<InstalledFieldOverlays>()) {
        return nullptr;
    }
    return app.global<InstalledFieldOverlays>().overlays;
}

} // namespace velloc

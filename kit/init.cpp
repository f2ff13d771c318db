/*
 * Runs the kit's start-up steps in a fixed order, registering plugins, overlays, theme and
 * language provider.
 */
#include "kit/init.h"

#include "kit/field_overlays.h"
#include "kit/languages.h"
#include "kit/overlays.h"
#include "kit/popup_menu.h"
#include "kit/theme.h"
#include "kit/window_layers.h"
#include "ui/app.h"
#include "velloc/global_state.h"
#include "velloc/init.h"

namespace kit {

void init(ui::App& app) {
    velloc::GlobalState::init(app);
    // The lambda is a factory that receives the window, so a WindowLayers belongs to one window,
    // not to the app.
    velloc::Root::register_plugin<WindowLayers>(
        app, [](ui::Window& window, ui::Context<WindowLayers>& cx) { return WindowLayers(window, cx); });
    init_overlays(app);
    install_field_overlays(app);
    PopupMenus::register_plugin(app);
    Theme::global_mut(app);
    Theme::reconcile(app);
    velloc::init(app);
    velloc::set_language_provider(std::make_shared<KitLanguages>(), app);
}

} // namespace kit

/*
 * Shows the purge confirmation as a dialog of the widget kit and passes the user's choice to the
 * callbacks that came with the alert. `open` hands the kit a builder that makes the icon, the
 * texts and the two buttons from the shared alert; a click on a button runs the matching callback.
 * `close` is a separate call that addresses the window alone.
 */
#include "app/main_window/purge_alert.h"

#include <memory>

#include "kit/dialog.h"
#include "ui/elements/div.h"
#include "ui/elements/img.h"
#include "velloc/button.h"

namespace quenza {

namespace {

// The alert colours of the palette.
struct AlertColours {
    ui::Hsla surface { ui::rgb(0xF5F5F7) };
    ui::Hsla title { ui::rgb(0x1D1D1F) };
    ui::Hsla detail { ui::rgb(0x3A3A3C) };
    ui::Hsla confirm_fill { ui::rgb(0xE3E3E6) };
    ui::Hsla confirm_text { ui::rgb(0xD70015) };
    ui::Hsla cancel_fill { ui::rgb(0x0A64D9) };
    ui::Hsla cancel_text { ui::rgb(0xFFFFFF) };
};

// As wide as its container, 28 px high, radius 6, the label centred. A real button: it takes
// the focus, Tab moves between the two inside the alert, and enter or space clicks it.
velloc::Button alert_button(const char* id, std::string label) {
    // The calls in the chain run from left to right, so `label` is still whole when `aria_label`
    // reads it and is moved away only at the end. Fill, text colour and click listener are added
    // by the caller.
    return velloc::Button(ui::ElementId(id))
        .aria_label(label)
        .w_full()
        .h(ui::px(28))
        .rounded(ui::px(6))
        .cursor_pointer()
        .child(std::move(label));
}

} // namespace

void KitPurgeDialog::open(ui::Window& window, PurgeAlert alert) {
    // The alert moves into shared ownership because the builder outlives this call; capturing the
    // parameter by reference would leave it dangling. A shared pointer also keeps the closure
    // cheap to copy.
    auto shared = std::make_shared<PurgeAlert>(std::move(alert));
    kit::open_alert_dialog(window, window.app(), [shared](kit::Dialog d, ui::Window&, ui::App&) {
        AlertColours colours;
        // Each listener gets its own copy of its callback, so a click does not depend on the
        // builder or the alert still being there.
        auto confirm = shared->on_confirm;
        auto cancel = shared->on_cancel;
        return std::move(d)
            .w(ui::px(268))
            .p(ui::px(12))
            .rounded(ui::px(16))
            .bg(colours.surface)
            .child(ui::div()
                       .flex()
                       .flex_col()
                       .items_center()
                       .text_center()
                       .font_family(".SystemUIFont")
                       .child( // The application icon at 64 px.
                           ui::img(ui::ImageSource::from_asset("icons/app.png")).size(ui::px(64)))
                       .child(ui::div()
                                  .mt(ui::px(10))
                                  .text_size(ui::px(13))
                                  .line_height(ui::px(17))
                                  .font_weight(700)
                                  .text_color(colours.title)
                                  .child(shared->title))
                       .child(ui::div()
                                  .mt(ui::px(6))
                                  .text_size(ui::px(11.5F))
                                  .line_height(ui::px(15))
                                  .text_color(colours.detail)
                                  .child(shared->detail)))
            .footer(ui::div()
                        .flex()
                        .flex_col()
                        .w_full()
                        .gap(ui::px(8))
                        .font_family(".SystemUIFont")
                        .text_size(ui::px(13))
                        .font_weight(500)
                        .child(alert_button("purge-confirm", shared->confirm_label)
                                   .bg(colours.confirm_fill)
                                   .text_color(colours.confirm_text)
                                   .on_click([confirm](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                                       // Both callbacks are called without a test, so the alert
                                       // has to carry a callable in each. The listener does
                                       // nothing else: it does not call `close` itself.
                                       confirm(w, app);
                                   }))
                        .child(alert_button("purge-cancel", "Cancel")
                                   .bg(colours.cancel_fill)
                                   .text_color(colours.cancel_text)
                                   .on_click([cancel](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                                       cancel(w, app);
                                   })));
    });
}

// No handle to the alert is kept by `open`, so the window is all there is to name the dialog by.
void KitPurgeDialog::close(ui::Window& window) {
    kit::close_dialog(window, window.app());
}

} // namespace quenza

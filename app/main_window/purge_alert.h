#pragma once

// The purge confirmation as the widget kit's alert dialog: the app icon, the title and detail
// sentences, and a confirming and a Cancel button, in the alert colours of the palette.

#include "app/main_view/purge_dialog.h"

namespace quenza {

class KitPurgeDialog final : public PurgeDialog {
public:
    void open(ui::Window& window, PurgeAlert alert) override;
    void close(ui::Window& window) override;
};

} // namespace quenza

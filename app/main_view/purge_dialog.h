#pragma once

// What the purge confirmation needs of an alert dialog, so the main view does not depend on
// the widget kit: open one alert with a title, a detail, a confirm label and the two
// buttons' callbacks, and close it. The kit's alert dialog implements this; until it is wired,
// `RecordingPurgeDialog` keeps the last alert so tests can press its buttons.

#include <functional>
#include <optional>
#include <string>

#include "ui/window.h"

namespace quenza {

struct PurgeAlert {
    std::string title;
    std::string detail;
    std::string confirm_label;
    // Run by the "purge-confirm" and "purge-cancel" buttons; each closes the alert itself.
    std::function<void(ui::Window&, ui::App&)> on_confirm;
    std::function<void(ui::Window&, ui::App&)> on_cancel;
};

class PurgeDialog {
public:
    virtual ~PurgeDialog() = default;
    virtual void open(ui::Window& window, PurgeAlert alert) = 0;
    virtual void close(ui::Window& window) = 0;
};

// The stand-in: keeps the open alert.
class RecordingPurgeDialog final : public PurgeDialog {
public:
    void open(ui::Window&, PurgeAlert alert) override { m_alert = std::move(alert); }
    void close(ui::Window&) override { m_alert.reset(); }
    const std::optional<PurgeAlert>& alert() const { return m_alert; }

private:
    std::optional<PurgeAlert> m_alert;
};

} // namespace quenza

#pragma once

// The kit's notification list of one window: toasts that enter over 400 ms, stay for their
// display time (or until dismissed) and leave over 200 ms, drawn as a stack in the window's
// top-right corner. Time stops for shown toasts while the pointer is over the stack. Reach a
// window's list through `WindowOverlays::of(window, app)->toasts()`. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/context.h"
#include "velloc/toast.h"

namespace kit {

inline constexpr ui::Duration toast_enter = std::chrono::milliseconds(400);
inline constexpr ui::Duration toast_exit = std::chrono::milliseconds(200);
inline constexpr ui::Duration toast_display = std::chrono::seconds(4);

struct Notification {
    std::string title;
    std::string body;
};

class ToastManager {
public:
    ToastManager() = default;

    // Shows a notification; without a display time it stays until dismissed. Returns its id.
    uint64_t push(Notification notification, std::optional<ui::Duration> display,
                  ui::Context<ToastManager>& cx);
    bool dismiss(uint64_t id, ui::Context<ToastManager>& cx);
    const velloc::ToastManager<uint64_t, Notification>& toasts() const { return m_toasts; }

    ui::AnyElement render(ui::Window& window, ui::Context<ToastManager>& cx);

private:
    // Advances the toasts and keeps a tick scheduled while any remain.
    void tick(ui::Context<ToastManager>& cx);

    velloc::ToastManager<uint64_t, Notification> m_toasts { toast_enter, toast_exit };
    std::shared_ptr<velloc::ToastStackState> m_stack { std::make_shared<velloc::ToastStackState>() };
    std::optional<ui::Task<void>> m_tick;
    uint64_t m_next_id { 1 };
};

} // namespace kit

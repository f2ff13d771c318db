/*
 * Keeps a window's notifications running and draws them. `push` and `dismiss` change the list and
 * then call `tick`, which advances it by the app's clock and schedules itself again until the list
 * is empty. `m_stack` links the two halves: `render` hands it to the stack element, and `tick`
 * reads the hover and focus flags from it.
 */
#include "kit/toast.h"

#include "kit/theme.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"

namespace kit {

namespace {

// Often enough for the phase changes to land within a frame or two of their time.
constexpr ui::Duration tick_interval = std::chrono::milliseconds(50);
constexpr float stack_width_px = 320;
constexpr float stack_margin_px = 16;

} // namespace

uint64_t ToastManager::push(Notification notification, std::optional<ui::Duration> display,
                            ui::Context<ToastManager>& cx) {
    // Ids count up from 1 and are not reused when a toast goes, so an old id cannot name a newer
    // toast.
    uint64_t id = m_next_id++;
    m_toasts.push(id, std::move(notification), cx.app().now(), display);
    tick(cx);
    cx.notify();
    return id;
}

bool ToastManager::dismiss(uint64_t id, ui::Context<ToastManager>& cx) {
    bool started = m_toasts.dismiss(id, cx.app().now());
    // When the list reports that no dismissal started, nothing changed, so neither a tick nor a
    // redraw is needed.
    if (started) {
        tick(cx);
        cx.notify();
    }
    return started;
}

void ToastManager::tick(ui::Context<ToastManager>& cx) {
    if (m_toasts.advance(cx.app().now(), m_stack->hovered || m_stack->focused).changed) {
        cx.notify();
    }
    if (m_toasts.is_empty()) {
        // Ends the loop while nothing is shown; the next `push` starts it again through its own
        // call to `tick`.
        m_tick.reset();
        return;
    }
    // Assigning replaces the stored task, so a `push` or `dismiss` between two ticks restarts the
    // 50 ms wait instead of adding a second loop.
    m_tick = cx.spawn_after(tick_interval,
                            [](ToastManager& self, ui::Context<ToastManager>& cx) { self.tick(cx); });
}

ui::AnyElement ToastManager::render(ui::Window& window, ui::Context<ToastManager>& cx) {
    if (m_toasts.is_empty()) {
        return ui::into_any_element(ui::div());
    }
    const Theme& theme = Theme::global(cx.app());
    velloc::ToastStack stack("toasts", m_stack);
    for (const auto& t : m_toasts.toasts()) {
        // The stack item uses this key as it is and the card adds a suffix, so the two ids differ.
        std::string key = "toast-" + std::to_string(t.id);
        float fade = t.phase == velloc::ToastPhase::Leaving ? 0.0f : 1.0f;
        // Copied because the click handler runs after this loop, when `t` can no longer be used.
        uint64_t id = t.id;
        auto card =
            velloc::toast(key + "-card")
                .aria_label(t.payload.title)
                .flex()
                .flex_col()
                .gap(ui::px(2))
                .p(ui::px(12))
                .rounded(ui::px(theme.radius + 2))
                .border_1()
                .border_color(theme.colors.border)
                .bg(theme.colors.popover)
                .text_color(theme.colors.popover_foreground)
                .text_size(ui::px(13))
                .opacity(fade)
                .on_click([weak = cx.weak_entity(), id](const ui::ClickEvent&, ui::Window&, ui::App& app) {
                    (void)weak.update(app, [&](ToastManager& self, ui::Context<ToastManager>& cx) {
                        self.dismiss(id, cx);
                    });
                })
                .child(ui::div().font_weight(600).child(ui::text(t.payload.title)));
        // An empty body adds no child, so the column's 2 px gap does not appear under the title.
        if (!t.payload.body.empty()) {
            card = std::move(card).child(
                ui::div().text_color(theme.colors.muted_foreground).child(ui::text(t.payload.body)));
        }
        // Appends in place: assigning the builder to itself would empty it.
        (void)std::move(stack).item(key, ui::into_any_element(std::move(card)));
    }
    return ui::into_any_element(ui::div()
                                    .absolute()
                                    .top(ui::px(stack_margin_px))
                                    .right(ui::px(stack_margin_px))
                                    .w(ui::px(stack_width_px))
                                    .flex()
                                    .flex_col()
                                    .child(std::move(stack).render(window, cx)));
}

} // namespace kit

// Input that waits while a window's view reads what its handlers act on, and the window's own
// frame, which acts at once meanwhile: it moves, maximises, minimises or closes the window and
// touches nothing of the view.

#include "ui/app.h"
#include "ui/window.h"

namespace ui {

namespace {

// Frames drawn at most before a waiting key, as the platform draws them for keys typed ahead:
// an animation that keeps asking for frames must not hold the keys up.
constexpr int typed_ahead_frames = 3;

bool is_frame_control(WindowHitArea area) {
    return area == WindowHitArea::Drag || area == WindowHitArea::Minimize || area == WindowHitArea::Maximize ||
           area == WindowHitArea::Close;
}

} // namespace

void Window::release_input() {
    if (!m_input_held || m_release_posted) {
        return;
    }
    m_release_posted = true;
    // From the main loop, outside any update: the effects of each input are flushed before the
    // next one, so the window knows when a key must wait for a frame.
    m_app.m_dispatcher.dispatch_on_main(m_app.guarded([id = m_id](App& app) {
        if (Window* window = app.window(WindowHandle(id))) {
            window->dispatch_held_input();
        }
    }));
}

void Window::dispatch_held_input() {
    if (!m_release_posted || m_removed) {
        return;
    }
    m_release_posted = false;
    m_input_held = false;
    auto busy = keep_alive();
    std::vector<PlatformInput> held = std::exchange(m_held_input, {});
    for (auto input = held.begin(); input != held.end(); ++input) {
        if (m_input_held) {
            // Held again by a handler: the rest waits anew, ahead of what came meanwhile.
            m_held_input.insert(m_held_input.begin(), input, held.end());
            return;
        }
        // A key typed ahead goes to what the input before it opened (Ctrl+N, then a title for
        // the new card), so the window shows that first.
        if (std::holds_alternative<KeyDownEvent>(*input)) {
            for (int frame = 0; frame < typed_ahead_frames && !m_removed &&
                                (m_dirty || !m_next_frame_callbacks.empty());
                 ++frame) {
                on_frame_requested();
            }
        }
        if (m_removed) {
            return;
        }
        dispatch_now(*input);
    }
}

// The rules are the title bar's and the window buttons' own: a press on the title bar moves the
// window once the pointer moves, a double click on it maximises or restores, and a button acts
// when it is let go over it. Only presses that begin while input waits are taken here.
bool Window::take_frame_gesture(const PlatformInput& input) {
    auto busy = keep_alive();
    if (const auto* down = std::get_if<MouseDownEvent>(&input)) {
        m_frame_press.reset();
        if (!m_input_held || down->button != MouseButton::Left) {
            return false;
        }
        WindowHitArea area = content_hit_test(down->position);
        if (!is_frame_control(area)) {
            return false;
        }
        m_frame_press = FramePress { .area = area, .click_count = down->click_count };
        return true;
    }
    if (!m_frame_press) {
        return false;
    }
    if (const auto* move = std::get_if<MouseMoveEvent>(&input)) {
        if (move->pressed_button != MouseButton::Left) {
            // The release went elsewhere.
            m_frame_press.reset();
            return false;
        }
        if (m_frame_press->area == WindowHitArea::Drag && !m_frame_press->moving) {
            m_frame_press->moving = true;
            start_window_move();
        }
        return true;
    }
    const auto* up = std::get_if<MouseUpEvent>(&input);
    if (!up || up->button != MouseButton::Left) {
        return false;
    }
    FramePress press = *std::exchange(m_frame_press, std::nullopt);
    if (press.moving || content_hit_test(up->position) != press.area) {
        return true;
    }
    switch (press.area) {
    case WindowHitArea::Drag:
        if (press.click_count == 2) {
            titlebar_double_click();
        }
        break;
    // A double click on a button is two presses of it: the second does nothing.
    case WindowHitArea::Minimize:
        if (press.click_count == 1) {
            minimize_window();
        }
        break;
    case WindowHitArea::Maximize:
        if (press.click_count == 1) {
            toggle_maximized();
        }
        break;
    case WindowHitArea::Close:
        if (press.click_count == 1) {
            request_close();
        }
        break;
    default:
        break;
    }
    return true;
}

} // namespace ui

#pragma once

// What the app needs from the system: a main loop with timers and a wake-up, a thread pool,
// windows that deliver input and ask for frames, displays, the clipboard, URL opening and a
// few settings. SdlPlatform provides it for the desktop and HeadlessPlatform for tests (virtual
// time, simulated input). Everything here is called on the main thread unless it says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/clipboard.h"
#include "ui/cursor_style.h"
#include "ui/geometry/geometry.h"
#include "ui/input_event.h"
#include "ui/input_handler.h"
#include "ui/menu.h"
#include "ui/task.h"

namespace ui {

class Scene;

using Runnable = std::move_only_function<void()>;

class PlatformDispatcher {
public:
    virtual ~PlatformDispatcher() = default;
    // Any thread: runs `runnable` on the main loop soon, waking it if it sleeps.
    virtual void dispatch_on_main(Runnable runnable) = 0;
    // Any thread: runs `runnable` on a background thread.
    virtual void dispatch_background(Runnable runnable) = 0;
    // Runs `runnable` on the main loop once `delay` has passed on the clock below.
    virtual void dispatch_after(Duration delay, Runnable runnable) = 0;
    // Any thread.
    virtual bool is_main_thread() const = 0;
    // The monotonic clock every timing in the app reads; virtual under test.
    virtual Instant now() const = 0;
    virtual SystemTime wall_now() const = 0;
    // True for the deterministic test executor.
    virtual bool is_deterministic() const { return false; }
};

struct Display {
    uint32_t id { 0 };
    Bounds<Pixels> bounds;
    Bounds<Pixels> visible_bounds;
    float scale_factor { 1 };
};

enum class WindowAppearance { Light, Dark };

// Who draws the window's frame: the window manager (Server) or the app itself (Client).
enum class WindowDecorations { Server, Client };

// What a press at a point of a window with a client-drawn frame does: nothing special (the app
// gets it), move the window, or resize it from an edge or corner. The window buttons get their
// presses as Normal does; the app knows them apart, so that they act while its input waits.
enum class WindowHitArea {
    Normal,
    Drag,
    ResizeTop,
    ResizeBottom,
    ResizeLeft,
    ResizeRight,
    ResizeTopLeft,
    ResizeTopRight,
    ResizeBottomLeft,
    ResizeBottomRight,
    Minimize,
    Maximize,
    Close,
};

enum class WindowButton { Minimize, Maximize, Close };

// The window buttons a client-drawn title bar shows at each end, in order, as the desktop
// places them.
struct WindowButtonLayout {
    std::vector<WindowButton> left;
    std::vector<WindowButton> right { WindowButton::Minimize, WindowButton::Maximize, WindowButton::Close };
    bool operator==(const WindowButtonLayout&) const = default;
};

struct WindowOptions {
    // Screen bounds; centred on the primary display at the default size when absent.
    std::optional<Bounds<Pixels>> bounds;
    Size<Pixels> min_size;
    std::string title;
    std::string app_id;
    bool focus { true };
    bool show { true };
    // Off: the user cannot resize the window (fixed-size panels such as the settings window).
    bool resizable { true };
    // Client asks to draw the title bar and window buttons in the content; the platform keeps
    // the window manager's frame where that can't work (see window_decorations()).
    WindowDecorations decorations { WindowDecorations::Server };
};

inline constexpr Size<Pixels> default_window_size { px(760), px(560) };

// The platform's half of a window. The framework's Window installs the callbacks.
class PlatformWindow {
public:
    struct Callbacks {
        // The platform is ready for a frame (vsync, or a headless step).
        std::function<void()> on_request_frame;
        std::function<DispatchEventResult(const PlatformInput&)> on_input;
        std::function<void(bool active)> on_active_status_change;
        std::function<void()> on_resize;
        std::function<void()> on_moved;
        std::function<void()> on_appearance_changed;
        // Asked before a user-initiated close; false keeps the window open.
        std::function<bool()> on_should_close;
        // The user closed the window.
        std::function<void()> on_close;
    };

    virtual ~PlatformWindow() = default;
    virtual void set_callbacks(Callbacks callbacks) = 0;

    virtual Bounds<Pixels> bounds() const = 0;
    virtual Size<Pixels> content_size() const = 0;
    virtual float scale_factor() const = 0;
    virtual WindowAppearance appearance() const = 0;
    virtual bool is_active() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual Point<Pixels> mouse_position() const = 0;
    virtual Modifiers modifiers() const = 0;

    virtual void set_title(std::string_view title) = 0;
    virtual void activate() = 0;
    // The window has something new to show; the platform will ask for a frame.
    virtual void invalidate() = 0;
    // Shows a finished frame: the platform rasterises `scene` at its scale factor into the
    // window's pixels.
    virtual void draw(const Scene& scene) = 0;
    // The handler for text input and composition, owned by the framework window; null clears it.
    virtual void set_input_handler(PlatformInputHandler* handler) = 0;
    // The pointer's shape while it is over this window.
    virtual void set_cursor_style(CursorStyle style) = 0;
    // A press on the app's own title bar became a drag: the window follows the pointer.
    virtual void start_window_move() {}
    // The app's own title bar was double-clicked: maximises the window, or restores it.
    virtual void titlebar_double_click() { toggle_maximized(); }
    virtual void toggle_maximized() {}
    virtual void minimize() {}
    virtual bool is_maximized() const { return false; }
    // Client only when the app asked for it and the window manager left the frame to the app.
    virtual WindowDecorations window_decorations() const { return WindowDecorations::Server; }
    // With client decorations: what the content at a point is for (Normal, or Drag for a title
    // bar), asked of the last frame. The platform answers the resize edges itself.
    virtual void set_hit_test(std::function<WindowHitArea(Point<Pixels>)> content_hit_test) {
        (void)content_hit_test;
    }
    // How far a client-drawn frame (shadow, resize border) reaches into the content on each
    // side; 0 when the window manager draws the frame.
    virtual Edges<Pixels> client_inset() const { return {}; }
    virtual void show_character_palette() {}
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual PlatformDispatcher& dispatcher() = 0;

    // Runs the main loop; `on_launch` runs once the platform is ready. Returns after quit().
    virtual void run(std::function<void()> on_launch) = 0;
    virtual void quit() = 0;
    virtual void activate(bool ignoring_other_apps) = 0;
    virtual void hide() = 0;

    virtual base::Result<std::unique_ptr<PlatformWindow>> open_window(const WindowOptions& options) = 0;
    virtual std::vector<Display> displays() const = 0;

    virtual void open_url(std::string_view url) = 0;
    // URLs handed to the app by the system (a second instance, a scheme handler).
    virtual void on_open_urls(std::function<void(std::vector<std::string>)> handler) = 0;
    virtual void set_menus(const std::vector<Menu>& menus) = 0;

    virtual void write_to_clipboard(const ClipboardItem& item) = 0;
    virtual std::optional<ClipboardItem> read_from_clipboard() = 0;

    // The desktop's "reduce animations" setting.
    virtual bool reduce_motion() const = 0;
    // Where a client-drawn title bar puts its window buttons.
    virtual WindowButtonLayout window_button_layout() const { return {}; }
    virtual void beep() = 0;
};

} // namespace ui

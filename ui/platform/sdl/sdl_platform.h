#pragma once

// The desktop platform on SDL2 (X11 or Wayland). One per process, created on the main thread:
//
//     ui::SdlPlatform platform;               // fails hard when there is no display
//     ui::App app(platform);
//     app.run([](ui::App& app) { app.open_window({ .title = "…", .app_id = "…" }, build); });
//
// The app, and with it every window, goes before the platform.
//
// The loop sleeps in SDL_WaitEventTimeout until an event, the next timer of the dispatcher
// (a LoopDispatcher, woken from other threads by an SDL user event) or the end of a wheel
// gesture. Each turn runs the ready work, handles every queued event, then draws each window
// that asked for a frame once. QUENZA_SCALE (a number) overrides the scale factor, for testing
// HiDPI on an ordinary display; on X11, GDK_SCALE and GNOME's scaling factor are honoured too.

#include <SDL2/SDL.h>

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/platform/loop_dispatcher.h"
#include "ui/platform/platform.h"
#include "ui/platform/sdl/desktop_settings.h"
#include "ui/platform/sdl/sdl_cursor.h"
#include "ui/platform/sdl/window_icon.h"
#include "ui/platform/sdl/window_move.h"

namespace ui {

class SdlWindow;

class SdlPlatform final : public Platform {
public:
    // Initialises SDL's video; base::fatal when no display can be opened (use create() to
    // handle that).
    SdlPlatform();
    // As above, or the reason SDL could not start.
    static base::Result<std::unique_ptr<SdlPlatform>> create();
    // Whether SDL's video start may launch a session bus: none is named in
    // DBUS_SESSION_BUS_ADDRESS, or the address asks for one to be launched. libdbus launches it
    // by a fork whose child allocates before it execs, which hangs for good when another thread
    // held an allocator lock at the fork: the platform is then created before any thread starts.
    static bool may_launch_session_bus();
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    PlatformDispatcher& dispatcher() override { return *m_dispatcher; }
    void run(std::function<void()> on_launch) override;
    void quit() override;
    void activate(bool ignoring_other_apps) override;
    void hide() override;
    base::Result<std::unique_ptr<PlatformWindow>> open_window(const WindowOptions& options) override;
    std::vector<Display> displays() const override;
    void open_url(std::string_view url) override;
    void on_open_urls(std::function<void(std::vector<std::string>)> handler) override {
        m_open_urls_handler = std::move(handler);
    }
    void set_menus(const std::vector<Menu>& menus) override { m_menus = menus; }
    void write_to_clipboard(const ClipboardItem& item) override;
    std::optional<ClipboardItem> read_from_clipboard() override;
    bool reduce_motion() const override { return m_appearance.reduce_motion; }
    WindowButtonLayout window_button_layout() const override { return m_button_layout; }
    void beep() override;

    // A signal (SIGINT, SIGTERM, or SIGHUP when the terminal the app was started from closes)
    // asks the app to quit: `handler` runs on the main loop in place of ending it, and the app
    // quits once it is ready. Without a handler the loop ends at once.
    void on_quit_request(std::function<void()> handler) { m_quit_request_handler = std::move(handler); }
    // URLs handed over by another instance (the single-instance socket); run on the main loop.
    void deliver_open_urls(std::vector<std::string> urls);
    // The icon of windows opened from now on and of the open ones: PNG (or other image) bytes,
    // or a picture decoded already (on another thread, say).
    base::Result<void> set_window_icon(std::span<const uint8_t> image_bytes);
    void set_window_icon(IconPixels icon);
    void set_cursor_style(CursorStyle style);
    bool set_frame_cursor(WindowHitArea area) { return m_cursors.set_for_area(area); }
    const std::vector<Menu>& menus() const { return m_menus; }

    // The scale factor the display system does not report (see above), if any.
    std::optional<float> scale_override() const { return m_scale_override; }
    WindowAppearance appearance() const { return m_appearance.appearance; }
    // Re-reads the desktop settings and tells the windows when the appearance changed.
    void refresh_desktop_settings();

    // One turn of the loop without waiting: runs ready work, handles queued events, draws.
    // The smoke test steps the loop with it.
    void pump();

private:
    friend class SdlWindow;

    void wake();
    // Text input runs while one of the app's windows is active, field or not.
    void update_text_input();
    void handle_events(std::vector<SDL_Event>& batch);
    void draw_frames();
    SdlWindow* window_for(uint32_t id) const;
    void apply_icon(SDL_Window* window) const;
    std::optional<Instant> next_deadline(std::optional<Instant> timer) const;

    // First, so that SDL stays up until everything else is gone.
    struct Session {
        Session();
        ~Session();
        std::optional<std::string> error;
        bool forwarding_hangup { false };
    };
    Session m_session;
    std::unique_ptr<LoopDispatcher> m_dispatcher;
    Uint32 m_wake_event { 0 };
    std::atomic<bool> m_wake_pending { false };
    bool m_quit { false };
    std::vector<SdlWindow*> m_windows;
    std::optional<float> m_scale_override;
    // Read after SDL has started, on this thread: both connect to the session bus, and with none
    // running, two bus launches at once left SDL waiting for ever.
    DesktopSettings m_settings;
    DesktopAppearance m_appearance;
    WindowButtonLayout m_button_layout;
    std::function<void(std::vector<std::string>)> m_open_urls_handler;
    std::function<void()> m_quit_request_handler;
    std::vector<Menu> m_menus;
    std::optional<IconPixels> m_icon;
    SdlCursors m_cursors;
    WindowMover m_window_mover;
};

} // namespace ui

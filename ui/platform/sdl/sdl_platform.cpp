#include "ui/platform/sdl/sdl_platform.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "ui/platform/sdl/sdl_window.h"
#include "ui/platform/sdl/url_opener.h"
#include "ui/platform/sdl/x11_frame.h"

namespace ui {

namespace {

// The pause between frames while a window keeps asking for them (an animation).
constexpr Duration frame_interval = std::chrono::milliseconds(16);
// Frames drawn at most before a key typed ahead, for what the keys before it opened.
constexpr int typed_ahead_frames = 3;
// How long a new window waits for the window manager to say what frame it would draw.
constexpr std::chrono::milliseconds frame_extents_wait { 200 };

std::optional<float> parse_scale(const char* value) {
    if (!value || !*value) {
        return std::nullopt;
    }
    char* end = nullptr;
    float scale = std::strtof(value, &end);
    if (end == value || *end != '\0' || !(scale >= 0.5f && scale <= 8.0f)) {
        return std::nullopt;
    }
    return scale;
}

// X11 reports no HiDPI scale of its own: QUENZA_SCALE wins, then GTK's GDK_SCALE, then
// GNOME's interface scale. Elsewhere (Wayland) SDL's drawable size tells it.
std::optional<float> unreported_scale(const DesktopAppearance& settings) {
    if (std::optional<float> scale = parse_scale(std::getenv("QUENZA_SCALE"))) {
        return scale;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11") {
        return std::nullopt;
    }
    if (std::optional<float> scale = parse_scale(std::getenv("GDK_SCALE"))) {
        return scale;
    }
    if (settings.scaling_factor > 1 && settings.scaling_factor <= 8) {
        return static_cast<float>(settings.scaling_factor);
    }
    return std::nullopt;
}

uint32_t event_window_id(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_TEXTEDITING_EXT:
        return event.editExt.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

// SDL turns SIGINT and SIGTERM into SDL_QUIT; a hang-up (the terminal the app was started from
// closed) takes the same road instead of ending the process at once. kill() is safe in a handler.
void forward_hangup(int) {
    kill(getpid(), SIGTERM);
}

bool is_keyboard_event(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT ||
           event.type == SDL_TEXTEDITING || event.type == SDL_TEXTEDITING_EXT;
}

} // namespace

SdlPlatform::Session::Session() {
    // Long compositions arrive whole (SDL_TEXTEDITING_EXT) instead of cut at 32 bytes.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Closing the last window is the app's decision; SDL_QUIT then only means a signal.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // An ordinary desktop app: leave the compositor on.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The press that activates a window is the window's too (a drag on its title bar), marked
    // as the first; SDL would drop it when the focus came just before it, which on a loaded
    // machine is a matter of chance.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return;
    }
    // Started under nohup, a hang-up stays ignored.
    struct sigaction hangup {};
    if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler == SIG_DFL) {
        hangup.sa_handler = forward_hangup;
        sigemptyset(&hangup.sa_mask);
        hangup.sa_flags = SA_RESTART;
        forwarding_hangup = sigaction(SIGHUP, &hangup, nullptr) == 0;
    }
}

SdlPlatform::Session::~Session() {
    if (error) {
        return;
    }
    // SDL takes its SIGTERM handler back with it.
    if (forwarding_hangup) {
        signal(SIGHUP, SIG_DFL);
    }
    SDL_Quit();
}

SdlPlatform::SdlPlatform() {
    if (m_session.error) {
        base::fatal(fmt::format("cannot open a window: {}", *m_session.error));
    }
    m_wake_event = SDL_RegisterEvents(1);
    m_dispatcher = std::make_unique<LoopDispatcher>([this] { wake(); });
    m_appearance = m_settings.read();
    m_scale_override = unreported_scale(m_appearance);
    m_button_layout = read_window_button_layout();
    SDL_StopTextInput();
}

bool SdlPlatform::may_launch_session_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return !address || std::string_view(address).find("autolaunch:") != std::string_view::npos;
}

base::Result<std::unique_ptr<SdlPlatform>> SdlPlatform::create() {
    // SDL counts initialisations: this one only tells whether the platform's own will work.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return base::fail("cannot open a window: {}", SDL_GetError());
    }
    auto platform = std::make_unique<SdlPlatform>();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return platform;
}

SdlPlatform::~SdlPlatform() {
    // Windows belong to the app; any still open here are not drawn again.
    m_windows.clear();
    m_dispatcher.reset();
}

void SdlPlatform::wake() {
    if (m_wake_pending.exchange(true)) {
        return;
    }
    SDL_Event event {};
    event.type = m_wake_event;
    SDL_PushEvent(&event);
}

void SdlPlatform::quit() {
    m_quit = true;
    wake();
}

void SdlPlatform::run(std::function<void()> on_launch) {
    m_quit = false;
    // A wake-up left from an earlier run must not silence the ones to come.
    m_wake_pending = false;
    if (on_launch) {
        on_launch();
    }
    std::vector<SDL_Event> batch;
    while (!m_quit) {
        m_dispatcher->run_ready();
        if (m_quit) {
            break;
        }
        draw_frames();
        // Work the frames queued, and the next timer including the ones they started.
        std::optional<Instant> deadline = next_deadline(m_dispatcher->run_ready());
        if (m_quit) {
            break;
        }
        SDL_Event event;
        int got = 0;
        if (!deadline) {
            got = SDL_WaitEvent(&event);
        } else {
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - m_dispatcher->now()).count();
            got = wait <= 0
                      ? SDL_PollEvent(&event)
                      : SDL_WaitEventTimeout(&event, static_cast<int>(std::min<int64_t>(wait, INT_MAX)));
        }
        batch.clear();
        if (got) {
            batch.push_back(event);
            while (SDL_PollEvent(&event)) {
                batch.push_back(event);
            }
        }
        handle_events(batch);
    }
}

void SdlPlatform::pump() {
    m_dispatcher->run_ready();
    std::vector<SDL_Event> batch;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        batch.push_back(event);
    }
    handle_events(batch);
    m_dispatcher->run_ready();
    draw_frames();
    m_dispatcher->run_ready();
}

std::optional<Instant> SdlPlatform::next_deadline(std::optional<Instant> timer) const {
    std::optional<Instant> deadline = timer;
    auto consider = [&](Instant when) { deadline = deadline ? std::min(*deadline, when) : when; };
    for (SdlWindow* window : m_windows) {
        if (std::optional<Instant> scroll_end = window->input().scroll_end_deadline()) {
            consider(*scroll_end);
        }
        if (window->needs_frame()) {
            consider(m_dispatcher->now() + frame_interval);
        }
    }
    return deadline;
}

SdlWindow* SdlPlatform::window_for(uint32_t id) const {
    for (SdlWindow* window : m_windows) {
        if (window->id() == id) {
            return window;
        }
    }
    return nullptr;
}

void SdlPlatform::handle_events(std::vector<SDL_Event>& batch) {
    Instant now = m_dispatcher->now();
    for (SDL_Event& event : batch) {
        if (event.type == m_wake_event) {
            m_wake_pending = false;
            continue;
        }
        if (event.type == SDL_QUIT) {
            if (m_quit_request_handler) {
                m_quit_request_handler();
            } else {
                m_quit = true;
            }
            continue;
        }
        if (event.type == SDL_DISPLAYEVENT) {
            for (SdlWindow* window : std::vector(m_windows)) {
                if (window_for(window->id()) == window) {
                    window->handle_event(SDL_Event { .window = { .type = SDL_WINDOWEVENT,
                                                                 .windowID = window->id(),
                                                                 .event = SDL_WINDOWEVENT_DISPLAY_CHANGED } },
                                         now);
                }
            }
            continue;
        }
        if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
            for (SdlWindow* window : m_windows) {
                window->textures_lost();
            }
            continue;
        }
        SdlWindow* window = window_for(event_window_id(event));
        if (!window && is_keyboard_event(event)) {
            auto active = std::ranges::find_if(m_windows, [](SdlWindow* w) { return w->is_active(); });
            window = active == m_windows.end() ? nullptr : *active;
        }
        if (window && event.type == SDL_KEYDOWN) {
            // Keys typed ahead while the app was busy go to what the keys before them opened
            // (Ctrl+N, then a title for the new card): the window shows that first.
            auto open = [&] { return std::ranges::find(m_windows, window) != m_windows.end(); };
            for (int frame = 0; frame < typed_ahead_frames && open() && window->needs_frame(); ++frame) {
                m_dispatcher->run_ready();
                if (open()) {
                    window->request_frame();
                }
            }
            if (!open()) {
                window = nullptr;
            }
        }
        if (window) {
            window->handle_event(event, now);
        }
        if (event.type == SDL_TEXTEDITING_EXT) {
            SDL_free(event.editExt.text);
            event.editExt.text = nullptr;
        }
    }
    for (SdlWindow* window : std::vector(m_windows)) {
        if (window_for(window->id()) == window) {
            window->finish_batch();
        }
    }
    now = m_dispatcher->now();
    for (SdlWindow* window : std::vector(m_windows)) {
        if (window_for(window->id()) == window) {
            window->input().fire_timers(now);
        }
    }
    m_window_mover.settle();
}

void SdlPlatform::draw_frames() {
    for (SdlWindow* window : std::vector(m_windows)) {
        if (window_for(window->id()) == window) {
            window->request_frame();
        }
    }
}

void SdlPlatform::update_text_input() {
    // SDL makes text of the keys it reads from the window system only while text input runs, and
    // it reads everything queued at once: keys typed while the app was busy after a key that
    // focuses a field (Ctrl+N, then the title) were read while no field had the focus. Kept on
    // while a window is open, they carry their text, and the window keeps it for the field until
    // that is drawn; the keys that come with the focus, read before the window knows it is
    // active, too. Keys reach only an active window, and an input method then sees keys outside
    // fields too.
    bool wanted = !m_windows.empty();
    if (wanted && !SDL_IsTextInputActive()) {
        SDL_StartTextInput();
    } else if (!wanted && SDL_IsTextInputActive()) {
        SDL_StopTextInput();
    }
}

void SdlPlatform::activate(bool) {
    for (SdlWindow* window : m_windows) {
        SDL_RestoreWindow(window->sdl_window());
    }
    if (!m_windows.empty()) {
        m_windows.back()->activate();
    }
}

void SdlPlatform::hide() {
    for (SdlWindow* window : m_windows) {
        SDL_MinimizeWindow(window->sdl_window());
    }
}

namespace {

// The usable area of the display holding `point`, or of the primary display.
bool usable_area(std::optional<SDL_Point> point, SDL_Rect& area) {
    int display = 0;
    if (point) {
        for (int index = 0; index < SDL_GetNumVideoDisplays(); ++index) {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(index, &bounds) == 0 && SDL_PointInRect(&*point, &bounds)) {
                display = index;
                break;
            }
        }
    }
    return SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > 0 && area.h > 0;
}

} // namespace

base::Result<std::unique_ptr<PlatformWindow>> SdlPlatform::open_window(const WindowOptions& options) {
    // Window units are device pixels on X11; a scale override makes a logical pixel larger.
    float units = m_scale_override.value_or(1.0f);
    auto to_units = [units](Pixels value) { return static_cast<int>(std::lround(value.value * units)); };
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    Size<Pixels> size = default_window_size;
    if (options.bounds) {
        x = to_units(options.bounds->origin.x);
        y = to_units(options.bounds->origin.y);
        size = options.bounds->size;
    }
    if (!options.app_id.empty()) {
        // The X11 class and Wayland app id that match the window to the .desktop file. Adding
        // a variable here races with any thread reading the environment (fontconfig's start
        // does): a program sets both before it starts threads, and these calls then leave the
        // environment alone.
        setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 0);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id.c_str(), 0);
        SDL_SetHint(SDL_HINT_APP_NAME, options.app_id.c_str());
    }
    // Created hidden: a window drawing its own title bar is borderless before the window manager
    // first frames it, and any window is fitted to the frame it will get before it is shown.
    bool client_frame = options.decorations == WindowDecorations::Client;
    Uint32 flags =
        (options.resizable ? SDL_WINDOW_RESIZABLE : 0) | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    int width = std::max(1, to_units(size.width));
    int height = std::max(1, to_units(size.height));
    int min_width = to_units(options.min_size.width);
    int min_height = to_units(options.min_size.height);
    // A window never opens larger than the display's usable area (panels and docks left out),
    // so its title bar and edges stay reachable; its minimum size gives way likewise.
    SDL_Rect usable {};
    bool has_usable = usable_area(options.bounds ? std::optional(SDL_Point { x, y }) : std::nullopt, usable);
    if (has_usable) {
        width = std::min(width, usable.w);
        height = std::min(height, usable.h);
        min_width = std::min(min_width, usable.w);
        min_height = std::min(min_height, usable.h);
        if (options.bounds) {
            x = std::clamp(x, usable.x, usable.x + usable.w - width);
            y = std::clamp(y, usable.y, usable.y + usable.h - height);
        }
    }
    SDL_Window* sdl_window = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags);
    if (!sdl_window) {
        return base::fail("cannot open a window: {}", SDL_GetError());
    }
    if (min_width > 0 || min_height > 0) {
        SDL_SetWindowMinimumSize(sdl_window, std::max(1, min_width), std::max(1, min_height));
    }
    apply_icon(sdl_window);
    // Without a window manager nobody would move, resize or maximise the window for the app's
    // title bar: it keeps the plain frame then.
    // A window manager that would keep its title bar on a borderless window says so in the frame
    // it expects to draw; the window then keeps that frame. Asked before the window is shown, so
    // it never changes its frame on screen.
    WindowDecorations decorations = WindowDecorations::Server;
    std::optional<FrameExtents> expected;
    bool managed = x11_has_window_manager(sdl_window);
    if (client_frame && managed) {
        decorations = WindowDecorations::Client;
        SDL_SetWindowBordered(sdl_window, SDL_FALSE);
        expected = x11_expected_frame_extents(sdl_window, frame_extents_wait);
        if (expected && draws_title_bar(*expected)) {
            decorations = WindowDecorations::Server;
            SDL_SetWindowBordered(sdl_window, SDL_TRUE);
        }
    } else if (managed && options.show) {
        expected = x11_expected_frame_extents(sdl_window, frame_extents_wait);
    }
    // The frame's title bar and edges must fit on screen too, not only the content. Done before
    // the window below reads its size, so that the content is laid out at the size it gets.
    if (expected && has_usable && decorations == WindowDecorations::Server) {
        SDL_Rect content { x, y, width, height };
        SDL_GetWindowPosition(sdl_window, &content.x, &content.y);
        SDL_Rect fitted = fit_to_work_area(content, *expected, usable, options.bounds.has_value());
        if (fitted.w != width || fitted.h != height) {
            // SDL would not shrink the window below its minimum size.
            bool has_minimum = min_width > 0 || min_height > 0;
            if (has_minimum) {
                SDL_SetWindowMinimumSize(sdl_window, 1, 1);
            }
            SDL_SetWindowSize(sdl_window, fitted.w, fitted.h);
            if (has_minimum) {
                SDL_SetWindowMinimumSize(sdl_window, std::max(1, std::min(min_width, fitted.w)),
                                         std::max(1, std::min(min_height, fitted.h)));
            }
        }
        // With the north-west gravity SDL asks for, the window manager puts the frame's corner
        // where the window is asked to go.
        SDL_SetWindowPosition(sdl_window, fitted.x - static_cast<int>(expected->left),
                              fitted.y - static_cast<int>(expected->top));
    }
    auto window = std::make_unique<SdlWindow>(*this, sdl_window, decorations, options.resizable);
    if (!window->can_present()) {
        return base::fail("cannot draw into a window: {}", SDL_GetError());
    }
    if (options.show) {
        SDL_ShowWindow(sdl_window);
    }
    if (client_frame && options.show) {
        // Without an answer beforehand, the frame reported once the window is mapped decides.
        if (std::optional<FrameExtents> extents = expected ? std::nullopt : x11_frame_extents(sdl_window);
            decorations == WindowDecorations::Client && extents && draws_title_bar(*extents)) {
            window->use_server_decorations();
        }
    }
    if (options.show && options.focus) {
        window->activate();
    }
    return window;
}

std::vector<Display> SdlPlatform::displays() const {
    std::vector<Display> result;
    float scale = m_scale_override.value_or(1.0f);
    auto logical = [scale](const SDL_Rect& rect) {
        return Bounds<Pixels> { { px(float(rect.x) / scale), px(float(rect.y) / scale) },
                                { px(float(rect.w) / scale), px(float(rect.h) / scale) } };
    };
    int count = SDL_GetNumVideoDisplays();
    for (int index = 0; index < count; ++index) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(index, &bounds) != 0) {
            continue;
        }
        SDL_Rect usable = bounds;
        SDL_GetDisplayUsableBounds(index, &usable);
        result.push_back({ static_cast<uint32_t>(index + 1), logical(bounds), logical(usable), scale });
    }
    return result;
}

void SdlPlatform::open_url(std::string_view url) {
    if (auto opened = spawn_url_opener(url); !opened) {
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "open_url: %s",
                    fmt::format("{:#}", opened.error()).c_str());
    }
}

void SdlPlatform::deliver_open_urls(std::vector<std::string> urls) {
    m_dispatcher->dispatch_on_main([this, urls = std::move(urls)]() mutable {
        if (m_open_urls_handler) {
            m_open_urls_handler(std::move(urls));
        }
    });
}

void SdlPlatform::write_to_clipboard(const ClipboardItem& item) {
    SDL_SetClipboardText(item.text_value.c_str());
}

std::optional<ClipboardItem> SdlPlatform::read_from_clipboard() {
    if (!SDL_HasClipboardText()) {
        return std::nullopt;
    }
    char* text = SDL_GetClipboardText();
    if (!text) {
        return std::nullopt;
    }
    ClipboardItem item = ClipboardItem::plain(text);
    SDL_free(text);
    return item;
}

void SdlPlatform::beep() {
    // X11 has no bell through SDL; a brief flash of the active window's task-bar entry is the
    // closest signal.
    for (SdlWindow* window : m_windows) {
        if (window->is_active()) {
            SDL_FlashWindow(window->sdl_window(), SDL_FLASH_BRIEFLY);
            return;
        }
    }
}

base::Result<void> SdlPlatform::set_window_icon(std::span<const uint8_t> image_bytes) {
    set_window_icon(TRY(decode_window_icon(image_bytes)));
    return {};
}

void SdlPlatform::set_window_icon(IconPixels icon) {
    m_icon = std::move(icon);
    for (SdlWindow* window : m_windows) {
        apply_icon(window->sdl_window());
    }
}

void SdlPlatform::apply_icon(SDL_Window* window) const {
    if (!m_icon) {
        return;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(m_icon->argb.data()), m_icon->width,
                                           m_icon->height, 32, m_icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}

void SdlPlatform::set_cursor_style(CursorStyle style) {
    m_cursors.set(style);
}

void SdlPlatform::refresh_desktop_settings() {
    DesktopAppearance appearance = m_settings.read();
    if (appearance == m_appearance) {
        return;
    }
    bool appearance_changed = appearance.appearance != m_appearance.appearance;
    m_appearance = appearance;
    if (appearance_changed) {
        for (SdlWindow* window : std::vector(m_windows)) {
            if (window_for(window->id()) == window) {
                window->notify_appearance_changed();
            }
        }
    }
}

} // namespace ui

#include "ui/platform/sdl/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "ui/platform/sdl/sdl_keys.h"
#include "ui/platform/sdl/sdl_platform.h"
#include "ui/platform/sdl/window_move.h"
#include "ui/platform/window_frame.h"

namespace ui {

namespace {

// Places the IME's candidate window; `scale` is logical pixels per window unit.
void set_candidate_rect(Bounds<Pixels> rect, float scale) {
    SDL_Rect units { static_cast<int>(std::floor(rect.origin.x.value / scale)),
                     static_cast<int>(std::floor(rect.origin.y.value / scale)),
                     static_cast<int>(std::ceil(rect.size.width.value / scale)),
                     static_cast<int>(std::ceil(rect.size.height.value / scale)) };
    SDL_SetTextInputRect(&units);
}

// A GPU a renderer could use shows as a DRM render node. Without one SDL's accelerated
// renderers run on the software GL stack, which costs start-up time, memory and a frame's CPU
// in its own threads just to copy our pixels to the screen: the window surface does that alone.
bool has_hardware_renderer() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

// Cairo's ARGB32 words, with or without the alpha byte, at 32 bits a pixel.
bool holds_cairo_pixels(const SDL_Surface& surface) {
    return surface.format->format == SDL_PIXELFORMAT_ARGB8888 ||
           surface.format->format == SDL_PIXELFORMAT_RGB888;
}

// A press SDL would hand to the window manager never reaches the app. Title bars therefore
// answer Normal: the app's own title bar starts the move itself once the pointer moves after a
// press, and sees the double click that maximises; only the edges go to the window manager.
SDL_HitTestResult sdl_hit_test(SDL_Window*, const SDL_Point* area, void* data) {
    const auto* window = static_cast<const SdlWindow*>(data);
    switch (window->hit_test({ px(float(area->x)), px(float(area->y)) })) {
    case WindowHitArea::ResizeTop:
        return SDL_HITTEST_RESIZE_TOP;
    case WindowHitArea::ResizeBottom:
        return SDL_HITTEST_RESIZE_BOTTOM;
    case WindowHitArea::ResizeLeft:
        return SDL_HITTEST_RESIZE_LEFT;
    case WindowHitArea::ResizeRight:
        return SDL_HITTEST_RESIZE_RIGHT;
    case WindowHitArea::ResizeTopLeft:
        return SDL_HITTEST_RESIZE_TOPLEFT;
    case WindowHitArea::ResizeTopRight:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
    case WindowHitArea::ResizeBottomLeft:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case WindowHitArea::ResizeBottomRight:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    case WindowHitArea::Normal:
    case WindowHitArea::Drag:
    case WindowHitArea::Minimize:
    case WindowHitArea::Maximize:
    case WindowHitArea::Close:
        return SDL_HITTEST_NORMAL;
    }
    return SDL_HITTEST_NORMAL;
}

} // namespace

SdlWindow::SdlWindow(SdlPlatform& platform, SDL_Window* window, WindowDecorations decorations, bool resizable)
    : m_platform(platform), m_window(window), m_id(SDL_GetWindowID(window)), m_decorations(decorations),
      m_resizable(resizable) {
    m_core = std::make_shared<Core>(SdlInputTranslator::Target {});
    Core* core = m_core.get();
    core->input = SdlInputTranslator(SdlInputTranslator::Target {
        .dispatch = [core](const PlatformInput& input) -> DispatchEventResult {
            if (!core->callbacks.on_input || core->closed) {
                return {};
            }
            DispatchEventResult result = core->callbacks.on_input(input);
            if (!core->closed) {
                core->gestures->observe(input);
            }
            return result;
        },
        .input_handler = [core] { return core->closed ? nullptr : core->input_handler; },
        .set_candidate_rect = [core](Bounds<Pixels> rect) { set_candidate_rect(rect, core->position_scale); },
    });
    core->gestures =
        std::make_unique<TouchGestures>(platform.dispatcher(), [core](const PlatformInput& input) {
            if (core->callbacks.on_input && !core->closed) {
                core->callbacks.on_input(input);
            }
        });
    if (has_hardware_renderer()) {
        m_renderer = SDL_CreateRenderer(window, -1, 0);
    } else {
        // SDL's own framebuffer for the window (shared-memory X images), not one made from a
        // renderer; the environment may still say otherwise.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        m_surface = SDL_GetWindowSurface(window);
    }
    m_core->position_scale = position_scale();
    m_core->input.set_position_scale(m_core->position_scale);
    m_active = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    m_platform.m_windows.push_back(this);
    m_platform.update_text_input();
    if (m_decorations == WindowDecorations::Client) {
        SDL_SetWindowHitTest(window, sdl_hit_test, this);
    }
}

void SdlWindow::use_server_decorations() {
    if (m_decorations == WindowDecorations::Server) {
        return;
    }
    m_decorations = WindowDecorations::Server;
    SDL_SetWindowHitTest(m_window, nullptr, nullptr);
    SDL_SetWindowBordered(m_window, SDL_TRUE);
    m_needs_frame = true;
}

WindowHitArea SdlWindow::hit_test(Point<Pixels> point) const {
    if (m_decorations != WindowDecorations::Client) {
        return WindowHitArea::Normal;
    }
    float scale = m_core->position_scale;
    Point<Pixels> logical { px(point.x.value * scale), px(point.y.value * scale) };
    return client_frame_hit_test(logical, content_size(), m_resizable && !is_maximized() && !is_fullscreen(),
                                 m_content_hit_test);
}

SdlWindow::~SdlWindow() {
    m_core->closed = true;
    m_core->input_handler = nullptr;
    std::erase(m_platform.m_windows, this);
    if (m_texture) {
        SDL_DestroyTexture(m_texture);
    }
    if (m_renderer) {
        SDL_DestroyRenderer(m_renderer);
    }
    SDL_DestroyWindow(m_window);
    m_platform.update_text_input();
}

Size<int> SdlWindow::drawable_size() const {
    Size<int> size;
    if (!m_renderer || SDL_GetRendererOutputSize(m_renderer, &size.width, &size.height) != 0) {
        SDL_GetWindowSize(m_window, &size.width, &size.height);
    }
    return size;
}

float SdlWindow::scale_factor() const {
    if (std::optional<float> scale = m_platform.scale_override()) {
        return *scale;
    }
    int window_width = 0;
    int window_height = 0;
    SDL_GetWindowSize(m_window, &window_width, &window_height);
    Size<int> drawable = drawable_size();
    return window_width > 0 && drawable.width > 0 ? float(drawable.width) / float(window_width) : 1.0f;
}

float SdlWindow::position_scale() const {
    int window_width = 0;
    int window_height = 0;
    SDL_GetWindowSize(m_window, &window_width, &window_height);
    Size<int> drawable = drawable_size();
    float pixel_ratio =
        window_width > 0 && drawable.width > 0 ? float(drawable.width) / float(window_width) : 1.0f;
    return pixel_ratio / scale_factor();
}

Bounds<Pixels> SdlWindow::bounds() const {
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(m_window, &x, &y);
    // SDL reports where the content sits, but a window is opened (and moved) by where its frame
    // goes: the frame's origin is what places it again at the same spot.
    int top = 0;
    int left = 0;
    if (SDL_GetWindowBordersSize(m_window, &top, &left, nullptr, nullptr) == 0) {
        x -= left;
        y -= top;
    }
    float scale = position_scale();
    return { { px(float(x) * scale), px(float(y) * scale) }, content_size() };
}

Size<Pixels> SdlWindow::content_size() const {
    Size<int> drawable = drawable_size();
    float scale = scale_factor();
    return { px(float(drawable.width) / scale), px(float(drawable.height) / scale) };
}

WindowAppearance SdlWindow::appearance() const {
    return m_platform.appearance();
}

bool SdlWindow::is_fullscreen() const {
    return (SDL_GetWindowFlags(m_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void SdlWindow::start_window_move() {
    if (m_platform.m_window_mover.start(m_window)) {
        // The window manager has the pointer now; the release goes to it, not to us.
        m_core->input.forget_pressed_buttons();
    }
}

void SdlWindow::toggle_maximized() {
    if (is_maximized()) {
        SDL_RestoreWindow(m_window);
    } else {
        SDL_MaximizeWindow(m_window);
    }
}

void SdlWindow::minimize() {
    SDL_MinimizeWindow(m_window);
}

bool SdlWindow::is_maximized() const {
    return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED) != 0;
}

void SdlWindow::set_title(std::string_view title) {
    SDL_SetWindowTitle(m_window, std::string(title).c_str());
}

void SdlWindow::activate() {
    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);
}

void SdlWindow::set_input_handler(PlatformInputHandler* handler) {
    if (handler == m_core->input_handler) {
        return;
    }
    m_core->input_handler = handler;
    m_platform.update_text_input();
    m_core->input.update_candidate_rect();
}

void SdlWindow::request_frame() {
    if (!m_needs_frame) {
        return;
    }
    m_needs_frame = false;
    int frames_before = m_frames_drawn;
    std::shared_ptr<Core> core = m_core;
    if (core->callbacks.on_request_frame) {
        core->callbacks.on_request_frame();
    }
    if (core->closed) {
        return;
    }
    if (std::exchange(m_exposed, false)) {
        present_again();
    }
    // The caret may have moved with the frame; keep the IME's candidates beside it. Asked
    // after the frame, not while it is drawn, since the handler runs app updates.
    if (m_frames_drawn != frames_before && core->input_handler && SDL_IsTextInputActive()) {
        core->input.update_candidate_rect();
    }
}

// The texture, or the window surface, still holds the last frame whole: only the screen lost it.
void SdlWindow::present_again() {
    // A window of another size has a frame of that size coming, drawn whole.
    if (m_frames_drawn == 0 || m_upload_whole || drawable_size() != m_texture_size) {
        return;
    }
    if (m_renderer) {
        if (m_texture) {
            SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
            SDL_RenderPresent(m_renderer);
        }
    } else if (m_surface) {
        SDL_UpdateWindowSurface(m_window);
    }
}

void SdlWindow::draw(const Scene& scene) {
    if (!m_renderer && !m_surface) {
        return;
    }
    Size<int> size = drawable_size();
    if (!m_renderer) {
        // A resize replaces the surface, also one to the same size; the new one starts blank.
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface) {
            return;
        }
        bool replaced = surface != std::exchange(m_surface, surface);
        size = { m_surface->w, m_surface->h };
        if (replaced || m_texture_size != size) {
            m_texture_size = size;
            m_upload_whole = true;
        }
    }
    if (size.width <= 0 || size.height <= 0) {
        return;
    }
    if (m_renderer && (!m_texture || m_texture_size != size)) {
        if (m_texture) {
            SDL_DestroyTexture(m_texture);
        }
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      size.width, size.height);
        m_texture_size = size;
        m_upload_whole = true;
        if (!m_texture) {
            return;
        }
    }
    if (!m_cairo) {
        m_cairo = std::make_unique<CairoRenderer>();
    }
    if (!m_renderer) {
        if (holds_cairo_pixels(*m_surface)) {
            draw_into_surface(scene, size);
        } else {
            present_to_surface(render_frame(scene, size), m_last_damage);
        }
        if (m_capture_next && (!SDL_MUSTLOCK(m_surface) || SDL_LockSurface(m_surface) == 0)) {
            // Read back from the surface, as shown.
            m_capture_next = false;
            PixelBuffer captured(size.width, size.height);
            if (SDL_ConvertPixels(size.width, size.height, m_surface->format->format, m_surface->pixels,
                                  m_surface->pitch, SDL_PIXELFORMAT_ARGB8888, captured.view().data,
                                  captured.stride()) == 0) {
                m_captured = std::move(captured);
            }
            if (SDL_MUSTLOCK(m_surface)) {
                SDL_UnlockSurface(m_surface);
            }
        }
        ++m_frames_drawn;
        return;
    }
    PixelView frame = render_frame(scene, size);
    for (const DeviceRect& rect : m_last_damage) {
        const SDL_Rect area { rect.x, rect.y, rect.width, rect.height };
        SDL_UpdateTexture(m_texture, &area, frame.data + ptrdiff_t(rect.y) * frame.stride + rect.x * 4,
                          frame.stride);
    }
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    if (m_capture_next) {
        m_capture_next = false;
        PixelBuffer captured(size.width, size.height);
        if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, captured.view().data,
                                 captured.stride()) == 0) {
            m_captured = std::move(captured);
        }
    }
    SDL_RenderPresent(m_renderer);
    ++m_frames_drawn;
}

// Frames are drawn into a buffer of our own, which keeps the last frame (a locked texture's
// pixels needn't), and only what changed is uploaded.
PixelView SdlWindow::render_frame(const Scene& scene, Size<int> size) {
    if (m_frame.width() != size.width || m_frame.height() != size.height) {
        m_frame = PixelBuffer(size.width, size.height);
        m_upload_whole = true;
    }
    PixelView frame = m_frame.view();
    m_last_damage = m_cairo->render_changes(scene, frame, scale_factor(), white());
    if (m_upload_whole) {
        m_upload_whole = false;
        m_last_damage.assign(1, { 0, 0, size.width, size.height });
    }
    return frame;
}

// A window surface laid out as Cairo's pixels are keeps the last frame as a buffer of ours
// would: frames are drawn straight into it, and showing one copies nothing. A new surface
// (after a resize) starts blank and is drawn whole.
void SdlWindow::draw_into_surface(const Scene& scene, Size<int> size) {
    if (SDL_MUSTLOCK(m_surface) && SDL_LockSurface(m_surface) != 0) {
        return;
    }
    PixelView target { static_cast<uint8_t*>(m_surface->pixels), size.width, size.height, m_surface->pitch };
    std::vector<DeviceRect> damage;
    if (std::exchange(m_upload_whole, false)) {
        m_cairo->render(scene, target, scale_factor(), white());
        damage.assign(1, { 0, 0, size.width, size.height });
    } else {
        damage = m_cairo->render_changes(scene, target, scale_factor(), white());
    }
    if (SDL_MUSTLOCK(m_surface)) {
        SDL_UnlockSurface(m_surface);
    }
    std::vector<SDL_Rect> shown;
    for (const DeviceRect& rect : damage) {
        shown.push_back({ rect.x, rect.y, rect.width, rect.height });
    }
    if (!shown.empty()) {
        SDL_UpdateWindowSurfaceRects(m_window, shown.data(), int(shown.size()));
    }
}

// Only the damaged rectangles are converted into the surface and shown.
void SdlWindow::present_to_surface(const PixelView& frame, const std::vector<DeviceRect>& damage) {
    if (SDL_MUSTLOCK(m_surface) && SDL_LockSurface(m_surface) != 0) {
        return;
    }
    const int bytes = m_surface->format->BytesPerPixel;
    std::vector<SDL_Rect> shown;
    shown.reserve(damage.size());
    for (const DeviceRect& rect : damage) {
        const int x = std::clamp(rect.x, 0, m_surface->w);
        const int y = std::clamp(rect.y, 0, m_surface->h);
        const int width = std::min(rect.x + rect.width, m_surface->w) - x;
        const int height = std::min(rect.y + rect.height, m_surface->h) - y;
        if (width <= 0 || height <= 0) {
            continue;
        }
        auto* target = static_cast<uint8_t*>(m_surface->pixels) + ptrdiff_t(y) * m_surface->pitch + x * bytes;
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888,
                          frame.data + ptrdiff_t(y) * frame.stride + x * 4, frame.stride,
                          m_surface->format->format, target, m_surface->pitch);
        shown.push_back({ x, y, width, height });
    }
    if (SDL_MUSTLOCK(m_surface)) {
        SDL_UnlockSurface(m_surface);
    }
    if (!shown.empty()) {
        SDL_UpdateWindowSurfaceRects(m_window, shown.data(), int(shown.size()));
    }
}

void SdlWindow::handle_event(const SDL_Event& event, Instant now) {
    std::shared_ptr<Core> core = m_core;
    core->input.process(event, now);
    if (core->closed) {
        return;
    }
    if (event.type == SDL_MOUSEMOTION && m_decorations == WindowDecorations::Client) {
        show_frame_cursor(hit_test({ px(float(event.motion.x)), px(float(event.motion.y)) }));
    }
    if (event.type == SDL_WINDOWEVENT) {
        handle_window_event(event.window);
    }
}

void SdlWindow::set_cursor_style(CursorStyle style) {
    m_cursor = style;
    SDL_Window* focus = SDL_GetMouseFocus();
    if ((!focus || focus == m_window) && !m_frame_cursor) {
        m_platform.set_cursor_style(style);
    }
}

// Over the resize band of a client-drawn frame the pointer shows the edge's arrows; elsewhere
// the content's own cursor.
void SdlWindow::show_frame_cursor(WindowHitArea area) {
    bool on_edge = m_platform.set_frame_cursor(area);
    if (m_frame_cursor && !on_edge) {
        m_platform.set_cursor_style(m_cursor);
    }
    m_frame_cursor = on_edge;
}

void SdlWindow::handle_window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_ENTER:
        m_frame_cursor = false;
        m_platform.set_cursor_style(m_cursor);
        break;
    case SDL_WINDOWEVENT_SHOWN:
        m_needs_frame = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // X keeps nothing of what another window covered: without a compositor, what it
        // uncovers shows that window until we show ours again, whether or not anything changed.
        m_exposed = true;
        m_needs_frame = true;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL gives the window a new, blank surface on every size change, also to the same
        // size (a window fitted before it is shown), and it may sit where the old one was.
        m_upload_whole = true;
        [[fallthrough]];
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        m_core->position_scale = position_scale();
        m_core->input.set_position_scale(m_core->position_scale);
        m_needs_frame = true;
        if (m_core->callbacks.on_resize) {
            m_core->callbacks.on_resize();
        }
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        // The title bar shows Maximize or Restore, and the edges resize only when restored.
        m_needs_frame = true;
        if (m_core->callbacks.on_resize) {
            m_core->callbacks.on_resize();
        }
        break;
    case SDL_WINDOWEVENT_MOVED:
        if (m_core->callbacks.on_moved) {
            m_core->callbacks.on_moved();
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        bool active = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        if (active) {
            m_core->input.set_modifiers(sdl_modifiers(static_cast<Uint16>(SDL_GetModState())));
            std::shared_ptr<Core> core = m_core;
            m_platform.refresh_desktop_settings();
            if (core->closed) {
                return;
            }
        } else {
            m_core->input.set_modifiers({});
            std::shared_ptr<Core> core = m_core;
            core->gestures->cancel();
            if (core->closed) {
                return;
            }
        }
        if (m_active != active) {
            m_active = active;
            m_platform.update_text_input();
            if (m_core->callbacks.on_active_status_change) {
                m_core->callbacks.on_active_status_change(active);
            }
        }
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        if (m_core->callbacks.on_should_close && !m_core->callbacks.on_should_close()) {
            break;
        }
        if (m_core->callbacks.on_close) {
            m_core->callbacks.on_close();
        }
        break;
    default:
        break;
    }
}

void SdlWindow::notify_appearance_changed() {
    m_needs_frame = true;
    if (m_core->callbacks.on_appearance_changed) {
        m_core->callbacks.on_appearance_changed();
    }
}

} // namespace ui

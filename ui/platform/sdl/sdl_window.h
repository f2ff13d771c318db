#pragma once

// A desktop window on SDL2. Frames are rasterised by CairoRenderer straight into a streaming
// ARGB8888 texture of the window's drawable size and presented. Sizes seen by the framework
// are logical pixels: the drawable's pixels divided by the scale factor.

#include <SDL2/SDL.h>

#include <memory>
#include <optional>

#include "ui/platform/platform.h"
#include "ui/platform/sdl/sdl_input.h"
#include "ui/platform/touch_gestures.h"
#include "ui/render/cairo_renderer.h"
#include "ui/render/pixel_buffer.h"

namespace ui {

class SdlPlatform;

class SdlWindow final : public PlatformWindow {
public:
    // Takes ownership of `window`. With client decorations the window is borderless and SDL
    // asks the hit test below where presses resize it.
    SdlWindow(SdlPlatform& platform, SDL_Window* window,
              WindowDecorations decorations = WindowDecorations::Server, bool resizable = true);
    ~SdlWindow() override;

    void set_callbacks(Callbacks callbacks) override { m_core->callbacks = std::move(callbacks); }
    Bounds<Pixels> bounds() const override;
    Size<Pixels> content_size() const override;
    float scale_factor() const override;
    WindowAppearance appearance() const override;
    bool is_active() const override { return m_active; }
    bool is_fullscreen() const override;
    Point<Pixels> mouse_position() const override { return m_core->input.mouse_position(); }
    Modifiers modifiers() const override { return m_core->input.modifiers(); }
    void set_title(std::string_view title) override;
    void activate() override;
    void invalidate() override { m_needs_frame = true; }
    // The renderer lost its textures' contents (a device or target reset).
    void textures_lost() {
        m_upload_whole = true;
        m_needs_frame = true;
    }
    void draw(const Scene& scene) override;
    void set_input_handler(PlatformInputHandler* handler) override;
    // SDL has one cursor for the app: the window under the pointer shows its own.
    void set_cursor_style(CursorStyle style) override;
    CursorStyle cursor_style() const { return m_cursor; }
    void start_window_move() override;
    void toggle_maximized() override;
    void minimize() override;
    bool is_maximized() const override;
    WindowDecorations window_decorations() const override { return m_decorations; }
    void set_hit_test(std::function<WindowHitArea(Point<Pixels>)> content_hit_test) override {
        m_content_hit_test = std::move(content_hit_test);
    }
    // The window manager kept its frame after all: the window goes back to it.
    void use_server_decorations();
    // The answer for a point in window units, as SDL asks it on a press.
    WindowHitArea hit_test(Point<Pixels> point) const;

    uint32_t id() const { return m_id; }
    // Whether frames reach the screen: through a renderer, or through the window surface.
    bool can_present() const { return m_renderer != nullptr || m_surface != nullptr; }
    bool has_input_handler() const { return m_core->input_handler != nullptr; }
    SDL_Window* sdl_window() const { return m_window; }
    bool needs_frame() const { return m_needs_frame; }
    // Asks the framework for a frame if one was requested.
    void request_frame();
    // Events for this window, in order, then the end of the batch.
    void handle_event(const SDL_Event& event, Instant now);
    void finish_batch() { m_core->input.finish_batch(); }
    SdlInputTranslator& input() { return m_core->input; }
    void notify_appearance_changed();

    // Keeps a copy of what the next draw presents (read back from the renderer).
    // Drops the frame captured before, so `captured_frame` is empty until the next one.
    void capture_next_frame() {
        m_capture_next = true;
        m_captured.reset();
    }
    const std::optional<PixelBuffer>& captured_frame() const { return m_captured; }
    int frames_drawn() const { return m_frames_drawn; }

private:
    // Logical pixels per SDL window unit.
    float position_scale() const;
    Size<int> drawable_size() const;
    void handle_window_event(const SDL_WindowEvent& event);
    void show_frame_cursor(WindowHitArea area);
    // Shows the last frame again, whole.
    void present_again();

    SdlPlatform& m_platform;
    SDL_Window* m_window;
    void present_to_surface(const PixelView& frame, const std::vector<DeviceRect>& damage);
    PixelView render_frame(const Scene& scene, Size<int> size);
    void draw_into_surface(const Scene& scene, Size<int> size);

    SDL_Renderer* m_renderer { nullptr };
    SDL_Texture* m_texture { nullptr };
    // Without a hardware renderer frames go to the window surface instead; SDL frees it.
    SDL_Surface* m_surface { nullptr };
    // The size of the texture or surface that frames are presented into.
    Size<int> m_texture_size;
    uint32_t m_id;
    CursorStyle m_cursor { CursorStyle::Arrow };
    // What delivering input needs, shared with the code delivering it: the framework may close
    // the window (destroying this object) from inside any callback, and the delivery then
    // finishes on this and stops.
    struct Core {
        explicit Core(SdlInputTranslator::Target target) : input(std::move(target)) {}
        Callbacks callbacks;
        PlatformInputHandler* input_handler { nullptr };
        // SDL turns touches into pointer events; long presses and touch drags come from these.
        std::unique_ptr<TouchGestures> gestures;
        float position_scale { 1 };
        bool closed { false };
        SdlInputTranslator input;
    };
    std::shared_ptr<Core> m_core;
    std::unique_ptr<CairoRenderer> m_cairo;
    // Unused where frames are drawn into the window surface itself.
    PixelBuffer m_frame;
    // What the last frame drawn into `m_frame` changed.
    std::vector<DeviceRect> m_last_damage;
    // The texture doesn't hold the frame: the next draw uploads all of it.
    bool m_upload_whole { true };
    bool m_active { false };
    bool m_needs_frame { true };
    // The window system lost what the window showed (another window uncovered it).
    bool m_exposed { false };
    bool m_capture_next { false };
    WindowDecorations m_decorations;
    // The pointer shows a resize arrow of the frame rather than the content's cursor.
    bool m_frame_cursor { false };
    bool m_resizable;
    std::function<WindowHitArea(Point<Pixels>)> m_content_hit_test;
    std::optional<PixelBuffer> m_captured;
    int m_frames_drawn { 0 };
};

} // namespace ui

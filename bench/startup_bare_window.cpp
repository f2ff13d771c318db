// The least a program does to show one drawn frame, the reference startup_bench holds the app
// against: an SDL window of the main window's default size, opened and drawn the way the app's
// windows are (the default renderer and a streaming texture where there is a GPU, the window
// surface where there is none, filled by Cairo), one frame presented;
// then it waits until it is ended.

#include <cairo.h>

#include <SDL.h>

#include <filesystem>

namespace {

constexpr int window_width = 760;
constexpr int window_height = 560;

// A sidebar, a header and a line of text: a frame with more than one colour in it.
void draw(cairo_t* cr, int width, int height) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.96);
    cairo_rectangle(cr, 0, 0, width * 0.3, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    cairo_move_to(cr, width * 0.3 + 16, 32);
    cairo_show_text(cr, "Bare window");
}

// A GPU shows as a DRM render node; the app checks the same.
bool has_hardware_renderer() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("SDL_Init: %s", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("Bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_width,
                         window_height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
    if (!window) {
        SDL_Log("window: %s", SDL_GetError());
        return 1;
    }
    // Presented as the app presents: through the window surface when there is no GPU.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Surface* target = nullptr;
    void* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    if (has_hardware_renderer()) {
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer || SDL_GetRendererOutputSize(renderer, &width, &height) != 0) {
            SDL_Log("renderer: %s", SDL_GetError());
            return 1;
        }
        texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
            SDL_Log("texture: %s", SDL_GetError());
            return 1;
        }
    } else {
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        target = SDL_GetWindowSurface(window);
        if (!target || target->format->BytesPerPixel != 4 ||
            (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)) {
            SDL_Log("surface: %s", SDL_GetError());
            return 1;
        }
        pixels = target->pixels;
        pitch = target->pitch;
        width = target->w;
        height = target->h;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_ARGB32, width, height, pitch);
    cairo_t* cr = cairo_create(surface);
    draw(cr, width, height);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (renderer) {
        SDL_UnlockTexture(texture);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    } else {
        if (SDL_MUSTLOCK(target)) {
            SDL_UnlockSurface(target);
        }
        SDL_UpdateWindowSurface(window);
    }

    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) {
            break;
        }
    }
    if (texture) {
        SDL_DestroyTexture(texture);
    }
    if (renderer) {
        SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

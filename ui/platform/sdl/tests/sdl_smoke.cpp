// End-to-end check of the SDL platform on a real X server (run under scripts/with_xvfb): a window
// shows styled text, a tinted SVG icon and two quads that follow synthetic key and mouse
// input; the presented pixels are read back, saved as PNG and checked at known spots.
// Honours QUENZA_SCALE, so the same checks run at a HiDPI scale factor.

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ui/assets/svg_icon.h"
#include "ui/platform/sdl/sdl_platform.h"
#include "ui/platform/sdl/sdl_window.h"
#include "ui/platform/sdl/tests/smoke_checks.h"
#include "ui/scene/scene.h"
#include "ui/text/text_system.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

// Drives one window through a fixed chain of steps and counts what fails. main queues synthetic
// key, mouse and composition events; checkpoint polls until their effects have reached Smoke and
// ImeField, then asks for a captured frame. paint notices the capture and dispatches finish, which
// checks pixels and text and enlarges the window; a second capture leads to finish_resized, then
// to push_close. The close key destroys the window inside its own handler, and a short timer ends
// the loop. The steps share their state through Smoke's fields, so their order matters.
constexpr std::string_view circle_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><circle cx="10" cy="10" r="10"/></svg>)";

// The boxes are in logical pixels and are used both to paint and to pick the points that are read
// back, so moving one moves its check too. They must not overlap each other or the marker around
// click_point.
const Bounds<Pixels> status_box { { px(20), px(20) }, { px(40), px(40) } };
const Bounds<Pixels> text_box { { px(80), px(20) }, { px(220), px(30) } };
const Bounds<Pixels> icon_box { { px(20), px(100) }, { px(40), px(40) } };
const Point<Pixels> click_point { px(250), px(150) };

using smoke::check;
using smoke::failures;

// A text field's side of composition: records what arrives through SDL's queue.
struct ImeField final : PlatformInputHandler {
    // Empty means that no composition is in progress; marked_text_range and checkpoint both rely
    // on that.
    std::string marked_text;
    // Not cleared when the marked text is, so it is meaningful only while marked_text is
    // non-empty.
    std::optional<Utf16Range> marked_selection;
    std::string committed;
    std::optional<Utf16Selection> selected_text_range(bool) override { return Utf16Selection {}; }
    // The field behaves as if the composition were its whole text, so the range starts at 0. For
    // long_composition it is {0, 14}: twelve characters of one UTF-16 unit each, plus two units
    // for the emoji.
    std::optional<Utf16Range> marked_text_range() override {
        return marked_text.empty() ? std::nullopt
                                   : std::optional(Utf16Range { 0, utf16_length(marked_text) });
    }
    std::optional<std::string> text_for_range(Utf16Range, std::optional<Utf16Range>&) override { return {}; }
    // Appends and ignores the range, so a commit that arrives in pieces builds up in arrival
    // order. Clearing the marked text ends the composition.
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view text) override {
        committed += text;
        marked_text.clear();
    }
    // Replaces the marked text instead of appending, because an editing event carries the
    // composition as it now stands, not an addition to it.
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                        std::optional<Utf16Range> selected) override {
        marked_text = text;
        marked_selection = selected;
    }
    void unmark_text() override { marked_text.clear(); }
    // A fixed rectangle at the left end of the text box, whatever range is asked for; the field
    // has no layout of its own to measure.
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range) override {
        return Bounds<Pixels> { { px(80), px(20) }, { px(10), px(30) } };
    }
    std::optional<uint32_t> character_index_for_point(Point<Pixels>) override { return {}; }
    bool accepts_text_input() override { return true; }
};

// Forty bytes: longer than SDL_TEXTEDITING carries, so it comes as SDL_TEXTEDITING_EXT.
const std::string long_composition = "日本語の文字列を入力中で😀";

// The state of one run, shared by the window callbacks, the dispatched tasks and main's closing
// checks. Callbacks and timers hold its address, so it has to stay in place until the loop has
// ended.
struct Smoke {
    SdlPlatform& platform;
    TextSystem text;
    // Null until build_icon succeeds; paint then leaves the icon out, and the icon's colour check
    // fails instead of the program.
    std::shared_ptr<const ImageData> icon;
    // Borrowed from owned and cleared together with it when the close key arrives. Code that can
    // run after that must not use it.
    SdlWindow* window { nullptr };
    std::unique_ptr<PlatformWindow> owned;
    bool key_seen { false };
    // The text the platform attached to the key press. It stays empty if the key came without
    // text, which finish reports as "none".
    std::optional<std::string> key_char;
    bool clicked { false };
    Point<Pixels> click;
    // Set by a task on the main thread, even though the work starts on a background one, so it
    // needs no lock.
    bool woke { false };
    bool closed { false };
    // Copied from the window just before it is destroyed, because main looks at the count after
    // the loop has ended.
    int frames_drawn { 0 };
    ImeField field;
    // A copy taken while the composition was live; the commit empties field.marked_text long
    // before finish compares the two. Having a value also marks that the commit has been pushed.
    std::optional<std::string> marked_seen;
    std::optional<Utf16Range> marked_selection_seen;
    // True from the request for a capture until paint has seen the result, so that one capture
    // starts one round of checks.
    bool capture_requested { false };
    // Chooses the checks that follow a capture: finish while false, finish_resized once
    // after_resize has set it.
    bool resized { false };
    std::string png_path;

    // Turns the SVG into an alpha mask for the given scale. The mask holds coverage only; the blue
    // comes from the tint that paint passes along. It needs the window's scale factor, so main
    // calls it after the window is open.
    void build_icon(float scale) {
        auto mask =
            rasterize_svg(std::span(reinterpret_cast<const uint8_t*>(circle_svg.data()), circle_svg.size()),
                          icon_box.size, scale);
        if (!mask) {
            check(false, fmt::format("rasterize_svg: {:#}", mask.error()));
            return;
        }
        auto data = std::make_shared<ImageData>();
        data->format = ImageData::Format::A8;
        data->width = static_cast<int>(mask->width);
        data->height = static_cast<int>(mask->height);
        // A8 takes one byte per pixel and the mask's rows are packed, so the stride equals the
        // width.
        data->stride = data->width;
        data->pixels = std::move(mask->alpha);
        icon = std::move(data);
    }

    // Rebuilds the whole scene from the current flags, so an input handler only has to set a flag
    // and invalidate. After drawing, it also moves the test on once a requested capture is there.
    void paint() {
        Scene scene;
        Size<Pixels> size = window->content_size();
        scene.paint_quad(fill({ {}, size }, rgb(0xF4F4F0)));
        scene.paint_quad(fill(status_box, key_seen ? rgb(0xD03030) : rgb(0x909090)));
        if (clicked) {
            // A 10 by 10 marker centred on the reported position: a click at (250, 150) fills from
            // (245, 145). It uses the position from the event, not click_point, so a wrong
            // conversion of coordinates shows up as a missing marker.
            scene.paint_quad(
                fill({ { click.x - px(5), click.y - px(5) }, { px(10), px(10) } }, rgb(0x20A040)));
        }
        if (icon) {
            scene.paint_image(Image { icon_box, {}, icon, rgb(0x2060E0) });
        }
        std::string line = "Hello Quenza";
        // The run lengths must add up to the line's length: 6 for "Hello " with its space and 6
        // for "Quenza" make 12.
        std::vector<TextRun> runs {
            TextRun { 6, font(".SystemUIFont"), rgb(0x202020) },
            TextRun { 6, Font { .family = ".SystemUIFont", .weight = font_weight::bold }, rgb(0x2060E0) },
        };
        ShapedLine shaped = text.shape_line(line, px(20), runs);
        shaped.paint(scene, text_box.origin, { .line_height = px(30) });
        window->draw(scene);
        text.finish_frame();
        if (capture_requested && window->captured_frame()) {
            // Cleared before the task is queued, so another paint in between cannot start the same
            // checks twice.
            capture_requested = false;
            platform.dispatcher().dispatch_on_main([this] { resized ? finish_resized() : finish(); });
        }
    }

    // Records what arrived and asks for a repaint. Key presses it recognises stop here with
    // propagate false; for the "r" this also keeps its text from being expected in the field,
    // where finish wants the composition alone.
    DispatchEventResult input(const PlatformInput& event) {
        if (const auto* down = std::get_if<KeyDownEvent>(&event);
            down && down->keystroke.unparse() == "cmd-w") {
            // Closed from inside its own event, with more of its events still queued.
            frames_drawn = window->frames_drawn();
            // The order matters: the window first lets go of the field, then the borrowed pointer
            // is cleared, then the owner destroys the window. Nothing below may touch the window,
            // although its own callback is still on the stack.
            window->set_input_handler(nullptr);
            window = nullptr;
            owned.reset();
            closed = true;
            // The delay keeps the loop running for a while, so the key release and mouse motion
            // that push_close queued for the destroyed window still get handled before the run
            // ends.
            platform.dispatcher().dispatch_after(30ms, [this] { platform.quit(); });
            return { .propagate = false };
        }
        if (const auto* down = std::get_if<KeyDownEvent>(&event); down && down->keystroke.key == "r") {
            key_seen = true;
            key_char = down->keystroke.key_char;
            window->invalidate();
            return { .propagate = false };
        }
        if (const auto* down = std::get_if<MouseDownEvent>(&event)) {
            clicked = true;
            click = down->position;
            window->invalidate();
        }
        return {};
    }

    // Queues a press of "r" with its text, then a left click, addressed to the window by its id.
    // The text event directly follows the key event, as it would from a keyboard, and finish
    // checks that the two were joined into one keystroke.
    void push_input() {
        float units = window->scale_factor();
        SDL_Event key {};
        key.key = { .type = SDL_KEYDOWN, .windowID = window->id(), .state = SDL_PRESSED };
        key.key.keysym.sym = SDLK_r;
        key.key.keysym.scancode = SDL_SCANCODE_R;
        SDL_PushEvent(&key);
        SDL_Event text {};
        text.text.type = SDL_TEXTINPUT;
        text.text.windowID = window->id();
        // The event was zeroed, so the byte after the letter already ends the string.
        text.text.text[0] = 'r';
        SDL_PushEvent(&text);
        SDL_Event button {};
        // The event carries window units, so the logical point is multiplied by the scale: at
        // scale 2, (250, 150) is sent as (500, 300) and has to come back as (250, 150).
        button.button = { .type = SDL_MOUSEBUTTONDOWN,
                          .windowID = window->id(),
                          .button = SDL_BUTTON_LEFT,
                          .state = SDL_PRESSED,
                          .clicks = 1,
                          .x = static_cast<Sint32>(click_point.x.value * units),
                          .y = static_cast<Sint32>(click_point.y.value * units) };
        SDL_PushEvent(&button);
        // SDL_PushEvent copies the event into the queue, so the same struct can be changed into
        // the release and pushed again.
        button.button.type = SDL_MOUSEBUTTONUP;
        button.button.state = SDL_RELEASED;
        SDL_PushEvent(&button);
    }

    void push_composition() {
        SDL_Event editing {};
        editing.editExt.type = SDL_TEXTEDITING_EXT;
        editing.editExt.windowID = window->id();
        // The copy has to come from SDL's allocator because the receiver releases it with SDL's
        // own free function.
        editing.editExt.text = SDL_strdup(long_composition.c_str()); // freed by the platform
        // Start and length count characters here: twelve come before the emoji, and the emoji is
        // one. The field should receive the UTF-16 range {12, 14}, since the emoji takes two units
        // there.
        editing.editExt.start = 12;
        editing.editExt.length = 1;
        SDL_PushEvent(&editing);
    }

    void push_commit() {
        // SDL cuts long commits into chunks of at most 31 bytes.
        for (std::string chunk : { long_composition.substr(0, 30), long_composition.substr(30) }) {
            // The cut at byte 30 falls between characters, after ten of three bytes each; the
            // other ten bytes are two such characters and the four-byte emoji. Both pieces leave
            // room for the closing zero in the 32-byte buffer, which the zeroed event supplies.
            SDL_Event text {};
            text.text.type = SDL_TEXTINPUT;
            text.text.windowID = window->id();
            std::memcpy(text.text.text, chunk.data(), chunk.size());
            SDL_PushEvent(&text);
        }
    }

    // Polls every 20 ms until the queued input and the background wake-up have taken effect, then
    // requests the first capture. It schedules at most one successor per call and none after the
    // request. If an effect never comes, the timer set in main ends the run.
    void checkpoint() {
        // The commit is held back until the marked text has been seen, because it clears that
        // text. Filling marked_seen first makes this branch run once.
        if (!marked_seen && !field.marked_text.empty()) {
            marked_seen = field.marked_text;
            marked_selection_seen = field.marked_selection;
            push_commit();
        }
        if (!key_seen || !clicked || !woke || field.committed.empty()) {
            platform.dispatcher().dispatch_after(20ms, [this] { checkpoint(); });
            return;
        }
        capture_requested = true;
        // The capture is requested before the repaint, so that the frame caused by invalidate is
        // the one that gets captured.
        window->capture_next_frame();
        window->invalidate();
    }

    // The frame's colour at a point given in logical pixels.
    static Rgba pixel(const PixelBuffer& frame, float scale, Point<Pixels> p) {
        // Converts to device pixels and truncates: at scale 1.5, the point (5, 5) reads pixel (7,
        // 7).
        return frame.color(static_cast<int>(p.x.value * scale), static_cast<int>(p.y.value * scale));
    }
    // Allows each channel to be off by less than 12 of 255, which absorbs rounding but still tells
    // states apart: the red channel of the status box is 0x90 (144) before the key and 0xD0 (208)
    // after it.
    static bool near(Rgba c, uint32_t hex) {
        auto close = [](float a, uint32_t b) { return std::abs(a * 255 - float(b)) < 12; };
        return close(c.r, hex >> 16 & 0xFF) && close(c.g, hex >> 8 & 0xFF) && close(c.b, hex & 0xFF);
    }

    // Checks the first capture and what the field recorded, then starts the resize. It may run
    // only after paint has seen a captured frame, since it dereferences it at once. A failed check
    // is counted and the rest go on, so one run reports them all.
    void finish() {
        const PixelBuffer& frame = *window->captured_frame();
        float scale = window->scale_factor();
        check(frame.width() == static_cast<int>(std::lround(320 * scale)) &&
                  frame.height() == static_cast<int>(std::lround(200 * scale)),
              fmt::format("frame is {}x{} device pixels at scale {}", frame.width(), frame.height(), scale));
        if (auto saved = frame.write_png(png_path); !saved) {
            check(false, fmt::format("write {}: {:#}", png_path, saved.error()));
        }
        auto at = [&](Point<Pixels> p) { return pixel(frame, scale, p); };
        check(near(at({ px(5), px(5) }), 0xF4F4F0), "background");
        check(near(at(status_box.center()), 0xD03030), "the key turned the status box red");
        check(near(at(click_point), 0x20A040), "the click left a marker where it was");
        check(near(at(icon_box.center()), 0x2060E0), "the SVG circle is tinted blue");
        // The box's corner lies outside the circle: (22, 102) is about 25 px from the centre (40,
        // 120), and the radius is 20 px.
        check(near(at({ icon_box.origin.x + px(2), icon_box.origin.y + px(2) }), 0xF4F4F0),
              "the SVG's corner stays background");
        int dark = 0;
        int blue = 0;
        for (int y = static_cast<int>(text_box.origin.y.value * scale);
             y < static_cast<int>((text_box.origin.y.value + text_box.size.height.value) * scale); ++y) {
            for (int x = static_cast<int>(text_box.origin.x.value * scale);
                 x < static_cast<int>((text_box.origin.x.value + text_box.size.width.value) * scale); ++x) {
                Rgba c = frame.color(x, y);
                // Adds 1 per matching pixel. The dark text colour is about 0.13 on each channel;
                // the blue one has 0.88 in blue and 0.13 in red, and the red limit keeps out the
                // light background, whose blue is high too.
                dark += c.r < 0.3f && c.g < 0.3f && c.b < 0.3f;
                blue += c.b > 0.75f && c.r < 0.35f;
            }
        }
        // Glyph area grows with the square of the scale, so the threshold does as well: 20 pixels
        // at scale 1, 80 at scale 2.
        check(dark > 20 * scale * scale, fmt::format("dark text glyphs ({} pixels)", dark));
        check(blue > 20 * scale * scale, fmt::format("blue bold glyphs ({} pixels)", blue));
        check(marked_seen == long_composition, "a 40-byte composition arrived whole");
        check(marked_selection_seen == Utf16Range { 12, 14 }, "its selection (the emoji) in UTF-16 units");
        // Equality also shows that the "r" from push_input did not end up in the field.
        check(field.committed == long_composition, "the commit's chunks arrived as one text");
        check(key_char == "r", fmt::format("the key carried its text ({})", key_char.value_or("none")));
        resize();
    }

    // A larger window gets a new, blank surface: its next frame shows all of the scene, also
    // what did not change since the last frame.
    void resize() {
        float scale = window->scale_factor();
        SDL_SetWindowSize(window->sdl_window(), static_cast<int>(std::lround(360 * scale)),
                          static_cast<int>(std::lround(240 * scale)));
        after_resize(0);
    }

    // Waits for the new size to reach the window before the second capture. The limit of 359
    // instead of 360 leaves room for rounding at fractional scales. After 6000 tries (120 s at 20
    // ms) it captures anyway and leaves it to the size check to report the failure.
    void after_resize(int tries) {
        if (window->content_size().width.value < 359 && tries < smoke::patience / 20ms) {
            platform.dispatcher().dispatch_after(20ms, [this, tries] { after_resize(tries + 1); });
            return;
        }
        capture_requested = true;
        // Set before the frame is requested, because the task that paint queues reads it to choose
        // finish_resized.
        resized = true;
        window->capture_next_frame();
        window->invalidate();
    }

    void finish_resized() {
        const PixelBuffer& frame = *window->captured_frame();
        float scale = window->scale_factor();
        check(frame.width() == static_cast<int>(std::lround(360 * scale)) &&
                  frame.height() == static_cast<int>(std::lround(240 * scale)),
              fmt::format("resized frame is {}x{} device pixels", frame.width(), frame.height()));
        auto at = [&](Point<Pixels> p) { return pixel(frame, scale, p); };
        check(near(at(status_box.center()), 0xD03030), "the unchanged status box is drawn after the resize");
        // The point (350, 230) lies outside the old 320 by 200 area and inside the new 360 by 240
        // one.
        check(near(at({ px(350), px(230) }), 0xF4F4F0), "the new area is background");
        push_close();
    }

    // Queues the close key's press, its release and a mouse motion together, so the last two are
    // still waiting when the press destroys the window. Left Ctrl with W is expected to reach
    // input as "cmd-w".
    void push_close() {
        Uint32 id = window->id();
        for (Uint32 type : { SDL_KEYDOWN, SDL_KEYUP }) {
            SDL_Event key {};
            key.key = { .type = type,
                        .windowID = id,
                        .state = static_cast<Uint8>(type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED) };
            key.key.keysym.sym = SDLK_w;
            key.key.keysym.mod = KMOD_LCTRL;
            SDL_PushEvent(&key);
        }
        SDL_Event motion {};
        motion.motion = { .type = SDL_MOUSEMOTION, .windowID = id, .x = 5, .y = 5 };
        SDL_PushEvent(&motion);
    }
};

} // namespace

// Runs the checks that need no window first, then opens the window inside the loop and queues the
// input. run returns after quit, and the last checks and the exit code follow. An optional
// argument names the PNG to save.
int main(int argc, char** argv) {
    // Before any thread starts, as the app does: the window's app id would otherwise add them
    // while fontconfig's start on Pango's thread reads the environment.
    setenv("SDL_VIDEO_X11_WMCLASS", "com.ostrel.thequenza", 0);
    // The final 0 keeps a value that is already set in the environment.
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "com.ostrel.thequenza", 0);
    auto created = SdlPlatform::create();
    if (!created) {
        std::fprintf(stderr, "%s\n", fmt::format("{:#}", created.error()).c_str());
        return 1;
    }
    SdlPlatform& platform = **created;
    Smoke smoke { .platform = platform };
    smoke.png_path = argc > 1 ? argv[1] : "sdl_smoke.png";

    auto displays = platform.displays();
    check(!displays.empty() && displays[0].bounds.size.width.value > 0, "a display with bounds");

    platform.write_to_clipboard(ClipboardItem::plain("quenza clipboard"));
    auto clip = platform.read_from_clipboard();
    check(clip && clip->text_value == "quenza clipboard", "clipboard round trip");

    // The window icon from a PNG file.
    std::string icon_path = smoke.png_path + ".icon.png";
    PixelBuffer icon_pixels(16, 16);
    auto written = icon_pixels.write_png(icon_path);
    std::vector<uint8_t> icon_bytes;
    if (FILE* file = std::fopen(icon_path.c_str(), "rb")) {
        uint8_t chunk[4096];
        // Reads until fread returns 0, adding only the n bytes that each round delivered. If the
        // file could not be opened, icon_bytes stays empty.
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
            icon_bytes.insert(icon_bytes.end(), chunk, chunk + n);
        }
        std::fclose(file);
    }
    std::remove(icon_path.c_str());
    check(written && platform.set_window_icon(icon_bytes).has_value(), "window icon from a PNG");

    platform.run([&] {
        WindowOptions options;
        options.bounds = Bounds<Pixels> { { px(10), px(10) }, { px(320), px(200) } };
        options.min_size = { px(200), px(100) };
        options.title = "Quenza smoke";
        options.app_id = "com.ostrel.thequenza";
        auto window = platform.open_window(options);
        if (!window) {
            check(false, fmt::format("open_window: {:#}", window.error()));
            platform.quit();
            return;
        }
        smoke.owned = std::move(*window);
        // The concrete type is needed for the test's own access, such as the SDL window, its id
        // and the captured frame; owned keeps the ownership.
        smoke.window = static_cast<SdlWindow*>(smoke.owned.get());
        smoke.build_icon(smoke.window->scale_factor());
        smoke.window->set_callbacks({
            .on_request_frame = [&] { smoke.paint(); },
            .on_input = [&](const PlatformInput& input) { return smoke.input(input); },
        });
        smoke.push_input();
        smoke.window->set_input_handler(&smoke.field);
        smoke.push_composition();
        // Work finished on another thread wakes the sleeping loop.
        platform.dispatcher().dispatch_background(
            [&] { platform.dispatcher().dispatch_on_main([&] { smoke.woke = true; }); });
        platform.dispatcher().dispatch_after(50ms, [&] { smoke.checkpoint(); });
        // A safety net for a chain that stalls: it records a failure, prints which effects had
        // arrived and ends the loop. A run that closes its window quits long before.
        platform.dispatcher().dispatch_after(smoke::run_limit, [&] {
            check(false, fmt::format("timed out (key {}, click {}, woke {})", smoke.key_seen, smoke.clicked,
                                     smoke.woke));
            platform.quit();
        });
    });
    check(smoke.closed, "the window closed from inside its own key event");
    // The count is filled in only by the close key, so it stays 0 and fails here if the chain
    // broke off earlier.
    check(smoke.frames_drawn >= 2, "frames were drawn");
    return smoke::verdict("smoke test");
}

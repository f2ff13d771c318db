/*
 * Feeds hand-made SDL events to an SdlInputTranslator and checks the platform-neutral input that
 * comes out, with no window or display. Fixture owns the translator and collects its three
 * outputs: dispatched events, calls on the text handler, and candidate window rectangles. Events
 * go in as batches, since text is matched to a key press within a batch and settled when the batch
 * finishes. Time is passed in by the tests, which makes the wheel gesture timing exact.
 */
#include "ui/platform/sdl/sdl_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/platform/sdl/sdl_keys.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// Records what the platform asks of the focused element, and keeps its text like a field would
// so marked ranges come back as they should.
struct RecordingHandler final : PlatformInputHandler {
    // One text operation in the order it arrived. The selected range is stored for "mark" calls
    // and is relative to the marked text, not to the field.
    struct Call {
        std::string kind;
        std::string text;
        std::optional<Utf16Range> selected;
    };
    std::vector<Call> calls;
    std::optional<Utf16Range> marked;
    std::vector<Utf16Range> bounds_asked;

    // The caret is always reported at unit 3, so positions in the field and positions within the
    // marked text differ and can't be mixed up unnoticed.
    std::optional<Utf16Selection> selected_text_range(bool) override { return Utf16Selection { { 3, 3 } }; }
    std::optional<Utf16Range> marked_text_range() override { return marked; }
    std::optional<std::string> text_for_range(Utf16Range, std::optional<Utf16Range>&) override { return {}; }
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view text) override {
        calls.push_back({ "replace", std::string(text), std::nullopt });
        // Committed text replaces the composition, so nothing is marked any more.
        marked.reset();
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                        std::optional<Utf16Range> selected) override {
        calls.push_back({ "mark", std::string(text), selected });
        // The marked range starts at the caret: "ni" gives 3 to 5. Empty text clears it, which is
        // how a cancelled composition ends.
        marked = text.empty() ? std::nullopt : std::optional(Utf16Range { 3, 3 + utf16_length(text) });
    }
    // Goes into the same list, so an unexpected unmark shows up in the tests that count calls.
    void unmark_text() override { calls.push_back({ "unmark", {}, {} }); }
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range) override {
        bounds_asked.push_back(range);
        // Ten pixels per UTF-16 unit, so the origin tells which unit was asked for: a range
        // starting at 3 gives x = 30.
        return Bounds<Pixels> { { px(float(range.start) * 10), px(40) }, { px(10), px(18) } };
    }
    std::optional<uint32_t> character_index_for_point(Point<Pixels>) override { return {}; }
    bool accepts_text_input() override { return true; }
};

// The translator's callbacks capture this object's address, so a Fixture has to stay where it was
// built and can't be copied or moved to another place.
struct Fixture {
    RecordingHandler handler;
    std::vector<PlatformInput> inputs;
    std::vector<Bounds<Pixels>> candidate_rects;
    // When true, key presses are reported as handled, as if a binding had taken them; other input
    // is still passed on.
    bool handle_keys { false };
    SdlInputTranslator translator { SdlInputTranslator::Target {
        .dispatch =
            [this](const PlatformInput& input) {
                inputs.push_back(input);
                bool handled = handle_keys && std::holds_alternative<KeyDownEvent>(input);
                return DispatchEventResult { .propagate = !handled };
            },
        .input_handler = [this] { return &handler; },
        .set_candidate_rect = [this](Bounds<Pixels> rect) { candidate_rects.push_back(rect); },
    } };
    // Given to the translator with each event. It moves when a test moves it, and stays put
    // otherwise.
    Instant now {};

    // Processes a whole batch at the same instant and then finishes it. Splitting events over two
    // calls is therefore meaningful: a key press can't wait for text from a later batch.
    void feed(std::vector<SDL_Event> batch) {
        for (const SDL_Event& event : batch) {
            translator.process(event, now);
        }
        translator.finish_batch();
    }
};

SDL_Event text_input(std::string_view text) {
    SDL_Event event {};
    event.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer holds; the zeroed event supplies the
    // terminator. Longer text is cut, so callers split it themselves.
    std::memcpy(event.text.text, text.data(), std::min(text.size(), sizeof(event.text.text) - 1));
    return event;
}

// Start and length count code points, not bytes or UTF-16 units.
SDL_Event text_editing(std::string_view text, int start, int length) {
    SDL_Event event {};
    event.type = SDL_TEXTEDITING;
    std::memcpy(event.edit.text, text.data(), std::min(text.size(), sizeof(event.edit.text) - 1));
    event.edit.start = start;
    event.edit.length = length;
    return event;
}

// The event borrows the caller's buffer, which must stay alive until the batch has been fed.
SDL_Event text_editing_ext(char* text, int start, int length) {
    SDL_Event event {};
    event.type = SDL_TEXTEDITING_EXT;
    event.editExt.text = text;
    event.editExt.start = start;
    event.editExt.length = length;
    return event;
}

SDL_Event key(Uint32 type, SDL_Keycode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event {};
    event.type = type;
    event.key.keysym.sym = code;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat ? 1 : 0;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

// Fills in the precise steps and leaves the whole-number ones at zero, so a result can come from
// the precise fields alone. The pointer is at (30, 40), where scroll events are expected to be.
SDL_Event wheel(float x, float y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event event {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseX = x;
    event.wheel.preciseY = y;
    event.wheel.direction = direction;
    event.wheel.mouseX = 30;
    event.wheel.mouseY = 40;
    return event;
}

TEST(SdlInput, Utf16LengthsCountSurrogatePairs) {
    EXPECT_EQ(utf16_length("abc"), 3u);
    EXPECT_EQ(utf16_length("日本"), 2u);
    EXPECT_EQ(utf16_length("a😀b"), 4u);
    // The first two code points are "a" with one unit and the emoji with two, which makes 3. In
    // the next line the count of 5 runs past the end of the text and stops at its single unit.
    EXPECT_EQ(utf16_length_of_code_points("a😀b", 2), 3u);
    EXPECT_EQ(utf16_length_of_code_points("é", 5), 1u);
}

TEST(SdlInput, CompositionRangesAreUtf16AndLongCompositionsArriveWhole) {
    Fixture f;
    f.feed({ text_editing("ni", 2, 0) });
    // Twelve CJK characters and an emoji: 40 bytes, too long for SDL_TEXTEDITING.
    std::string long_text = "日本語の文字列を入力中で" + std::string("😀");
    // Twelve characters of three bytes and one of four: 36 + 4 = 40.
    ASSERT_EQ(long_text.size(), 40u);
    f.feed({ text_editing_ext(long_text.data(), 12, 1) });
    f.feed({ text_editing_ext(long_text.data(), 13, 0) });

    ASSERT_EQ(f.handler.calls.size(), 3u);
    EXPECT_EQ(f.handler.calls[0].kind, "mark");
    EXPECT_EQ(f.handler.calls[0].text, "ni");
    EXPECT_EQ(f.handler.calls[0].selected, (Utf16Range { 2, 2 }));
    EXPECT_EQ(f.handler.calls[1].text, long_text);
    // The emoji is code point 12 but UTF-16 units 12 and 13.
    EXPECT_EQ(f.handler.calls[1].selected, (Utf16Range { 12, 14 }));
    // The caret after all 13 code points: 12 characters of one unit plus an emoji of two is 14.
    EXPECT_EQ(f.handler.calls[2].selected, (Utf16Range { 14, 14 }));

    // The candidate window follows the marked text (3 … 3 + 14 in the field).
    ASSERT_FALSE(f.handler.bounds_asked.empty());
    EXPECT_EQ(f.handler.bounds_asked.back(), (Utf16Range { 3, 17 }));
    ASSERT_FALSE(f.candidate_rects.empty());
    // The marked text starts at unit 3, and the handler places that at 3 * 10 pixels.
    EXPECT_EQ(f.candidate_rects.back().origin.x, px(30));
}

TEST(SdlInput, CommitChunksAreJoinedIntoOneReplacement) {
    Fixture f;
    f.feed({ text_editing("nihon", 5, 0) });
    std::string commit = "日本語の文字列を入力中で😀"; // 40 bytes: SDL sends 30 + 10
    // The cut at byte 30 falls after ten whole three-byte characters. The empty composition that
    // follows the commit adds no call, because the commit has already ended the marked text.
    f.feed({ text_input(commit.substr(0, 30)), text_input(commit.substr(30)), text_editing("", 0, 0) });

    ASSERT_EQ(f.handler.calls.size(), 2u);
    EXPECT_EQ(f.handler.calls[1].kind, "replace");
    EXPECT_EQ(f.handler.calls[1].text, commit);
    EXPECT_FALSE(f.handler.marked);
}

TEST(SdlInput, EmptyCompositionEndsOnlyALiveOne) {
    Fixture f;
    // With nothing marked, an empty composition must not reach the handler, where it would be an
    // edit the user never made.
    f.feed({ text_editing("", 0, 0) });
    EXPECT_TRUE(f.handler.calls.empty());

    // Here a composition is live, so the same empty event is passed on as an empty mark that
    // clears it.
    f.feed({ text_editing("ka", 2, 0), text_editing("", 0, 0) });
    ASSERT_EQ(f.handler.calls.size(), 2u);
    EXPECT_EQ(f.handler.calls[1].kind, "mark");
    EXPECT_EQ(f.handler.calls[1].text, "");
    EXPECT_FALSE(f.handler.marked);
}

TEST(SdlInput, TextOfAKeyTravelsWithTheKeyAndIsNeverTypedTwice) {
    // Runs both ways because the translator must stay silent towards the text handler in either
    // case; what differs is who acts on the key.
    for (bool handled : { true, false }) {
        Fixture f;
        f.handle_keys = handled;
        f.feed(
            { key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT), text_input("A"), key(SDL_KEYUP, SDLK_a, KMOD_LSHIFT) });
        // Three SDL events give two inputs: the text has been folded into the key press and is not
        // an event of its own.
        ASSERT_EQ(f.inputs.size(), 2u);
        const auto& down = std::get<KeyDownEvent>(f.inputs[0]);
        EXPECT_EQ(down.keystroke.key, "a");
        EXPECT_TRUE(down.keystroke.modifiers.shift);
        EXPECT_EQ(down.keystroke.key_char, "A");
        EXPECT_TRUE(std::holds_alternative<KeyUpEvent>(f.inputs[1]));
        // Handled, the text is dropped; unhandled, the window types it from key_char.
        EXPECT_TRUE(f.handler.calls.empty()) << "handled=" << handled;
    }
}

// AltGr picks a character and is not alt; a right Alt that types the key's own character is
// the plain Alt of a layout without AltGr.
TEST(SdlInput, AltGrTypesCharactersAndIsNoAltChord) {
    struct Case {
        const char* name;
        SDL_Keycode key;
        Uint16 mod;
        const char* text;
        bool alt;
        // What bindings see: a character typed through AltGr, not the key that typed it.
        const char* keystroke;
    };
    // The deciding comparison is between the typed text and the key. Right Alt with "@" on the q
    // key is AltGr, so alt is dropped and bindings see "@"; with "q" on the q key it remains
    // "alt-q".
    const Case cases[] = {
        { "AltGr-q types @ (right Alt)", SDLK_q, KMOD_RALT, "@", false, "@" },
        { "AltGr-e types € (mode switch)", SDLK_e, KMOD_MODE, "€", false, "€" },
        { "right Alt typing the key itself is alt", SDLK_q, KMOD_RALT, "q", true, "alt-q" },
        { "left Alt stays alt", SDLK_q, KMOD_LALT, "q", true, "alt-q" },
        { "right Alt without text stays alt", SDLK_q, KMOD_RALT, nullptr, true, "alt-q" },
    };
    for (const Case& c : cases) {
        Fixture f;
        std::vector<SDL_Event> batch { key(SDL_KEYDOWN, c.key, c.mod) };
        // A null text stands for a press that produced no text event at all, which is different
        // from empty text.
        if (c.text) {
            batch.push_back(text_input(c.text));
        }
        f.feed(batch);
        ASSERT_EQ(f.inputs.size(), 1u) << c.name;
        const auto& down = std::get<KeyDownEvent>(f.inputs[0]);
        EXPECT_EQ(down.keystroke.modifiers.alt, c.alt) << c.name;
        EXPECT_EQ(down.keystroke.unparse(), c.keystroke) << c.name;
        EXPECT_EQ(down.keystroke.key_char, c.text ? std::optional<std::string>(c.text) : std::nullopt)
            << c.name;
    }
}

// X11 reports the "." of Ctrl+. as text too; the chord is a command, never typing.
TEST(SdlInput, TheTextOfACtrlChordIsNotTyped) {
    // Ctrl and Super are both command modifiers, so each must hold back the text that X11 adds.
    for (Uint16 mod : { KMOD_LCTRL, KMOD_LGUI }) {
        Fixture f;
        f.feed({ key(SDL_KEYDOWN, SDLK_PERIOD, mod), text_input("."), key(SDL_KEYUP, SDLK_PERIOD, mod) });
        ASSERT_GE(f.inputs.size(), 1u);
        EXPECT_EQ(std::get<KeyDownEvent>(f.inputs[0]).keystroke.key, ".");
        EXPECT_TRUE(f.handler.calls.empty()) << mod;
        // Text after the chord is typed again.
        f.feed({ text_input("x") });
        // The earlier text must not be held over either: exactly one call, and it is the "x" from
        // the second batch.
        ASSERT_EQ(f.handler.calls.size(), 1u);
        EXPECT_EQ(f.handler.calls[0].text, "x");
    }
}

TEST(SdlInput, TextWithoutAKeyIsCommittedAndKeysWithoutTextCarryNone) {
    Fixture f;
    // The release between the press and the text separates them, so "é" is not taken for the text
    // of the e key. It goes to the handler as a commit, and the key press carries no text.
    f.feed({ key(SDL_KEYDOWN, SDLK_e), key(SDL_KEYUP, SDLK_e), text_input("é") });
    ASSERT_GE(f.inputs.size(), 1u);
    EXPECT_FALSE(std::get<KeyDownEvent>(f.inputs[0]).keystroke.key_char);
    ASSERT_EQ(f.handler.calls.size(), 1u);
    EXPECT_EQ(f.handler.calls[0].text, "é");
}

// Linux modifiers are mapped to the roles the rest of the UI uses: Ctrl acts as the platform
// modifier, written "cmd", and Super takes the place of control.
TEST(SdlInput, LinuxModifiersAndKeyNames) {
    Fixture f;
    f.feed({ key(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL), key(SDL_KEYDOWN, SDLK_n, KMOD_LCTRL),
             key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LGUI | KMOD_LSHIFT, true),
             key(SDL_KEYDOWN, SDLK_PAGEUP, KMOD_LALT) });
    ASSERT_EQ(f.inputs.size(), 4u);
    // Pressing a modifier by itself is reported as a change of modifiers, not as a key press.
    EXPECT_TRUE(std::get<ModifiersChangedEvent>(f.inputs[0]).modifiers.platform);

    const auto& cmd_n = std::get<KeyDownEvent>(f.inputs[1]);
    EXPECT_EQ(cmd_n.keystroke.unparse(), "cmd-n");
    // A chord without a text event has no key_char, so nothing can be typed from it.
    EXPECT_FALSE(cmd_n.keystroke.key_char);

    const auto& enter = std::get<KeyDownEvent>(f.inputs[2]);
    EXPECT_EQ(enter.keystroke.key, "enter");
    EXPECT_TRUE(enter.keystroke.modifiers.control); // Super
    EXPECT_TRUE(enter.keystroke.modifiers.shift);
    EXPECT_FALSE(enter.keystroke.modifiers.platform);
    // The repeat flag set on the Return event above arrives as is_held.
    EXPECT_TRUE(enter.is_held);

    EXPECT_EQ(std::get<KeyDownEvent>(f.inputs[3]).keystroke.unparse(), "alt-pageup");

    struct Case {
        SDL_Keycode code;
        std::optional<std::string> name;
    };
    // Keypad keys share the names of their main counterparts, and a key outside ASCII is named by
    // its Unicode character: 0xE9 is "é". Modifiers and media keys have no name and can't form a
    // keystroke.
    for (const Case& c : std::initializer_list<Case> { { SDLK_ESCAPE, "escape" },
                                                       { SDLK_SPACE, "space" },
                                                       { SDLK_BACKSPACE, "backspace" },
                                                       { SDLK_F5, "f5" },
                                                       { SDLK_KP_ENTER, "enter" },
                                                       { SDLK_KP_7, "7" },
                                                       { SDLK_COMMA, "," },
                                                       { SDLK_LEFTBRACKET, "[" },
                                                       { SDLK_APPLICATION, "menu" },
                                                       { 0xE9, "é" },
                                                       { SDLK_LSHIFT, std::nullopt },
                                                       { SDLK_AUDIOPLAY, std::nullopt } }) {
        EXPECT_EQ(sdl_key_name(c.code), c.name) << c.code;
    }
}

TEST(SdlInput, MouseEventsAreScaledAndCarryClicksAndButtons) {
    Fixture f;
    // Positions are multiplied by this factor: the press at (100, 60) arrives at (50, 30).
    f.translator.set_position_scale(0.5f);
    SDL_Event focus {};
    focus.type = SDL_WINDOWEVENT;
    // The focus event produces no input itself. It marks the next press as the one that brought
    // the window forward, so first_mouse is true for the left press and false for the later one.
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_Event down {};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button = { .type = SDL_MOUSEBUTTONDOWN, .button = SDL_BUTTON_LEFT, .clicks = 2, .x = 100, .y = 60 };
    SDL_Event motion {};
    motion.motion = { .type = SDL_MOUSEMOTION, .state = SDL_BUTTON_LMASK, .x = 110, .y = 64 };
    SDL_Event up {};
    // The type is set through the button member here; every member of the SDL_Event union starts
    // with it, so the translator reads the same value.
    up.button = { .type = SDL_MOUSEBUTTONUP, .button = SDL_BUTTON_LEFT, .clicks = 2, .x = 110, .y = 64 };
    SDL_Event back {};
    back.button = { .type = SDL_MOUSEBUTTONDOWN, .button = SDL_BUTTON_X1, .clicks = 1, .x = 0, .y = 0 };
    f.feed({ focus, down, motion, up, back });

    // Five events were fed and the focus change gives none, leaving four inputs.
    ASSERT_EQ(f.inputs.size(), 4u);
    const auto& press = std::get<MouseDownEvent>(f.inputs[0]);
    EXPECT_EQ(press.position, (Point<Pixels> { px(50), px(30) }));
    EXPECT_EQ(press.click_count, 2);
    EXPECT_TRUE(press.first_mouse);
    EXPECT_EQ(std::get<MouseMoveEvent>(f.inputs[1]).pressed_button, MouseButton::Left);
    EXPECT_EQ(std::get<MouseUpEvent>(f.inputs[2]).click_count, 2);
    const auto& navigate = std::get<MouseDownEvent>(f.inputs[3]);
    EXPECT_EQ(navigate.button, MouseButton::NavigateBack);
    EXPECT_FALSE(navigate.first_mouse);
    EXPECT_FALSE(press.from_touch);
}

TEST(SdlInput, TheReleaseOfAPressHandedToTheWindowManagerIsNoClick) {
    Fixture f;
    SDL_Event down {};
    down.button = { .type = SDL_MOUSEBUTTONDOWN, .button = SDL_BUTTON_LEFT, .clicks = 1, .x = 100, .y = 20 };
    SDL_Event up {};
    up.button = { .type = SDL_MOUSEBUTTONUP, .button = SDL_BUTTON_LEFT, .clicks = 1, .x = 300, .y = 80 };
    // This press is dispatched as usual, because the decision to move the window comes after it.
    f.feed({ down });
    // The window manager moves the window; the release the platform sends to settle SDL
    // arrives, then the user's next click.
    f.translator.forget_pressed_buttons();
    // With the press forgotten, the first release has no partner and is dropped. The following
    // press and release form a normal click, so the inputs are down, down, up.
    f.feed({ up, down, up });

    ASSERT_EQ(f.inputs.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<MouseDownEvent>(f.inputs[0]));
    EXPECT_TRUE(std::holds_alternative<MouseDownEvent>(f.inputs[1]));
    EXPECT_TRUE(std::holds_alternative<MouseUpEvent>(f.inputs[2]));
}

TEST(SdlInput, PointerEventsSdlMadeFromTouchesAreMarked) {
    Fixture f;
    SDL_Event down {};
    // SDL gives mouse events it makes from touches a special mouse id, and from_touch is derived
    // from it. The previous mouse tests leave the id at zero and get false.
    down.button = {
        .type = SDL_MOUSEBUTTONDOWN, .which = SDL_TOUCH_MOUSEID, .button = SDL_BUTTON_LEFT, .x = 10, .y = 10
    };
    SDL_Event motion {};
    motion.motion = {
        .type = SDL_MOUSEMOTION, .which = SDL_TOUCH_MOUSEID, .state = SDL_BUTTON_LMASK, .x = 30, .y = 10
    };
    SDL_Event up {};
    up.button = {
        .type = SDL_MOUSEBUTTONUP, .which = SDL_TOUCH_MOUSEID, .button = SDL_BUTTON_LEFT, .x = 30, .y = 10
    };
    f.feed({ down, motion, up });

    ASSERT_EQ(f.inputs.size(), 3u);
    EXPECT_TRUE(std::get<MouseDownEvent>(f.inputs[0]).from_touch);
    EXPECT_TRUE(std::get<MouseMoveEvent>(f.inputs[1]).from_touch);
    EXPECT_TRUE(std::get<MouseUpEvent>(f.inputs[2]).from_touch);
}

TEST(SdlInput, WheelGesturesStartMoveAndEndByTiming) {
    Fixture f;
    // The first argument is the Ctrl key, which becomes the platform modifier. SDL's wheel event
    // carries no modifiers, so the translator uses the ones it was last told about.
    f.translator.set_modifiers(Modifiers::from_linux_keys(true, false, false, false));
    f.now = Instant {} + 1s;
    f.feed({ wheel(0, 1) });
    f.now += 40ms;
    f.feed({ wheel(0, -2, SDL_MOUSEWHEEL_FLIPPED) });
    // The deadline counts from the latest step, so each new step pushes the end of the gesture
    // further away.
    ASSERT_EQ(f.translator.scroll_end_deadline(), f.now + wheel_gesture_gap);

    // One millisecond early nothing may happen; exactly at the deadline the end event is sent and
    // the deadline is cleared.
    f.translator.fire_timers(f.now + wheel_gesture_gap - 1ms);
    ASSERT_EQ(f.inputs.size(), 2u);
    f.translator.fire_timers(f.now + wheel_gesture_gap);
    ASSERT_EQ(f.inputs.size(), 3u);
    EXPECT_FALSE(f.translator.scroll_end_deadline());

    f.now += 1s;
    // After the end, the same kind of step opens a new gesture, which makes it the fourth input.
    f.feed({ wheel(0, 1) });

    const auto& first = std::get<ScrollWheelEvent>(f.inputs[0]);
    EXPECT_EQ(first.touch_phase, TouchPhase::Started);
    EXPECT_EQ(first.position, (Point<Pixels> { px(30), px(40) }));
    EXPECT_TRUE(first.modifiers.platform);
    const auto& second = std::get<ScrollWheelEvent>(f.inputs[1]);
    EXPECT_EQ(second.touch_phase, TouchPhase::Moved);
    // The event carries -2 with the flipped direction, so the sign is reversed to 2.
    EXPECT_FLOAT_EQ(second.delta.y, 2.0f) << "a flipped wheel turns back";
    const auto& ended = std::get<ScrollWheelEvent>(f.inputs[2]);
    EXPECT_EQ(ended.touch_phase, TouchPhase::Ended);
    EXPECT_EQ(ended.delta.unit, ScrollUnit::Lines) << "the end keeps the gesture's unit";
    EXPECT_FLOAT_EQ(ended.delta.y, 0.0f);
    // The end event has no SDL event behind it, so it takes its position from the gesture.
    EXPECT_EQ(ended.position, first.position);
    EXPECT_EQ(std::get<ScrollWheelEvent>(f.inputs[3]).touch_phase, TouchPhase::Started);
}

// Each step is (milliseconds since the previous one, preciseX, preciseY); the expected events
// include the ends that the pause after the last step (or a change of unit) brings.
TEST(SdlInput, WheelStepsBecomeLineOrPixelGestures) {
    struct Step {
        int after_ms;
        float x;
        float y;
    };
    struct Expected {
        TouchPhase phase;
        ScrollUnit unit;
        float dx;
        float dy;
    };
    struct Case {
        std::string name;
        float scale;
        std::vector<Step> steps;
        std::vector<Expected> events;
    };
    using enum TouchPhase;
    constexpr ScrollUnit lines = ScrollUnit::Lines;
    constexpr ScrollUnit pixels = ScrollUnit::Pixels;
    // Whole steps are lines. A fractional step starts a pixel gesture at ten pixels per step times
    // the scale: 1.25 gives 12.5 at scale 1, and 0.5 gives 10 at scale 2. Horizontal steps change
    // sign, so 0.5 becomes -5. Once a gesture is in pixels a whole step stays in pixels, 1 giving
    // 10, but a fractional step during a line gesture ends it and starts a new one.
    const std::vector<Case> cases {
        { "mouse wheel clicks are lines",
          1,
          { { 0, 0, 1 }, { 30, 0, 1 }, { 30, 0, 2 } },
          { { Started, lines, 0, 1 },
            { Moved, lines, 0, 1 },
            { Moved, lines, 0, 2 },
            { Ended, lines, 0, 0 } } },
        { "clicks apart by more than the gap are two gestures",
          1,
          { { 0, 0, -1 }, { 200, 0, -1 } },
          { { Started, lines, 0, -1 },
            { Ended, lines, 0, 0 },
            { Started, lines, 0, -1 },
            { Ended, lines, 0, 0 } } },
        { "touchpad steps are pixels, ten per step",
          1,
          { { 0, 0, 0.4f }, { 10, 0, 1.25f }, { 10, 0.5f, -0.1f } },
          { { Started, pixels, 0, 4 },
            { Moved, pixels, 0, 12.5f },
            { Moved, pixels, -5, -1 },
            { Ended, pixels, 0, 0 } } },
        { "a whole touchpad step stays in pixels",
          1,
          { { 0, 0, 0.6f }, { 10, 0, 1 }, { 10, 0, 0.3f } },
          { { Started, pixels, 0, 6 },
            { Moved, pixels, 0, 10 },
            { Moved, pixels, 0, 3 },
            { Ended, pixels, 0, 0 } } },
        { "pixels follow the window's scale",
          2,
          { { 0, 0, 0.5f } },
          { { Started, pixels, 0, 10 }, { Ended, pixels, 0, 0 } } },
        { "a fractional step after clicks ends the line gesture",
          1,
          { { 0, 0, 1 }, { 20, 0, 0.5f } },
          { { Started, lines, 0, 1 },
            { Ended, lines, 0, 0 },
            { Started, pixels, 0, 5 },
            { Ended, pixels, 0, 0 } } },
        { "horizontal clicks scroll toward the left when positive",
          1,
          { { 0, 1, 0 } },
          { { Started, lines, -1, 0 }, { Ended, lines, 0, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.translator.set_position_scale(c.scale);
        f.now = Instant {} + 1s;
        for (const auto& step : c.steps) {
            f.now += std::chrono::milliseconds(step.after_ms);
            // Timers run before the step is fed, as they would in the event loop. After a pause of
            // 200 ms the old gesture therefore ends first and the new step starts another.
            f.translator.fire_timers(f.now);
            f.feed({ wheel(step.x, step.y) });
        }
        // Moves past the pause after the last step, which brings the final end event that each
        // expected list closes with.
        f.translator.fire_timers(f.now + wheel_gesture_gap);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(f.inputs.size(), c.events.size());
        for (size_t i = 0; i < c.events.size(); ++i) {
            const auto& event = std::get<ScrollWheelEvent>(f.inputs[i]);
            const auto& expected = c.events[i];
            EXPECT_EQ(event.touch_phase, expected.phase) << i;
            EXPECT_EQ(event.delta.unit, expected.unit) << i;
            EXPECT_FLOAT_EQ(event.delta.x, expected.dx) << i;
            EXPECT_FLOAT_EQ(event.delta.y, expected.dy) << i;
        }
    }
}

} // namespace
} // namespace ui

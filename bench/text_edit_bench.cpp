// Text-field editing: typing in the middle of a long text must cost about what it costs in a
// short one (the edit path, the undo push and the token store grow with log n, not n), and
// pasting 10 MB into a text area must stay within a small factor of inserting the same text
// into a bare rope. In a drawn text area, one character typed into a 10 MB paragraph (re-wrap
// and frame) and a Page Down in 10 MB of short lines cost about what they cost in 10 KB.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/platform/headless_platform.h"
#include "velloc/input/input_state.h"
#include "velloc/input/text_field_wrappers.h"

namespace {

using velloc::InputBaseState;
using Clock = std::chrono::steady_clock;

// A text area's state in a headless window with no root view, so timings on it cover the edit path
// alone and no drawing. The platform is declared before the app, which is built on it and must be
// destroyed first.
struct Field {
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::WindowHandle handle;
    std::optional<ui::Entity<InputBaseState>> field;

    Field() {
        // The entity can only be made once there is a window, hence the optional that the callback
        // fills. update dereferences it unchecked, so it must be set by the time the constructor
        // returns.
        handle = *app.open_window({}, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, velloc::TextareaMode {});
            });
        });
    }
    template<typename F> void update(F f) {
        ui::Window& window = *app.window(handle);
        field->update(app, [&](InputBaseState& s, InputBaseState::Cx& cx) { f(s, window, cx); });
    }
    // The text with a few inline tokens near its start, so every edit also updates the store.
    void load(const std::string& text) {
        velloc::InputContent content = velloc::InputContent::from(text);
        // Eight separate ranges, 0-2, 4-6 and so on up to 28-30, so the text must be at least 30
        // long. They all lie before the middle of the benchmark texts, where the typing happens.
        for (size_t i = 0; i < 8; ++i) {
            content.tokens.push_back({ velloc::InlineToken::make("t", "chip", "t"), { i * 4, i * 4 + 2 } });
        }
        update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.set_value(std::move(content), w, cx);
        });
    }
};

// A text area filling a window, drawn after every step as a person would see it.
struct ShownArea {
    // Draws the same state entity that the enclosing struct edits through its own handle, so an
    // update shows up in the next frame.
    struct Root {
        ui::Entity<InputBaseState> field;
        ui::AnyElement render(ui::Window&, ui::Context<Root>&) {
            return ui::into_any_element(ui::div().size_full().child(
                ui::component(velloc::TextArea(field).id("notes").height(400).text_size(14))));
        }
    };

    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::WindowHandle handle;
    std::optional<ui::Entity<InputBaseState>> field;

    explicit ShownArea(const std::string& text) {
        ui::WindowOptions options;
        // A fixed window size gives long and short texts the same wrap width and the same number
        // of visible rows, leaving the text length as the difference between them.
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(600), ui::px(420) } };
        handle = *app.open_window(options, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, velloc::TextareaMode {});
            });
            // Copies the handle out of field, so this must come after the assignment above.
            ui::set_root_view(w, app.new_entity<Root>([&](ui::Context<Root>&) { return Root { *field }; }));
        });
        frame();
        update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.set_value(text, w, cx);
            // Set after the value, since the offset refers to the new text. It is a byte offset,
            // and the texts passed in are ASCII, so half the size can't fall inside a character.
            s.set_cursor_to(text.size() / 2);
        });
        // Wrapping and drawing the full text for the first time happens in these frames, before
        // any timed step.
        frame();
        frame();
    }
    template<typename F> void update(F f) {
        ui::Window& window = *app.window(handle);
        field->update(app, [&](InputBaseState& s, InputBaseState::Cx& cx) { f(s, window, cx); });
    }
    // Requests a redraw and then runs the platform's pending work before returning, which is what
    // lets timed count the frame in its result.
    void frame() {
        app.window(handle)->refresh();
        platform.run_until_parked();
    }
    // Returns milliseconds for the step and the frame after it together, so layout work that an
    // edit puts off until drawing is counted too.
    template<typename F> double timed(F step) {
        auto start = Clock::now();
        update(step);
        frame();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // With no range given, the text goes in at the current cursor. The character stays, so the
    // paragraph grows by one byte per round.
    double type_one() {
        return timed([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.replace_text_in_range(std::nullopt, "x", w, cx);
        });
    }
    double page_down() {
        double ms = timed([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.page_down(cx); });
        // Goes back up, outside the measured time, so that each round pages down from about the
        // same place instead of drifting towards the end of the text.
        update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.page_up(cx); });
        frame();
        return ms;
    }
};

// One paragraph of prose-like words, no line break. Words of varying length, as in real text:
// a paragraph repeating one sentence wraps in phase with it, and a typed character then moves
// every later row, which no re-wrap can avoid.
std::string paragraph_of(size_t bytes) {
    static const char* const words[] = { "a",     "paragraph", "pasted", "as",     "one",   "line",
                                         "keeps", "going",     "with",   "longer", "words", "and",
                                         "short", "ones",      "in",     "between" };
    std::string text;
    std::uint32_t state = 12345;
    // Whole words are added until the size is reached, so the result can run over by up to 9
    // bytes: "paragraph " is 10 bytes and may start at one byte short of the limit.
    while (text.size() < bytes) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 16) % std::size(words)];
        text += ' ';
    }
    return text;
}

// Numbered lines far shorter than the window is wide. For 10,000 bytes this gives 674 lines,
// enough for a page down from the middle to stay inside the text.
std::string short_lines_of(size_t bytes) {
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i) {
        text += "short line " + std::to_string(i) + "\n";
    }
    return text;
}

std::string lines_of_text(size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        text += "a line of text that is typed into, line " + std::to_string(i) + "\n";
    }
    return text;
}

std::string ten_megabytes() {
    std::string text;
    while (text.size() < 10'000'000) {
        // Holds a three-byte and a four-byte UTF-8 character, so byte and character counts differ
        // as they may in real pastes. The space after each escape matters: a hex escape takes in
        // all hex digits that follow, and would swallow the "a" of "and".
        text += "pasted text with \xE4\xB8\xAD and \xF0\x9F\x98\x80 in it, one line after another\n";
    }
    return text;
}

// Moves the cursor in an update of its own, before the clock starts, then types inside a single
// update with no frame between characters. The typed text stays, so each call leaves the field
// 1000 characters longer.
double type_thousand_in_middle(Field& f) {
    f.update(
        [](InputBaseState& s, ui::Window&, InputBaseState::Cx&) { s.set_cursor_to(s.text().len() / 2); });
    auto start = Clock::now();
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        for (int i = 0; i < 1000; ++i) {
            s.replace_text_in_range(std::nullopt, "x", w, cx);
        }
    });
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double paste(Field& f, const std::string& text) {
    // Empties the field before the clock starts, so each paste goes into an empty text area and
    // the cost of dropping the previous 10 MB isn't counted.
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.set_value("", w, cx); });
    auto start = Clock::now();
    f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        // The clipboard item is built inside the timed part, so its cost belongs to the paste.
        s.insert_clipboard(ui::ClipboardItem::plain(text), w, cx);
    });
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The baseline for paste: the same text put into an empty rope with no input state around it. The
// elapsed time is computed before the rope is destroyed, so freeing it isn't counted.
double rope_insert(const std::string& text) {
    auto start = Clock::now();
    rope::Rope rope;
    rope.insert(0, text);
    benchmark::DoNotOptimize(rope.len());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_TypeThousandInMiddle(benchmark::State& state) {
    Field f;
    f.load(lines_of_text(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        type_thousand_in_middle(f);
    }
}
// The argument is the number of lines loaded. The two sizes are a thousand times apart, so a cost
// that grew with the text length would stand out.
BENCHMARK(BM_TypeThousandInMiddle)->Arg(100)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_Paste10MB(benchmark::State& state) {
    Field f;
    std::string text = ten_megabytes();
    for (auto _ : state) {
        paste(f, text);
    }
}
// A fixed count keeps the run short, as the library would otherwise choose how often to repeat a
// 10 MB paste.
BENCHMARK(BM_Paste10MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The goals: side by side, alternating, medians.
    Field large;
    Field small;
    large.load(lines_of_text(100'000));
    small.load(lines_of_text(100));
    std::vector<double> large_ms;
    std::vector<double> small_ms;
    // Both fields keep what is typed. The small one grows from 4,290 to 19,290 bytes over the 15
    // rounds, still tiny beside the 4.6 MB of the large one.
    for (int round = 0; round < 15; ++round) {
        large_ms.push_back(type_thousand_in_middle(large));
        small_ms.push_back(type_thousand_in_middle(small));
    }
    Field area;
    std::string text = ten_megabytes();
    std::vector<double> paste_ms;
    std::vector<double> rope_ms;
    for (int round = 0; round < 7; ++round) {
        // One field serves all rounds, as paste clears it first, while rope_insert starts from a
        // new rope each time.
        paste_ms.push_back(paste(area, text));
        rope_ms.push_back(rope_insert(text));
    }
    std::vector<double> long_paragraph_ms;
    std::vector<double> short_paragraph_ms;
    std::vector<double> long_lines_ms;
    std::vector<double> short_lines_ms;
    {
        // The block frees both areas, with their windows and the 10 MB text, before the next pair
        // is built.
        ShownArea long_paragraph(paragraph_of(10'000'000));
        ShownArea short_paragraph(paragraph_of(10'000));
        for (int round = 0; round < 15; ++round) {
            long_paragraph_ms.push_back(long_paragraph.type_one());
            short_paragraph_ms.push_back(short_paragraph.type_one());
        }
    }
    {
        ShownArea long_lines(short_lines_of(10'000'000));
        ShownArea short_lines(short_lines_of(10'000));
        // page_down returns to where it began, so the rounds repeat one and the same step, unlike
        // the typing rounds, which change the text.
        for (int round = 0; round < 15; ++round) {
            long_lines_ms.push_back(long_lines.page_down());
            short_lines_ms.push_back(short_lines.page_down());
        }
    }
    std::printf("one character typed, frame included: %.3f ms in a 10 MB paragraph, %.3f ms in 10 KB\n",
                bench::median(long_paragraph_ms), bench::median(short_paragraph_ms));
    std::printf("Page Down, frame included: %.3f ms in 10 MB of short lines, %.3f ms in 10 KB\n",
                bench::median(long_lines_ms), bench::median(short_lines_ms));
    std::printf("typing 1000 characters: %.2f ms in 100000 lines, %.2f ms in 100 lines\n",
                bench::median(large_ms), bench::median(small_ms));
    std::printf("pasting 10 MB: %.2f ms into a text area, %.2f ms into a bare rope\n",
                bench::median(paste_ms), bench::median(rope_ms));
    // Each goal is a ratio of two medians taken in the same run, which makes it less dependent on
    // the speed of the machine. Medians of 3 ms and 2 ms give 1.5x, within the limit of 2.
    bench::print_goal("type_1000_chars_100000_lines_over_100_lines",
                      bench::median(large_ms) / bench::median(small_ms), "x", "<=", 2);
    bench::print_goal("type_1_char_10MB_paragraph_over_10KB_with_frame",
                      bench::median(long_paragraph_ms) / bench::median(short_paragraph_ms), "x", "<=", 2);
    bench::print_goal("page_down_10MB_short_lines_over_10KB_with_frame",
                      bench::median(long_lines_ms) / bench::median(short_lines_ms), "x", "<=", 1.5);
    // The limit is much wider here because the two sides do different work: the paste goes through
    // the whole input state, the baseline only through the rope.
    bench::print_goal("paste_10MB_over_rope_insert", bench::median(paste_ms) / bench::median(rope_ms), "x",
                      "<=", 50);
    return 0;
}

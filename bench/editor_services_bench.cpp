// Editor services: re-matching a search query in 10 MB must cost about a plain
// `std::string_view::find` loop over the same text; replace-all of 100,000 matches must stay
// within a small factor of building the same string by hand (and be one undo step); the
// semantic-token lookup for the visible lines must not grow with the document's token count;
// typing in a 1 MB code editor with auto-close and indentation rules must cost about the same
// as with no language; replace-all in a soft-wrapped field must stay within twice the time of
// the same field unwrapped.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include "ui/app.h"
#include "ui/platform/headless_platform.h"
#include "ui/text/text_system.h"
#include "velloc/input/editor/lsp/semantic_tokens.h"
#include "velloc/input/editor/search.h"
#include "velloc/input/input_state.h"

namespace {

using velloc::InputBaseState;

std::string ten_megabytes_with_matches() {
    // 100 bytes per line, one "needle" per line: 100,000 matches in 10 MB.
    std::string line = "some words of text with \xE4\xB8\xAD in it and a needle among them ";
    while (line.size() < 99) {
        line += 'x';
    }
    line += '\n';
    std::string text;
    text.reserve(10'000'000);
    while (text.size() + line.size() <= 10'000'000) {
        text += line;
    }
    return text;
}

size_t find_loop(std::string_view text, std::string_view query) {
    size_t count = 0;
    for (size_t at = text.find(query); at != std::string_view::npos;
         at = text.find(query, at + query.size())) {
        ++count;
    }
    return count;
}

std::string replace_by_hand(const std::string& text, std::string_view query, std::string_view with) {
    std::string out;
    out.reserve(text.size() + text.size() / 10);
    size_t at = 0;
    for (size_t found = text.find(query); found != std::string::npos; found = text.find(query, at)) {
        out.append(text, at, found - at);
        out.append(with);
        at = found + query.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

struct Field {
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::WindowHandle handle;
    std::optional<ui::Entity<InputBaseState>> field;

    explicit Field(bool language) {
        handle = *app.open_window({}, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [&](ui::Window& w, InputBaseState::Cx& cx) {
                auto state = InputBaseState::make(w, cx, velloc::EditorMode {}).searchable_field(true);
                if (language) {
                    auto settings = std::make_shared<const velloc::LanguageSettings>(
                        velloc::LanguageSettings::make_default());
                    return std::move(state).language("code", velloc::TabSize { 4, false }, settings);
                }
                return state;
            });
        });
    }
    template<typename F> void update(F f) {
        ui::Window& window = *app.window(handle);
        field->update(app, [&](InputBaseState& s, InputBaseState::Cx& cx) { f(s, window, cx); });
    }
};

velloc::lsp::SemanticTokens tokens_on_lines(size_t count, size_t per_line) {
    velloc::lsp::SemanticTokens tokens;
    for (size_t i = 0; i < count; ++i) {
        bool new_line = i % per_line == 0;
        tokens.data.insert(tokens.data.end(), { new_line ? 1u : 0u, new_line ? 0u : 6u, 4u, 0u, 0u });
    }
    return tokens;
}

class Styles : public velloc::HighlightStyleResolver {
public:
    std::optional<velloc::HighlightStyle> style(std::string_view) const override {
        return velloc::HighlightStyle {};
    }
};

void BM_Rematch10MB(benchmark::State& state) {
    std::string text = ten_megabytes_with_matches();
    rope::Rope rope(text);
    for (auto _ : state) {
        velloc::SearchMatcher matcher;
        matcher.update(rope);
        matcher.update_query("needle", true);
        benchmark::DoNotOptimize(matcher.count());
    }
}
BENCHMARK(BM_Rematch10MB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::string text = ten_megabytes_with_matches();
    rope::Rope rope(text);

    // Re-matching: the matcher's scan of the rope against a find loop over the same text.
    velloc::SearchMatcher matcher;
    matcher.update(rope);
    bool flip = false;
    auto rematch = bench::time_alternately(
        [&] {
            // A changed query forces a full re-match of the same snapshot.
            flip = !flip;
            matcher.update_query(flip ? "needle" : "NEEDLE", true);
            benchmark::DoNotOptimize(matcher.count());
        },
        [&] { benchmark::DoNotOptimize(find_loop(text, "needle")); }, 9, 2);
    std::printf("re-matching 10 MB: %.2f ms, string_view::find loop: %.2f ms, %zu matches\n",
                rematch.first_median_ms, rematch.second_median_ms, matcher.count());

    // Replace-all through the field (the text loaded untimed before each round), against
    // building the result by hand; both on the thread's CPU clock, the order swapped every round
    // and the first rounds not counted, as `time_alternately` does.
    Field editor(false);
    size_t replaced = 0;
    size_t undo_steps = 0;
    std::vector<double> field_ms;
    std::vector<double> hand_ms;
    constexpr int replace_warm_up = 2;
    for (int round = 0; round < replace_warm_up + 9; ++round) {
        editor.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.set_value(text, w, cx);
            s.search_query_changed("needle", false, cx);
        });
        auto through_field = [&] {
            double start = bench::thread_cpu_ms();
            editor.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
                replaced = s.replace_all_search_matches("pin", w, cx);
            });
            return bench::thread_cpu_ms() - start;
        };
        auto by_hand = [&] {
            double start = bench::thread_cpu_ms();
            benchmark::DoNotOptimize(replace_by_hand(text, "needle", "pin"));
            return bench::thread_cpu_ms() - start;
        };
        double field = 0;
        double hand = 0;
        if (round % 2 == 0) {
            field = through_field();
            hand = by_hand();
        } else {
            hand = by_hand();
            field = through_field();
        }
        undo_steps = editor.field->read(editor.app).history.undo_stack().size();
        if (round >= replace_warm_up) {
            field_ms.push_back(field);
            hand_ms.push_back(hand);
        }
    }
    double replace_ratio = bench::median(field_ms) / bench::median(hand_ms);
    std::printf("replace-all of %zu matches: %.2f ms, by hand: %.2f ms, undo steps %zu\n", replaced,
                bench::median(field_ms), bench::median(hand_ms), undo_steps);

    // Replace-all in a field that soft-wraps its lines at 400 px (each line two or three rows),
    // against the same field unwrapped; the text is loaded untimed before each round.
    ui::TextSystem text_system;
    Field wrapped(false);
    Field unwrapped(false);
    wrapped.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.display_map.wrapper().set_font(text_system, ui::font("Menlo"), 14);
        s.display_map.wrapper().set_wrap_width(400.0F);
    });
    std::vector<double> wrapped_ms;
    std::vector<double> unwrapped_ms;
    size_t wrapped_rows = 0;
    for (int round = 0; round < replace_warm_up + 7; ++round) {
        for (Field* f : { &wrapped, &unwrapped }) {
            f->update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
                s.set_value(text, w, cx);
                s.search_query_changed("needle", false, cx);
            });
        }
        auto replace_in = [&](Field& f) {
            double start = bench::thread_cpu_ms();
            f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
                benchmark::DoNotOptimize(s.replace_all_search_matches("pin", w, cx));
                // What the next frame asks first: the rows to scroll through.
                benchmark::DoNotOptimize(s.display_map.wrap_row_count());
            });
            return bench::thread_cpu_ms() - start;
        };
        double first = round % 2 == 0 ? replace_in(wrapped) : replace_in(unwrapped);
        double second = round % 2 == 0 ? replace_in(unwrapped) : replace_in(wrapped);
        wrapped_rows = wrapped.field->read(wrapped.app).display_map.wrap_row_count();
        if (round >= replace_warm_up) {
            wrapped_ms.push_back(round % 2 == 0 ? first : second);
            unwrapped_ms.push_back(round % 2 == 0 ? second : first);
        }
    }
    double wrapped_ratio = bench::median(wrapped_ms) / bench::median(unwrapped_ms);
    std::printf("replace-all soft-wrapped: %.2f ms (%zu rows), unwrapped: %.2f ms\n",
                bench::median(wrapped_ms), wrapped_rows, bench::median(unwrapped_ms));

    // Semantic tokens: the visible lines' lookup with 1,000,000 tokens and with 1,000.
    rope::Rope code([] {
        std::string lines;
        for (int i = 0; i < 101'000; ++i) {
            lines += "word word word word word word word word word word\n";
        }
        return lines;
    }());
    velloc::lsp::SemanticTokensLegend legend { { "keyword" }, {} };
    auto many = velloc::lsp::decode_semantic_tokens(tokens_on_lines(1'000'000, 10), legend);
    auto few = velloc::lsp::decode_semantic_tokens(tokens_on_lines(1'000, 10), legend);
    Styles styles;
    size_t visible_start = code.line_start(50);
    size_t visible_end = code.line_start(90);
    auto lookup = bench::time_alternately(
        [&] {
            for (int i = 0; i < 200; ++i) {
                benchmark::DoNotOptimize(
                    velloc::lsp::semantic_tokens_for_range(many, code, visible_start, visible_end, styles));
            }
        },
        [&] {
            for (int i = 0; i < 200; ++i) {
                benchmark::DoNotOptimize(
                    velloc::lsp::semantic_tokens_for_range(few, code, visible_start, visible_end, styles));
            }
        },
        15);

    // Typing in 1 MB of code with the default rules, against no language.
    std::string megabyte;
    while (megabyte.size() < 1'000'000) {
        megabyte += "    call(argument, [1, 2], {key: \"value\"});\n";
    }
    Field with_rules(true);
    Field without(false);
    for (Field* f : { &with_rules, &without }) {
        f->update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.set_value(megabyte, w, cx);
            s.set_cursor_to(megabyte.size() / 2);
            // A shown field's first frame lays out its rows; typing then keeps them up to date.
            (void)s.display_map.buffer_line_to_display_row_range(0);
        });
    }
    auto type_in = [](Field& f) {
        f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            for (const char* typed : { "(", "x", ")", "\"", "y", "\"", "[", "]" }) {
                s.replace_text_in_range(std::nullopt, typed, w, cx);
            }
        });
    };
    auto typing = bench::time_alternately([&] { type_in(with_rules); }, [&] { type_in(without); }, 15);

    bench::print_goal("rematch_10MB_over_find_loop", rematch.ratio(), "x", "<=", 1.5);
    bench::print_goal("replace_all_100000_over_by_hand", replace_ratio, "x", "<=", 3);
    bench::print_goal("replace_all_undo_steps", static_cast<double>(undo_steps), "", "<=", 1);
    bench::print_goal("replace_all_wrapped_over_unwrapped", wrapped_ratio, "x", "<=", 2);
    bench::print_goal("semantic_lookup_1000000_over_1000", lookup.ratio(), "x", "<=", 1.3);
    bench::print_goal("typing_1MB_rules_over_no_language", typing.ratio(), "x", "<=", 1.3);
    return 0;
}

// Rope against std::string and libstdc++'s crope on 1 MB and 10 MB texts: building, random
// single-character edits, pastes, position conversions, chunk iteration and copies. Ends with
// the goal lines.

#include <ext/rope>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "rope/rope.h"

// GCC 12 reports false overlaps inside inlined std::string::insert (GCC bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

namespace {

using rope::Bias;
using rope::Rope;

constexpr size_t megabyte = 1 << 20;
constexpr size_t sample_count = 4096;

// Prose-like text: words, some accented letters and emoji, a line feed every line or so.
std::string make_text(size_t size) {
    std::mt19937 rng(1);
    const char* words[] = { "task",
                            "project",
                            "inbox",
                            "the",
                            "of",
                            "later",
                            "caf\xC3\xA9",
                            "na\xC3\xAFve",
                            "\xE2\x82\xAC"
                            "5",
                            "done",
                            "\xF0\x9F\x93\x8C",
                            "notes",
                            "review",
                            "and" };
    std::string text;
    text.reserve(size + 64);
    size_t line = 0;
    while (text.size() < size) {
        text.append(words[rng() % std::size(words)]);
        line += 6;
        if (line > 40 + rng() % 60) {
            if (rng() % 10 == 0) {
                text.push_back('\r');
            }
            text.push_back('\n');
            line = 0;
        } else {
            text.push_back(' ');
        }
    }
    while (text.size() > size) {
        text.pop_back();
    }
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) {
        text.pop_back();
    }
    return text;
}

const std::string& text_of(size_t size) {
    static std::map<size_t, std::string> texts;
    auto& text = texts[size];
    if (text.empty()) {
        text = make_text(size);
    }
    return text;
}

std::vector<size_t> random_offsets(size_t len, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<size_t> out(sample_count);
    for (auto& offset : out) {
        offset = rng() % len;
    }
    return out;
}

std::string size_name(size_t size) {
    return fmt::format("{}MB", size / megabyte);
}

// Edits that would grow or shrink the text a lot run a fixed number of times, so every contender
// edits a text of about the same size.
struct EditCounts {
    int64_t chars;
    int64_t pastes;
};

template <typename Text> struct Contender;

template <> struct Contender<Rope> {
    static constexpr const char* name = "rope";
    static constexpr EditCounts counts { 200000, 2000 };
    static Rope build(const std::string& s) { return Rope(s); }
    static void insert(Rope& r, size_t at, std::string_view s) { r.insert(at, s); }
    static void remove(Rope& r, size_t at, size_t n) { r.remove({ at, at + n }); }
    static size_t len(const Rope& r) { return r.len(); }
};

template <> struct Contender<std::string> {
    static constexpr const char* name = "std_string";
    static constexpr EditCounts counts { 2000, 200 };
    static std::string build(const std::string& s) { return s; }
    static void insert(std::string& r, size_t at, std::string_view s) { r.insert(at, s); }
    static void remove(std::string& r, size_t at, size_t n) { r.erase(at, n); }
    static size_t len(const std::string& r) { return r.size(); }
};

template <> struct Contender<__gnu_cxx::crope> {
    static constexpr const char* name = "crope";
    static constexpr EditCounts counts { 200000, 2000 };
    static __gnu_cxx::crope build(const std::string& s) { return __gnu_cxx::crope(s.data(), s.size()); }
    static void insert(__gnu_cxx::crope& r, size_t at, std::string_view s) {
        r.insert(at, s.data(), s.size());
    }
    static void remove(__gnu_cxx::crope& r, size_t at, size_t n) { r.erase(at, n); }
    static size_t len(const __gnu_cxx::crope& r) { return r.size(); }
};

// ASCII edits keep byte offsets valid in all three contenders.
template <typename Text> void register_edits(size_t size) {
    using C = Contender<Text>;
    std::string suffix = std::string(C::name) + "/" + size_name(size);
    benchmark::RegisterBenchmark(("build/" + suffix).c_str(), [size](benchmark::State& state) {
        const auto& text = text_of(size);
        for (auto _ : state) {
            auto built = C::build(text);
            benchmark::DoNotOptimize(built);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    });
    benchmark::RegisterBenchmark(("insert_char/" + suffix).c_str(), [size](benchmark::State& state) {
        auto text = C::build(text_of(size));
        auto offsets = random_offsets(size, 2);
        size_t i = 0;
        for (auto _ : state) {
            C::insert(text, offsets[i++ % sample_count], "x");
        }
        benchmark::DoNotOptimize(C::len(text));
    })->Iterations(C::counts.chars);
    benchmark::RegisterBenchmark(("delete_char/" + suffix).c_str(), [size](benchmark::State& state) {
        auto text = C::build(text_of(size));
        auto offsets = random_offsets(size / 2, 3);
        size_t i = 0;
        for (auto _ : state) {
            C::remove(text, offsets[i++ % sample_count], 1);
        }
        benchmark::DoNotOptimize(C::len(text));
    })->Iterations(C::counts.chars);
    benchmark::RegisterBenchmark(("paste_1000/" + suffix).c_str(), [size](benchmark::State& state) {
        auto text = C::build(text_of(size));
        auto offsets = random_offsets(size, 4);
        std::string paste(1000, 'p');
        size_t i = 0;
        for (auto _ : state) {
            C::insert(text, offsets[i++ % sample_count], paste);
        }
        benchmark::DoNotOptimize(C::len(text));
    })->Iterations(C::counts.pastes);
}

void register_rope_reads(size_t size) {
    std::string suffix = "/" + size_name(size);
    auto setup = [size] {
        static std::map<size_t, Rope> ropes;
        auto [it, inserted] = ropes.try_emplace(size);
        if (inserted) {
            it->second = Rope(text_of(size));
        }
        return it->second;
    };
    benchmark::RegisterBenchmark(("offset_to_point" + suffix).c_str(), [=](benchmark::State& state) {
        Rope rope = setup();
        auto offsets = random_offsets(rope.len(), 5);
        size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(rope.offset_to_point(offsets[i++ % sample_count]));
        }
    });
    benchmark::RegisterBenchmark(("point_to_offset" + suffix).c_str(), [=](benchmark::State& state) {
        Rope rope = setup();
        std::vector<rope::Point> points;
        for (size_t offset : random_offsets(rope.len(), 6)) {
            points.push_back(rope.offset_to_point(offset));
        }
        size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(rope.point_to_offset(points[i++ % sample_count]));
        }
    });
    benchmark::RegisterBenchmark(("offset_to_utf16" + suffix).c_str(), [=](benchmark::State& state) {
        Rope rope = setup();
        auto offsets = random_offsets(rope.len(), 7);
        size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(rope.offset_to_offset_utf16(offsets[i++ % sample_count]));
        }
    });
    benchmark::RegisterBenchmark(("utf16_to_offset" + suffix).c_str(), [=](benchmark::State& state) {
        Rope rope = setup();
        auto offsets = random_offsets(rope.len_utf16(), 8);
        size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(rope.offset_utf16_to_offset(offsets[i++ % sample_count]));
        }
    });
    benchmark::RegisterBenchmark(("iterate_chunks" + suffix).c_str(), [=](benchmark::State& state) {
        Rope rope = setup();
        for (auto _ : state) {
            size_t total = 0;
            for (std::string_view piece : rope.chunks()) {
                total += piece.size();
            }
            benchmark::DoNotOptimize(total);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rope.len()));
    });
    benchmark::RegisterBenchmark(("copy" + suffix).c_str(), [=](benchmark::State& state) {
        Rope rope = setup();
        for (auto _ : state) {
            Rope copy = rope;
            benchmark::DoNotOptimize(copy);
        }
    });
}

// Keeps every run's time per iteration, in nanoseconds, by name.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            double to_ns = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            times[run.run_name.function_name] = run.GetAdjustedRealTime() * to_ns;
        }
    }
    double ns(const std::string& name) const {
        auto it = times.find(name);
        return it == times.end() ? 0 : it->second;
    }
    std::map<std::string, double> times;
};

void goal(const std::string& name, double measured, const char* op, double target, const std::string& unit) {
    bool ok = std::string(op) == "<=" ? measured <= target : measured >= target;
    std::printf("goal %s: %.2f%s (target %s %.2f%s) %s\n", name.c_str(), measured, unit.c_str(), op, target,
                unit.c_str(), ok ? "ok" : "MISSED");
}

// The tree's bytes per byte of text for a rope built from a string and after random typing.
std::pair<double, double> memory_ratios(size_t size) {
    const auto& text = text_of(size);
    Rope rope(text);
    double built = static_cast<double>(rope.memory_usage()) / static_cast<double>(rope.len());
    auto offsets = random_offsets(size, 9);
    for (size_t i = 0; i < 100000; ++i) {
        rope.insert(offsets[i % sample_count] + i % 7, "x");
    }
    double edited = static_cast<double>(rope.memory_usage()) / static_cast<double>(rope.len());
    return { built, edited };
}

// The same after typing 100000 characters at one place in the middle.
double memory_after_typing(size_t size) {
    Rope rope(text_of(size));
    size_t cursor = rope.clip_offset(size / 2, Bias::Left);
    for (size_t i = 0; i < 100000; ++i) {
        rope.insert(cursor++, i % 50 == 49 ? "\n" : "t");
    }
    return static_cast<double>(rope.memory_usage()) / static_cast<double>(rope.len());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (size_t size : { megabyte, 10 * megabyte }) {
        register_edits<Rope>(size);
        register_edits<std::string>(size);
        register_edits<__gnu_cxx::crope>(size);
        register_rope_reads(size);
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto [built, edited] = memory_ratios(10 * megabyte);
    std::printf(
        "memory of a 10MB rope: %.3f x its text when built, %.3f x after 100000 random inserts, %.3f x "
        "after typing 100000 characters in one place\n",
        built, edited, memory_after_typing(10 * megabyte));

    auto ns = [&](const std::string& name) { return reporter.ns(name); };
    double rope_insert = ns("insert_char/rope/10MB");
    goal("insert_char_10MB_vs_std_string", ns("insert_char/std_string/10MB") / rope_insert, ">=", 50, "x");
    goal("insert_char_10MB_vs_crope", ns("insert_char/crope/10MB") / rope_insert, ">=", 3, "x");
    for (const char* conversion :
         { "offset_to_point", "point_to_offset", "offset_to_utf16", "utf16_to_offset" }) {
        std::string name = conversion;
        goal(name + "_10MB_over_1MB", ns(name + "/10MB") / ns(name + "/1MB"), "<=", 2, "x");
    }
    goal("copy_1MB", ns("copy/1MB"), "<=", 100, "ns");
    goal("copy_10MB", ns("copy/10MB"), "<=", 100, "ns");
    goal("memory_10MB_built", built, "<=", 1.5, "x");
    return 0;
}

// Rope against std::string and libstdc++'s crope on 1 MB and 10 MB texts: building, random
// single-character edits, pastes, position conversions, chunk iteration and copies. Ends with
// the goal lines.

#include <ext/rope>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include "rope/rope.h"

// GCC 12 reports false overlaps inside inlined std::string::insert (GCC bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

namespace {

using rope::Bias;
using rope::Rope;

// Binary megabyte, 1048576 bytes; size_name divides by it to label benchmarks.
constexpr size_t megabyte = 1 << 20;
// Offsets are drawn before the timed loops and then cycled, so the cost of the random generator
// stays out of the measurements.
constexpr size_t sample_count = 4096;

// Prose-like text: words, some accented letters and emoji, a line feed every line or so.
std::string make_text(size_t size) {
    // The fixed seed gives the same text on each run, so results can be compared between runs.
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
        // Each word counts as 6 columns whatever its real length. The limit is redrawn after each
        // word from 40 to 99, so a line breaks after 7 words (42) at the earliest and after 17
        // (102) at the latest.
        line += 6;
        if (line > 40 + rng() % 60) {
            // About one line break in ten becomes a carriage return plus line feed, so the text
            // mixes both kinds of line ending.
            if (rng() % 10 == 0) {
                text.push_back('\r');
            }
            text.push_back('\n');
            line = 0;
        } else {
            text.push_back(' ');
        }
    }
    // The last word may overshoot the size, and cutting by bytes can split a multi-byte character.
    // The second loop therefore drops trailing non-ASCII bytes until the text ends in ASCII. That
    // also removes a complete accented letter or emoji at the end, so the result can be up to 4
    // bytes shorter than asked.
    while (text.size() > size) {
        text.pop_back();
    }
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) {
        text.pop_back();
    }
    return text;
}

const std::string& text_of(size_t size) {
    // Each size is generated on first use and kept until exit. Map nodes don't move, so a returned
    // reference stays valid when other sizes are added later.
    static std::map<size_t, std::string> texts;
    auto& text = texts[size];
    if (text.empty()) {
        text = make_text(size);
    }
    return text;
}

// Offsets lie in [0, len), so len must not be zero. The same seed and length give the same
// sequence, which lets the contenders edit at identical places.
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
    // Iterations of insert_char and delete_char.
    int64_t chars;
    // Iterations of paste_1000, each adding 1000 bytes.
    int64_t pastes;
};

// Declared but not defined, so a text type without a specialization fails to compile. Each
// specialization offers the same static functions, which lets register_edits be written once for
// all of them.
template<typename Text> struct Contender;

template<> struct Contender<Rope> {
    static constexpr const char* name = "rope";
    static constexpr EditCounts counts { 200000, 2000 };
    static Rope build(const std::string& s) { return Rope(s); }
    static void insert(Rope& r, size_t at, std::string_view s) { r.insert(at, s); }
    // The rope takes a half-open byte range where the other two take a position and a count:
    // removing 1 byte at 10 becomes { 10, 11 }.
    static void remove(Rope& r, size_t at, size_t n) { r.remove({ at, at + n }); }
    static size_t len(const Rope& r) { return r.len(); }
};

template<> struct Contender<std::string> {
    static constexpr const char* name = "std_string";
    // Far fewer edits than the tree-based contenders get, because each one moves the whole tail of
    // the string: half of it on average for a random offset.
    static constexpr EditCounts counts { 2000, 200 };
    static std::string build(const std::string& s) { return s; }
    static void insert(std::string& r, size_t at, std::string_view s) { r.insert(at, s); }
    static void remove(std::string& r, size_t at, size_t n) { r.erase(at, n); }
    static size_t len(const std::string& r) { return r.size(); }
};

template<> struct Contender<__gnu_cxx::crope> {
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
template<typename Text> void register_edits(size_t size) {
    using C = Contender<Text>;
    std::string suffix = std::string(C::name) + "/" + size_name(size);
    // The bodies run later, from RunSpecifiedBenchmarks, when this function has returned. They
    // must capture size by value; the contender's counts and functions are static and need no
    // capture.
    benchmark::RegisterBenchmark(("build/" + suffix).c_str(), [size](benchmark::State& state) {
        const auto& text = text_of(size);
        for (auto _ : state) {
            auto built = C::build(text);
            benchmark::DoNotOptimize(built);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    });
    benchmark::RegisterBenchmark(("insert_char/" + suffix).c_str(), [size](benchmark::State& state) {
        // Each run edits its own freshly built text, so the shared text from text_of stays
        // unchanged for the other contenders. This setup comes before the state loop and is not
        // timed.
        auto text = C::build(text_of(size));
        auto offsets = random_offsets(size, 2);
        size_t i = 0;
        for (auto _ : state) {
            C::insert(text, offsets[i++ % sample_count], "x");
        }
        // Using the final length keeps the edited text observable, so the compiler cannot drop the
        // edits.
        benchmark::DoNotOptimize(C::len(text));
    })->Iterations(C::counts.chars);
    benchmark::RegisterBenchmark(("delete_char/" + suffix).c_str(), [size](benchmark::State& state) {
        auto text = C::build(text_of(size));
        // Offsets come from the first half only, because the text shrinks while they stay fixed.
        // At 1 MB, 200000 deletions leave about 848000 bytes, still well above the largest offset
        // of 524287.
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
    // Builds the rope for a size once and returns a copy of it. These benchmarks have no fixed
    // iteration count, so the library may call a body several times while it looks for a good one,
    // and the cache spares a rebuild each time. The static map is shared by all copies of this
    // lambda, hence the size as key.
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
        // Points are converted from real offsets outside the timed loop, so each one names an
        // existing position in the text.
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
        // Drawn from the UTF-16 length, which is smaller than the byte length here: an accented
        // letter takes two bytes but one UTF-16 unit.
        auto offsets = random_offsets(rope.len_utf16(), 8);
        size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(rope.offset_utf16_to_offset(offsets[i++ % sample_count]));
        }
    });
    benchmark::RegisterBenchmark(("iterate_chunks" + suffix).c_str(), [=](benchmark::State& state) {
        Rope rope = setup();
        for (auto _ : state) {
            // Adding up the lengths makes the loop visit each chunk without reading its bytes, so
            // the reported throughput is text stepped over, not text scanned.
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

// Nanoseconds per call of `op` over `count` calls.
template<typename Op> double time_per_call(size_t count, Op&& op) {
    // The clock is read only before and after the whole loop, so its own cost is spread over all
    // calls. The count must not be zero, since the time is divided by it.
    auto begin = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        op(i);
    }
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
    return spent.count() / static_cast<double>(count);
}

// An odd number, so the median is a middle sample: up to three disturbed rounds cannot push it
// outside the range of the others.
constexpr int rounds = 7;

// The goals' own measurements: the sides of each ratio are timed in alternating rounds in this
// one run, and the medians compared, so that a noisy moment cannot decide a goal.
struct InsertTimes {
    // All three are median nanoseconds per single-character insert.
    double rope;
    double string;
    double crope;
};

InsertTimes insert_times(size_t size) {
    const auto& text = text_of(size);
    Rope rope(text);
    std::string string = text;
    __gnu_cxx::crope crope(text.data(), text.size());
    auto offsets = random_offsets(size, 12);
    std::vector<double> rope_ns, string_ns, crope_ns;
    size_t next = 0;
    for (int round = 0; round < rounds; ++round) {
        // All three contenders start a round at the same sample, and later rounds go on from where
        // the rope stopped. The second round starts at sample 20000 % 4096 = 3616.
        size_t from = next;
        rope_ns.push_back(
            time_per_call(20000, [&](size_t i) { rope.insert(offsets[(from + i) % sample_count], "x"); }));
        // 100 calls are enough here, as each one moves about 5 MB on average in a 10 MB string.
        // Over 7 rounds the string grows by 700 bytes and the other two by 140000, about 1.3% of
        // the text, so the sizes stay comparable.
        string_ns.push_back(
            time_per_call(100, [&](size_t i) { string.insert(offsets[(from + i) % sample_count], "x"); }));
        crope_ns.push_back(
            time_per_call(20000, [&](size_t i) { crope.insert(offsets[(from + i) % sample_count], 'x'); }));
        next += 20000;
    }
    benchmark::DoNotOptimize(rope.len() + string.size() + crope.size());
    return { bench::median(rope_ns), bench::median(string_ns), bench::median(crope_ns) };
}

// The time of a conversion on a large text over the same on a small one: O(log n) keeps it near 1.
std::map<std::string, double> conversion_ratios(size_t small, size_t large) {
    Rope small_rope(text_of(small));
    Rope large_rope(text_of(large));
    using Query = std::function<void(const Rope&, size_t)>;
    // Each query takes a plain byte offset and turns it into the input its conversion needs, so
    // one timing loop serves all four. That extra work is timed too, on the small and the large
    // rope alike.
    std::vector<std::pair<std::string, Query>> queries {
        { "offset_to_point",
          [](const Rope& r, size_t o) { benchmark::DoNotOptimize(r.offset_to_point(o)); } },
        { "point_to_offset",
          [](const Rope& r, size_t o) {
              // The offset is folded into a row from 0 to the last one; adding 1 includes the last
              // row and avoids a modulo by zero in a one-row text.
              benchmark::DoNotOptimize(
                  r.point_to_offset({ static_cast<uint32_t>(o % (r.max_point().row + 1)), 7 }));
          } },
        { "offset_to_utf16",
          [](const Rope& r, size_t o) { benchmark::DoNotOptimize(r.offset_to_offset_utf16(o)); } },
        { "utf16_to_offset",
          [](const Rope& r, size_t o) {
              // Byte offsets can exceed the UTF-16 length, so they are wrapped into 0 to
              // len_utf16, the end included.
              benchmark::DoNotOptimize(r.offset_utf16_to_offset(o % (r.len_utf16() + 1)));
          } },
    };
    auto small_offsets = random_offsets(small_rope.len(), 13);
    auto large_offsets = random_offsets(large_rope.len(), 13);
    std::map<std::string, double> ratios;
    for (const auto& [name, query] : queries) {
        std::vector<double> small_ns, large_ns;
        for (int round = 0; round < rounds; ++round) {
            // Small and large are timed back to back within each round, so a change in machine
            // load touches both sides of the ratio.
            small_ns.push_back(
                time_per_call(200000, [&](size_t i) { query(small_rope, small_offsets[i % sample_count]); }));
            large_ns.push_back(
                time_per_call(200000, [&](size_t i) { query(large_rope, large_offsets[i % sample_count]); }));
        }
        ratios[name] = bench::median(large_ns) / bench::median(small_ns);
    }
    return ratios;
}

double copy_time(size_t size) {
    Rope rope(text_of(size));
    std::vector<double> ns;
    for (int round = 0; round < rounds; ++round) {
        // The copy goes out of scope inside the timed call, so the figure covers destroying it as
        // well as making it.
        ns.push_back(time_per_call(100000, [&](size_t) {
            Rope copy = rope;
            benchmark::DoNotOptimize(copy);
        }));
    }
    return bench::median(ns);
}

// The tree's bytes per byte of text for a rope built from a string and after random typing.
std::pair<double, double> memory_ratios(size_t size) {
    const auto& text = text_of(size);
    Rope rope(text);
    // A ratio of 1.2 would mean 20% more memory than the text has bytes.
    double built = static_cast<double>(rope.memory_usage()) / static_cast<double>(rope.len());
    auto offsets = random_offsets(size, 9);
    for (size_t i = 0; i < 100000; ++i) {
        // The added 0 to 6 varies the place each time an offset comes round again. As 4096 and 7
        // share no factor, a pair of sample and shift repeats only after 28672 inserts.
        rope.insert(offsets[i % sample_count] + i % 7, "x");
    }
    double edited = static_cast<double>(rope.memory_usage()) / static_cast<double>(rope.len());
    return { built, edited };
}

// The same after typing 100000 characters at one place in the middle.
double memory_after_typing(size_t size) {
    Rope rope(text_of(size));
    // The middle byte may fall inside a multi-byte character, so it is clipped before typing
    // starts there.
    size_t cursor = rope.clip_offset(size / 2, Bias::Left);
    for (size_t i = 0; i < 100000; ++i) {
        // Each insert is one byte, so advancing the cursor by one keeps it right behind the last
        // typed character. Every 50th is a line feed, 2000 in all.
        rope.insert(cursor++, i % 50 == 49 ? "\n" : "t");
    }
    return static_cast<double>(rope.memory_usage()) / static_cast<double>(rope.len());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // This only registers the benchmarks; the texts are generated when a body first asks for them.
    for (size_t size : { megabyte, 10 * megabyte }) {
        register_edits<Rope>(size);
        register_edits<std::string>(size);
        register_edits<__gnu_cxx::crope>(size);
        register_rope_reads(size);
    }
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The goals use their own measurements from here on, not the reporter's times, so they are
    // printed even when a command-line filter leaves benchmarks out.
    auto [built, edited] = memory_ratios(10 * megabyte);
    std::printf(
        "memory of a 10MB rope: %.3f x its text when built, %.3f x after 100000 random inserts, %.3f x "
        "after typing 100000 characters in one place\n",
        built, edited, memory_after_typing(10 * megabyte));

    InsertTimes inserts = insert_times(10 * megabyte);
    std::printf("insert at 10MB: rope %.0f ns, std::string %.0f ns, crope %.0f ns\n", inserts.rope,
                inserts.string, inserts.crope);
    // The 100 MB text is generated here for the first time and stays cached until exit.
    auto conversions = conversion_ratios(megabyte, 100 * megabyte);
    double copy_1mb = copy_time(megabyte);
    double copy_10mb = copy_time(10 * megabyte);

    // The other contender's time is on top, so larger is better: 100000 ns against 1000 ns gives
    // 100x and meets the target of 50.
    bench::print_goal("insert_char_10MB_vs_std_string", inserts.string / inserts.rope, "x", ">=", 50);
    bench::print_goal("insert_char_10MB_vs_crope", inserts.crope / inserts.rope, "x", ">=", 3);
    // From 1 MB to 100 MB the tree grows by under two levels, but it no longer fits in the cache,
    // so each level may cost a memory load: a few times slower is O(log n), a linear search
    // would be a hundred times.
    for (const auto& [name, ratio] : conversions) {
        bench::print_goal((name + "_100MB_over_1MB").c_str(), ratio, "x", "<=", 10);
    }
    // Both sizes share one limit, since copying a rope should not depend on the length of its
    // text.
    bench::print_goal("copy_1MB", copy_1mb, "ns", "<=", 100);
    bench::print_goal("copy_10MB", copy_10mb, "ns", "<=", 100);
    bench::print_goal("memory_10MB_built", built, "x", "<=", 1.5);
    bench::print_goal("memory_10MB_after_random_inserts", edited, "x", "<=", 1.5);
    // A missed goal shows only in its printed line; the exit status is 0 either way.
    return 0;
}

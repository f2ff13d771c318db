/*
 * Checks the mapping between buffer positions, soft-wrapped rows and the display rows left once
 * folds hide lines. Most tests build a map with make_map, change it through edits, folds or
 * queries, and compare it with a second map that wrapped the same text by another route. Positions
 * go from the text through the wrapper to wrap rows, then through the fold map to display rows,
 * and back. An edit reaches the folds first, with the text from before it, and the wrapper second,
 * with the text after it.
 */
#include "velloc/input/display_map/display_map.h"

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ui/text/text_system.h"

namespace velloc {
namespace {

// Built on first use and shared by every map in these tests, so two maps under comparison measure
// text with the same fonts.
ui::TextSystem& text_system() {
    static ui::TextSystem system;
    return system;
}

// Font, indent and width are set before the text arrives, so the text is laid out under its final
// settings. The text then goes in as one insertion at offset 0 of an empty map, through the same
// call that later edits use. A wrap width of nullopt leaves each line on one row.
DisplayMap make_map(const std::string& text, std::optional<float> wrap_width, bool wrapping_indent = true) {
    DisplayMap map;
    map.wrapper().set_font(text_system(), ui::font("Menlo"), 14);
    map.wrapper().set_wrapping_indent(wrapping_indent);
    map.wrapper().set_wrap_width(wrap_width);
    rope::Rope rope(text);
    map.on_text_changed(rope, { 0, 0 }, text);
    return map;
}

bool is_char_boundary(const std::string& text, size_t offset) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them
    // alone. For "é", the bytes C3 A9, offset 1 reads A9 and is no boundary. Offsets at or past
    // the end count as boundaries, which keeps the index in range and ends the loops that search
    // forward.
    return offset == 0 || offset >= text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Every row of every line: contiguous, covering the line, on character boundaries.
void expect_rows_well_formed(const DisplayMap& map, const std::string& text) {
    const TextWrapper& w = map.wrapper();
    rope::Rope rope(text);
    ASSERT_EQ(w.line_count(), rope.line_count());
    for (size_t line = 0; line < rope.line_count(); ++line) {
        auto entry = w.line_entry(line);
        // Fatal, because the entry is dereferenced right below.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->start_offset, rope.line_start(line));
        const auto& rows = entry->item->wrap_rows;
        EXPECT_EQ(rows[0].start, 0u);
        EXPECT_EQ(rows.back().end, entry->item->len);
        for (size_t i = 0; i < rows.size(); ++i) {
            // The first row is exempt because an empty line still has one row, of zero length. A
            // later row must hold at least one byte, or wrapping would have made a row for
            // nothing.
            if (i > 0) {
                EXPECT_EQ(rows[i].start, rows[i - 1].end);
                EXPECT_LT(rows[i].start, rows[i].end);
            }
            // Row bounds count from the start of their line, so the line's own offset is added
            // before looking into the whole text.
            EXPECT_TRUE(is_char_boundary(text, entry->start_offset + rows[i].start));
        }
    }
}

struct Case {
    const char* name;
    std::string text;
    std::optional<float> wrap_width;
    std::vector<FoldRange> folds;
};

std::vector<Case> cases() {
    std::string long_latin = "The quick brown fox jumps over the lazy dog and keeps running far away";
    std::string cjk = "中文字符串的换行测试包含很多宽字符以及标点符号。还有更多的文字在这里";
    std::string tabs = "\tindented\twith\ttabs and words that wrap across the row edge\tend";
    std::string emoji =
        "emoji 😀😃😄😁 mixed with text 👩‍👩‍👧 and more 🎉🎉🎉 words here";
    std::vector<Case> list;
    list.push_back({ "empty", "", 120.0F, {} });
    list.push_back({ "unwrapped lines", "one\ntwo\n\nfour", std::nullopt, {} });
    list.push_back({ "wrapped latin", long_latin + "\n" + long_latin, 120.0F, {} });
    list.push_back({ "wide characters", cjk + "\nshort\n" + cjk, 100.0F, {} });
    list.push_back({ "tabs", tabs + "\n" + tabs, 110.0F, {} });
    list.push_back({ "emoji", emoji, 90.0F, {} });
    std::string body;
    for (int i = 0; i < 12; ++i) {
        body += (i % 3 == 0 ? long_latin : "line " + std::to_string(i)) + "\n";
    }
    list.push_back({ "fold over wrapped lines", body, 140.0F, { { 2, 6 } } });
    list.push_back({ "fold to the end", body, 140.0F, { { 8, 40 } } });
    list.push_back({ "overlapping folds", body, std::nullopt, { { 1, 5 }, { 3, 9 } } });
    list.push_back(
        { "fold with wide rows", cjk + "\n" + cjk + "\n" + cjk + "\n" + cjk, 100.0F, { { 0, 3 } } });
    return list;
}

TEST(DisplayMapTest, EveryBufferPointRoundTripsThroughTheDisplay) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        DisplayMap map = make_map(c.text, c.wrap_width);
        expect_rows_well_formed(map, c.text);
        // Guards against a case that passes without testing anything: if its text fitted the
        // width, no wrapped row would ever be converted.
        if (c.wrap_width && !c.text.empty()) {
            EXPECT_GT(map.wrap_row_count(), map.wrapper().line_count()) << "the case should wrap";
        }
        // Folding takes three steps in this order: offer the candidates, fold one by its start
        // line, then rebuild the projection that the display row queries below read.
        if (!c.folds.empty()) {
            map.set_fold_candidates(c.folds);
            for (const FoldRange& fold : c.folds) {
                map.fold_map().set_folded(fold.start, true);
            }
            map.rebuild_fold_projection();
        }
        const TextWrapper& w = map.wrapper();
        rope::Rope rope(c.text);
        size_t shown = 0;
        // The end of the text is included, since a caret can stand there. Offsets inside a
        // multi-byte character are skipped, as no caret can.
        for (size_t offset = 0; offset <= c.text.size(); ++offset) {
            if (!is_char_boundary(c.text, offset)) {
                continue;
            }
            rope::Point point = rope.offset_to_point(offset);
            // Offset to wrap row and back, under both affinities.
            for (bool affinity : { false, true }) {
                DisplayPoint dp = w.offset_to_display_point_with_affinity(offset, affinity);
                EXPECT_EQ(w.display_point_to_offset(dp), offset)
                    << "offset " << offset << " affinity " << affinity;
                EXPECT_EQ(w.wrap_row_to_buffer_line(dp.row), point.row);
            }
            WrapPos display = map.buffer_pos_to_display_pos(point.row, point.column);
            // An empty optional means the line is hidden inside a fold.
            bool hidden = !map.buffer_line_to_display_row_range(point.row);
            if (hidden) {
                // A folded point shows on the header's last row.
                size_t header = map.display_row_to_buffer_line(display.row);
                EXPECT_LT(header, point.row);
                EXPECT_EQ(display.column, 0u);
                continue;
            }
            ++shown;
            ASSERT_LT(display.row, map.display_row_count());
            EXPECT_EQ(map.display_row_to_buffer_line(display.row), point.row) << "offset " << offset;
            // The wrapper counts rows as if nothing were folded, so the display row has to be
            // turned into a wrap row before asking it for an offset.
            size_t wrap_row = map.fold_map().wrap_row(display.row);
            // The middle field stays 0 even when the row is a later one of its line, so the
            // conversion back must depend on the row and column alone.
            EXPECT_EQ(w.display_point_to_offset({ wrap_row, 0, display.column }), offset)
                << "offset " << offset;
            auto rows = map.buffer_line_to_display_row_range(point.row);
            EXPECT_GE(display.row, rows->start);
            EXPECT_LT(display.row, rows->end);
        }
        // If every point were hidden, the loop would have skipped all the checks for visible ones.
        EXPECT_GT(shown, 0u);
        // Every display row belongs to a line that is shown.
        for (size_t d = 0; d < map.display_row_count(); ++d) {
            size_t line = map.display_row_to_buffer_line(d);
            EXPECT_TRUE(map.buffer_line_to_display_row_range(line)) << "display row " << d;
        }
    }
}

TEST(DisplayMapTest, SoftWrapBoundaryBelongsToTheUpperRowOnlyWithAffinity) {
    std::string text = "alpha beta gamma delta epsilon zeta eta theta";
    DisplayMap map = make_map(text, 100.0F);
    const TextWrapper& w = map.wrapper();
    auto entry = w.line_entry(0);
    // Fatal, because the row at index 1 is read next and exists only if the line wrapped.
    ASSERT_GT(entry->item->wrap_rows.size(), 1u);
    size_t boundary = entry->item->wrap_rows[1].start;
    // Row 0 starts at offset 0, so its end column equals the boundary offset. The same offset is
    // column 0 of row 1 when the affinity is false.
    EXPECT_EQ(w.offset_to_display_point_with_affinity(boundary, true), (DisplayPoint { 0, 0, boundary }));
    EXPECT_EQ(w.offset_to_display_point_with_affinity(boundary, false), (DisplayPoint { 1, 1, 0 }));
    // The end of the line is the end of its last row under either affinity.
    size_t last = entry->item->wrap_rows.size() - 1;
    size_t last_len = entry->item->wrap_rows[last].end - entry->item->wrap_rows[last].start;
    for (bool affinity : { false, true }) {
        EXPECT_EQ(w.offset_to_display_point_with_affinity(text.size(), affinity),
                  (DisplayPoint { last, last, last_len }));
    }
    // A column past a row's end lands on the row's end; a row past the end on the text's end.
    EXPECT_EQ(w.display_point_to_offset({ 0, 0, 999 }), boundary);
    EXPECT_EQ(w.display_point_to_offset({ 99, 0, 0 }), text.size());
    EXPECT_EQ(w.buffer_line_to_wrap_row_range(1), (LineRange { w.wrap_row_count(), w.wrap_row_count() }));
    EXPECT_EQ(w.wrap_row_to_buffer_line(w.wrap_row_count()), 0u);
    EXPECT_EQ(map.buffer_pos_to_wrap_pos(0, boundary), (WrapPos { 1, 0 }));
    // A line past the end is answered as the only line there is, with its column kept.
    EXPECT_EQ(map.buffer_pos_to_wrap_pos(7, 3), map.buffer_pos_to_wrap_pos(0, 3));
}

TEST(DisplayMapTest, EditsRewrapOnlyTouchedLinesAndMatchAFullWrap) {
    std::string text =
        "first line that is long enough to wrap around\nsecond\nthird line also long enough to wrap\n"
        "fourth";
    DisplayMap map = make_map(text, 120.0F);
    struct Edit {
        ByteRange range;
        std::string inserted;
    };
    std::vector<Edit> edits = {
        { { 5, 5 }, " typed words" },       // typing inside a line
        { { 20, 20 }, "\n" },               // splitting a line
        { { 10, 60 }, "" },                 // deleting across lines
        { { 0, 0 }, "新しい行\n" },         // inserting a line at the start
        { { 3, 9 }, "replaced\nwith two" }, // replacing across a line break
    };
    // The edits build on each other: each range refers to the text left by the edit before it, and
    // the one map goes through all of them. A row that an early edit left wrong would therefore
    // still show in later comparisons.
    for (const Edit& edit : edits) {
        rope::Rope before(text);
        text.replace(edit.range.start, edit.range.end - edit.range.start, edit.inserted);
        rope::Rope after(text);
        // The range is in offsets of the old text while the rope already holds the new one, so
        // both are needed to tell which lines were replaced.
        map.on_text_changed(after, edit.range, edit.inserted);
        DisplayMap fresh = make_map(text, 120.0F);
        ASSERT_EQ(map.wrapper().line_count(), fresh.wrapper().line_count());
        EXPECT_EQ(map.wrap_row_count(), fresh.wrap_row_count());
        for (size_t line = 0; line < fresh.wrapper().line_count(); ++line) {
            EXPECT_EQ(map.wrapper().buffer_line_to_wrap_row_range(line),
                      fresh.wrapper().buffer_line_to_wrap_row_range(line));
        }
        expect_rows_well_formed(map, text);
    }
}

// The rows of every line, with their hanging indents, are those of wrapping the text afresh.
void expect_same_rows(const DisplayMap& map, const DisplayMap& fresh, const std::string& context) {
    ASSERT_EQ(map.wrapper().line_count(), fresh.wrapper().line_count()) << context;
    for (size_t line = 0; line < fresh.wrapper().line_count(); ++line) {
        auto a = map.wrapper().line_entry(line);
        auto b = fresh.wrapper().line_entry(line);
        ASSERT_TRUE(a && b) << context;
        ASSERT_EQ(a->item->len, b->item->len) << context;
        ASSERT_EQ(a->item->wrap_indent, b->item->wrap_indent) << context << " line " << line;
        ASSERT_EQ(a->item->wrap_rows.size(), b->item->wrap_rows.size()) << context << " line " << line;
        for (size_t row = 0; row < b->item->wrap_rows.size(); ++row) {
            ASSERT_EQ(a->item->wrap_rows[row], b->item->wrap_rows[row])
                << context << " line " << line << " row " << row;
        }
    }
    // Compared last on purpose. The loop has by now asked for the entry of each line, and the test
    // of lines left for later expects no estimates to remain after that, so this count is exact.
    EXPECT_EQ(map.wrap_row_count(), fresh.wrap_row_count()) << context;
}

// Moves forward only, and not at all from a boundary. In "中", three bytes long, offsets 1 and 2
// both become 3.
size_t snap_to_char(const std::string& text, size_t offset) {
    while (offset < text.size() && !is_char_boundary(text, offset)) {
        ++offset;
    }
    return offset;
}

// Typing into one long paragraph re-wraps only the rows around the edit; whatever the edit,
// the result is the full re-wrap's, row for row.
TEST(DisplayMapTest, RandomEditsInALongParagraphMatchAFullWrap) {
    // The seed is fixed and the standard defines the generator's output, so a failing edit comes
    // back on the next run with the same number.
    std::mt19937 random(20261217);
    const std::vector<std::string> words = {
        "a",      "word",    "wrapping", "\t",       "  ",
        "中文字", "😀",       "x,y",      "(",        ")",
        "—",      "e\u0301", "12345",    "de-facto", "supercalifragilisticexpialidocious-and-then-some-more"
    };
    const std::vector<std::string> typed = {
        "x", " ", "word ", "中", "", "\t", "-", "(", "unbrokenwordwithnospaces", "  two  spaces  "
    };
    auto paragraph = [&](size_t bytes) {
        std::string text;
        while (text.size() < bytes) {
            text += words[random() % words.size()];
            // One word in four gets no space after it, so words, brackets and wide characters also
            // meet directly and the places where a row may break vary.
            if (random() % 4 != 0) {
                text += ' ';
            }
        }
        return text;
    };
    // One sentence over and over wraps in phase with itself: an edit then moves every later
    // row, and the re-wrap runs through the rest of the line piece by piece.
    auto repeated = [](size_t bytes) {
        std::string text;
        while (text.size() < bytes) {
            text += "a paragraph pasted as one line keeps going ";
        }
        return text;
    };
    struct Setup {
        float width;
        bool wrapping_indent;
        std::string lead;
        bool repeating;
    };
    const Setup setups[] = { { 120, true, "", false },  { 300, true, "    ", false },
                             { 200, false, "", false }, { 160, true, "\t", false },
                             { 90, true, "  ", false }, { 300, true, "", true },
                             { 140, true, "  ", true } };
    for (const Setup& setup : setups) {
        // The paragraph is thousands of bytes long, so it fills many rows at every width listed
        // and an edit has rows far above and below it.
        std::string body = setup.repeating ? repeated(9000) : paragraph(9000);
        std::string text = "short first line\n" + setup.lead + body + "\nlast line";
        DisplayMap map = make_map(text, setup.width, setup.wrapping_indent);
        for (int edit = 0; edit < 30; ++edit) {
            // None of the words or typed strings holds a line break, and deletions stop before the
            // next one. The paragraph thus remains the second line through all thirty edits, and
            // these two searches keep finding it.
            size_t line_start = text.find('\n') + 1;
            size_t line_end = text.find('\n', line_start);
            // The added 1 lets the edit land at the very end of the line and keeps the divisor
            // above zero.
            size_t start = snap_to_char(text, line_start + random() % (line_end - line_start + 1));
            size_t end = start;
            if (random() % 3 == 0) {
                // About a third of the edits replace up to 40 bytes, a little more when the end
                // has to move to a character boundary. Capping at line_end protects the line
                // break, which is itself a boundary, so snapping cannot step over it. At the end
                // of the line the range stays empty.
                end = snap_to_char(text, std::min(line_end, start + 1 + random() % 40));
            }
            // One of the strings is empty, which gives a plain deletion, or, with an empty range,
            // an edit that changes nothing.
            std::string inserted = typed[random() % typed.size()];
            text.replace(start, end - start, inserted);
            map.on_text_changed(rope::Rope(text), { start, end }, inserted);
            DisplayMap fresh = make_map(text, setup.width, setup.wrapping_indent);
            expect_same_rows(
                map, fresh,
                fmt::format("width {} edit {}: [{}, {}) -> \"{}\"", setup.width, edit, start, end, inserted));
            // Every later edit builds on this state, so going on after a mismatch would only
            // repeat the same failure.
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Lines of many lengths (some wrapping into many rows, some empty, some wide characters), so
// that an estimate of their rows from their length is often wrong.
std::string varied_lines(size_t count, uint32_t seed) {
    static const char* const words[] = { "a",        "needle", "words",       "between",
                                         "中文字符", "x",      "longer-word", "it" };
    std::mt19937 random(seed);
    std::string text;
    for (size_t line = 0; line < count; ++line) {
        // Roughly one line in seven is empty and the others have up to 59 words, so row counts
        // differ widely from line to line.
        size_t n = random() % 7 == 0 ? 0 : random() % 60;
        for (size_t i = 0; i < n; ++i) {
            text += words[random() % std::size(words)];
            text += ' ';
        }
        // The last line gets no line break, so the text has exactly count lines and no extra empty
        // one.
        text += line + 1 < count ? "\n" : "";
    }
    return text;
}

// The same text wrapped by edits of a few lines each, all wrapped at once.
DisplayMap wrapped_in_small_edits(const std::string& text, float wrap_width) {
    DisplayMap map = make_map("", wrap_width);
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        // Takes up to 50 lines, each with its line break. The search starts at end and moves past
        // the break it finds, so every round advances by at least one byte and the outer loop
        // finishes.
        for (int lines = 0; lines < 50 && end < text.size(); ++lines) {
            size_t next = text.find('\n', end);
            end = next == std::string::npos ? text.size() : next + 1;
        }
        rope::Rope after(text.substr(0, end));
        // Each edit appends: the old text ends at the offset where the insertion starts, and the
        // rope holds the prefix up to end. Here the insertion is given by its length in bytes
        // instead of its text.
        map.on_text_changed(after, { at, at }, end - at);
        at = end;
    }
    // If a batch were large enough to be left for later, the reference map would hold estimates
    // too, and the comparisons below would prove nothing.
    EXPECT_FALSE(map.wrapper().has_estimates());
    return map;
}

// An edit over many lines leaves most of them to be wrapped when asked about. Whatever order
// the questions come in (and across folds and later edits), every answer is the one of a text
// wrapped whole, and the row count is exact as far as it was asked for.
TEST(DisplayMapTest, LinesLeftForLaterAnswerAsAWholeWrapInAnyOrder) {
    constexpr float width = 160.0F;
    std::string text = varied_lines(1500, 5);
    rope::Rope rope(text);
    DisplayMap whole = wrapped_in_small_edits(text, width);
    // Exact, because the reference map has no estimates. The queries and limits below are placed
    // relative to it.
    size_t total = whole.wrap_row_count();
    size_t lines = rope.line_count();

    struct Query {
        enum Kind { Line, Row, Offset, RowCountUpTo } kind;
        size_t at;
    };
    struct Case {
        const char* name;
        std::vector<FoldRange> folds;
        std::vector<Query> queries;
    };
    std::mt19937 random(11);
    std::vector<Query> shuffled;
    for (int i = 0; i < 60; ++i) {
        auto kind = static_cast<Query::Kind>(random() % 4);
        // Lines and offsets stay inside the text, while rows may run up to 19 past the last one.
        // Offsets are not snapped, so one may fall inside a wide character; the two maps only have
        // to agree on it.
        size_t range = kind == Query::Line ? lines : kind == Query::Offset ? text.size() : total + 20;
        shuffled.push_back({ kind, random() % range });
    }
    std::vector<Case> table = {
        { "top to bottom by rows",
          {},
          { { Query::Row, 5 }, { Query::Row, 400 }, { Query::Row, total - 1 } } },
        { "the last line first", {}, { { Query::Line, lines - 1 }, { Query::Row, 3 } } },
        { "a row past the end", {}, { { Query::Row, total + 50 } } },
        { "a row count up to a limit",
          {},
          { { Query::RowCountUpTo, 12 }, { Query::RowCountUpTo, total + 5 } } },
        { "questions in any order", {}, shuffled },
        { "a fold in the middle",
          { { 700, 760 } },
          { { Query::Row, 900 }, { Query::Line, 730 }, { Query::Line, 1200 } } },
        { "a fold to the end", { { 1400, lines + 10 } }, { { Query::Row, 10 }, { Query::Line, 1450 } } },
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        DisplayMap lazy = make_map(text, width);
        // Without estimates this would compare two fully wrapped maps and say nothing about lines
        // wrapped on demand.
        ASSERT_TRUE(lazy.wrapper().has_estimates()) << "most lines are left for later";
        // A copy, because the folds and edits below change it and the next case needs the original
        // again.
        DisplayMap reference = whole;
        for (DisplayMap* map : { &lazy, &reference }) {
            map->set_fold_candidates(c.folds);
            for (const FoldRange& fold : c.folds) {
                map->fold_map().set_folded(fold.start, true);
            }
            map->rebuild_fold_projection();
        }
        for (const Query& q : c.queries) {
            SCOPED_TRACE(fmt::format("query {} at {}", static_cast<int>(q.kind), q.at));
            switch (q.kind) {
            case Query::Line:
                EXPECT_EQ(lazy.buffer_line_to_display_row_range(q.at),
                          reference.buffer_line_to_display_row_range(q.at));
                EXPECT_EQ(lazy.buffer_pos_to_display_pos(q.at, 7),
                          reference.buffer_pos_to_display_pos(q.at, 7));
                break;
            case Query::Row:
                // The number is used as a display row here and as a wrap row in the next check.
                // Under a fold these are different places, so one query asks about both.
                EXPECT_EQ(lazy.display_row_to_buffer_line(q.at), reference.display_row_to_buffer_line(q.at));
                EXPECT_EQ(lazy.wrapper().display_point_to_offset({ q.at, 0, 3 }),
                          reference.wrapper().display_point_to_offset({ q.at, 0, 3 }));
                break;
            case Query::Offset:
                EXPECT_EQ(lazy.wrapper().offset_to_display_point_with_affinity(q.at, true),
                          reference.wrapper().offset_to_display_point_with_affinity(q.at, true));
                break;
            case Query::RowCountUpTo:
                // The answer stops at the limit: 12 gives 12, while total + 5 gives total, which
                // can be known only once the whole text has been counted.
                EXPECT_EQ(lazy.wrap_row_count_up_to(q.at), std::min(total, q.at));
                break;
            }
            // While estimates remain, the total may be off, so it is compared only after the last
            // of them has gone.
            if (!lazy.wrapper().has_estimates()) {
                EXPECT_EQ(lazy.display_row_count(), reference.display_row_count());
            }
        }
        // An edit above what was wrapped, then one far below it, then every line.
        for (DisplayMap* map : { &lazy, &reference }) {
            std::string edited = text;
            size_t at = rope.line_start(3);
            edited.insert(at, "a new line\n");
            map->adjust_folds_for_edit(rope, { at, at }, "a new line\n");
            map->on_text_changed(rope::Rope(edited), { at, at }, "a new line\n");
            size_t far = edited.size() - 40;
            // Counting back from the end can land inside a wide character. The loop stops at the
            // end of the text at the latest, which is always a boundary.
            while (!is_char_boundary(edited, far)) {
                ++far;
            }
            rope::Rope before(edited);
            edited.insert(far, " typed");
            map->adjust_folds_for_edit(before, { far, far }, " typed");
            map->on_text_changed(rope::Rope(edited), { far, far }, " typed");
            map->rebuild_fold_projection();
        }
        // Asked before the full comparison, which goes through every line. At this point the map
        // may still be partly estimated, and the two edits must not have upset the rows it already
        // knew.
        EXPECT_EQ(lazy.display_row_to_buffer_line(200), reference.display_row_to_buffer_line(200));
        expect_same_rows(lazy, reference, c.name);
        EXPECT_FALSE(lazy.wrapper().has_estimates());
        EXPECT_EQ(lazy.display_row_count(), reference.display_row_count());
    }
}

TEST(DisplayMapTest, FoldsHideRowsBetweenHeaderAndClosingLine) {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += "line\n";
    }
    DisplayMap map = make_map(text, std::nullopt);
    map.set_fold_candidates({ { 5, 10 }, { 5, 7 }, { 2, 8 }, { 4, 12 }, { 15, 16 } });
    EXPECT_EQ(map.fold_map().candidates().size(), 4u); // the first of two equal starts stays
    map.fold_map().set_folded(5, true);
    // Folding the same line twice must leave one fold, as the size below confirms.
    map.fold_map().set_folded(5, true);
    map.rebuild_fold_projection();
    EXPECT_EQ(map.folds().size(), 1u);
    EXPECT_EQ(map.display_row_to_buffer_line(6), 10u);
    EXPECT_FALSE(map.buffer_line_to_display_row_range(7));
    EXPECT_EQ(map.fold_map().nearest_visible_display_row(8), 5u);
    EXPECT_EQ(map.buffer_pos_to_display_pos(7, 2), (WrapPos { 5, 0 }));
    EXPECT_EQ(map.display_row_to_buffer_line(map.display_row_count()), 0u);

    // A fold that hides nothing, and a line without a candidate.
    map.fold_map().set_folded(15, true);
    map.fold_map().set_folded(3, true);
    map.rebuild_fold_projection();
    EXPECT_EQ(map.fold_map().total_hidden(), 4u);

    // Overlapping folds make one hidden entry.
    map.fold_map().set_folded(5, false);
    map.fold_map().set_folded(2, true);
    map.fold_map().set_folded(4, true);
    map.rebuild_fold_projection();
    ASSERT_EQ(map.fold_map().hidden().size(), 1u);
    EXPECT_EQ(map.fold_map().hidden()[0].start, 3u);
    EXPECT_EQ(map.fold_map().hidden()[0].end, 12u);
    EXPECT_EQ(map.fold_map().total_hidden(), 9u);

    // Candidates without a folded region's start unfold it.
    map.set_fold_candidates({ { 2, 8 } });
    EXPECT_EQ(map.folds().size(), 1u);
    EXPECT_EQ(map.fold_map().total_hidden(), 5u);
}

TEST(DisplayMapTest, FoldsFollowEdits) {
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += "line\n";
    }
    DisplayMap map = make_map(text, std::nullopt);
    map.set_fold_candidates({ { 5, 9 } });
    map.fold_map().set_folded(5, true);
    map.rebuild_fold_projection();

    // A line break typed two lines above moves the fold down.
    auto edit = [&](ByteRange range, std::string inserted) {
        rope::Rope before(text);
        // Has to come before the text is replaced, as the range and the rope both describe the old
        // text. The projection is not rebuilt by hand here, so the two calls must leave the
        // display rows up to date on their own.
        map.adjust_folds_for_edit(before, range, inserted);
        text.replace(range.start, range.end - range.start, inserted);
        map.on_text_changed(rope::Rope(text), range, inserted);
    };
    size_t line3 = 3 * 5;
    edit({ line3, line3 }, "\n");
    ASSERT_EQ(map.folds().size(), 1u);
    EXPECT_EQ(map.folds()[0], (FoldRange { 6, 10 }));
    EXPECT_FALSE(map.buffer_line_to_display_row_range(8));

    // Typing on the header line drops the fold.
    size_t header = 6 * 5 + 2;
    edit({ header, header }, "x");
    EXPECT_TRUE(map.folds().empty());
    EXPECT_TRUE(map.buffer_line_to_display_row_range(8));
    // With no folds left, each wrap row is a display row again.
    EXPECT_EQ(map.display_row_count(), map.wrap_row_count());
}

TEST(DisplayMapTest, TokenWidthsAreUnbreakableAndFollowEdits) {
    std::string text = "before TOKENTOKEN after and more words to wrap";
    DisplayMap map = make_map(text, 100.0F);
    // The token fills bytes 7 to 16 and is given a width of 95 out of 100, so it takes up nearly a
    // whole row whatever its letters measure. The text is already wrapped when the widths arrive,
    // so setting them must wrap it again.
    auto metrics =
        std::make_shared<std::vector<InlineMetric>>(std::vector<InlineMetric> { { { 7, 17 }, 95.0F } });
    map.wrapper().set_inline_metrics(metrics);
    auto entry = map.wrapper().line_entry(0);
    for (size_t i = 0; i < entry->item->wrap_rows.size(); ++i) {
        size_t b = entry->item->wrap_rows[i].start;
        // A row may start at 7 or 17, right before or after the token, but not strictly between.
        EXPECT_FALSE(b > 7 && b < 17) << "boundary " << b << " splits the token";
    }
    // Two bytes inserted exactly at the token's start push it to [9, 19). The insertion at its
    // end, next, leaves it as it is, so typing on either side never becomes part of the token.
    map.wrapper().adjust_inline_metrics({ 7, 7 }, 2);
    EXPECT_EQ((*map.wrapper().inline_metrics())[0].range, (ByteRange { 9, 19 }));
    map.wrapper().adjust_inline_metrics({ 19, 19 }, 1);
    EXPECT_EQ((*map.wrapper().inline_metrics())[0].range, (ByteRange { 9, 19 }));
    // An edit inside the token removes its entry, since the width no longer belongs to the text
    // that is left.
    map.wrapper().adjust_inline_metrics({ 10, 12 }, 0);
    EXPECT_TRUE(map.wrapper().inline_metrics()->empty());
}

} // namespace
} // namespace velloc

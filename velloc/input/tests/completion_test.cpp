// Completion in a code editor with a fake provider in virtual time: the trigger's prefix and
// query, answers that arrive too late to apply, items inserted at their UTF-16 ranges, and the
// inline suggestion accepted with Tab.

#include <gtest/gtest.h>

#include "ui/render/pixel_buffer.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

using namespace std::chrono_literals;

// Drives the menu and inline-suggestion paths of an editor field against a provider that records
// each request and answers after a timer. An Editor shares one provider with its field, so a test
// can change the answers and read the recorded requests while the field uses it. Tests set text,
// type or press keys, advance the virtual clock and then read the field's state. Answers are
// copied when the request is made, so they must be set before the keystroke that asks. No timed
// answer arrives until the clock passes its delay.
class FakeCompletions : public CompletionProvider {
public:
    ProviderTask<lsp::CompletionResponse> completions(const rope::Rope&, size_t offset,
                                                      CompletionContext context, ui::Window&,
                                                      ui::App& app) override {
        // Recorded before the task starts, so a request that is later superseded still counts in
        // the queries and offsets.
        queries.push_back(context.trigger_character.value_or(""));
        offsets.push_back(offset);
        // The task holds copies of the items and the delay and no pointer to the provider, so it
        // can outlive the provider, and a later change to items affects later requests only.
        auto answer = items;
        return app.spawn_async(
            [answer, delay = delay](ui::App& app) -> ProviderTask<lsp::CompletionResponse> {
                co_await app.timer(delay);
                co_return lsp::CompletionResponse { answer };
            });
    }
    ProviderTask<std::vector<lsp::InlineCompletionItem>> inline_completion(const rope::Rope&, size_t,
                                                                           InlineCompletionContext,
                                                                           ui::Window&,
                                                                           ui::App& app) override {
        ++inline_asked;
        auto answer = inline_items;
        return app.spawn_async(
            [answer](ui::App& app) -> ProviderTask<std::vector<lsp::InlineCompletionItem>> {
                co_await app.timer(10ms);
                co_return answer;
            });
    }
    // With the 10 ms timer of the answer, a suggestion is due about 210 ms after typing: advancing
    // 300 ms is enough, 100 ms is not.
    ui::Duration inline_completion_debounce() const override { return 200ms; }
    // Accepts a dot or one ASCII letter. A space is refused, which lets tests type without asking
    // for the menu. The cast keeps bytes above 127 from reaching isalpha as negative values, which
    // would be undefined.
    bool is_completion_trigger(size_t, std::string_view text, ui::App&) const override {
        return text == "." || (text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0])));
    }

    std::vector<lsp::CompletionItem> items { lsp::CompletionItem { .label = "length" } };
    std::vector<lsp::InlineCompletionItem> inline_items;
    ui::Duration delay { 50ms };
    std::vector<std::string> queries;
    std::vector<size_t> offsets;
    int inline_asked { 0 };
};

struct Editor {
    std::shared_ptr<FakeCompletions> provider = std::make_shared<FakeCompletions>();
    // Optional so that a test can destroy the field early, while a request is still waiting.
    std::optional<FieldFixture> f;
    Editor() {
        f.emplace(EditorMode {}, [this](InputBaseState s) {
            s.lsp->completion_provider = provider;
            return s;
        });
    }
    void advance(ui::Duration d) { f->t.platform.advance_clock(d); }
    const InputBaseState& state() { return f->state(); }
};

TEST(Completion, TriggerKeepsTheWordStartAndSendsTheTrimmedQuery) {
    Editor e;
    // The text is 10 bytes long, so the dot goes in at 10 and the first request is sent from 11.
    // The prefix start must stay at 10 while the two letters move the cursor to 13.
    e.f->set("item      ", carets({ 10 }));
    e.f->type(".");
    e.f->type("l");
    e.f->type("e");
    EXPECT_EQ(e.provider->queries, (std::vector<std::string> { ".", ".l", ".le" }));
    EXPECT_EQ(e.provider->offsets, (std::vector<size_t> { 11, 12, 13 }));
    ASSERT_TRUE(e.state().completion_prefix);
    EXPECT_EQ(e.state().completion_prefix->start, 10u);
    // Only the last request is alive: one answer, one menu.
    e.advance(60ms);
    EXPECT_TRUE(e.state().completion_menu_open);
    // All three requests have the same 50 ms delay and would be due by now, so the version is what
    // tells one applied answer from three.
    EXPECT_EQ(e.state().completion_version, 1u);

    // A provider that says no leaves the menu alone; an empty answer closes it.
    e.f->type(" ");
    e.advance(60ms);
    EXPECT_EQ(e.provider->queries.size(), 3u);
    // Emptied before the next letter is typed, because the provider copies its items at the moment
    // of the request.
    e.provider->items.clear();
    e.f->type("x");
    e.advance(60ms);
    EXPECT_FALSE(e.state().completion_menu_open);
}

// Each case disturbs the field between the request and its answer, then waits 100 ms, twice the
// delay, so the menu stays closed because the answer was refused and not because it is still
// pending.
TEST(Completion, StaleAnswersAreNeverApplied) {
    struct Case {
        const char* name;
        std::function<void(Editor&)> meanwhile;
    };
    std::vector<Case> cases = {
        { "cursor moved", [](Editor& e) { e.f->keys("left"); } },
        { "text changed",
          [](Editor& e) {
              e.f->update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
                  // The request was made at offset 2 of "a."; after this insertion offset 2 lies
                  // right after "zz", so applying the answer there would edit the wrong place.
                  s.replace_text_in_range_silent(ui::Utf16Range { 0, 0 }, "zz ", w, cx);
              });
          } },
        { "focus left", [](Editor& e) { e.f->window().blur(); } },
    };
    for (const auto& c : cases) {
        Editor e;
        e.f->set("a", carets({ 1 }));
        e.f->type(".");
        c.meanwhile(e);
        e.advance(100ms);
        EXPECT_FALSE(e.state().completion_menu_open) << c.name;
        EXPECT_TRUE(e.state().completion_items.empty()) << c.name;
    }
    // The field dropped while its request waits: the answer finds nothing, nothing crashes.
    Editor e;
    e.f->set("a", carets({ 1 }));
    e.f->type(".");
    // The test's own reference goes first, then the field. The weak pointer expires only if
    // nothing else, such as the waiting request, still owns the provider.
    std::weak_ptr<FakeCompletions> provider = e.provider;
    e.provider.reset();
    e.f.reset();
    EXPECT_TRUE(provider.expired());
}

TEST(Completion, ItemsReplaceTheirProtocolRanges) {
    // "x😀.le": the emoji is two UTF-16 units, so ".le" spans columns 3..6.
    std::string text = "x\U0001F600.le";
    struct Case {
        const char* name;
        lsp::CompletionItem item;
        std::string expected;
    };
    // Columns 4 to 6 are "le", which is bytes 6 to 8: the emoji takes two UTF-16 units but four
    // bytes.
    lsp::TextEdit edit { { { 0, 4 }, { 0, 6 } }, "length" };
    lsp::InsertReplaceEdit insert_replace { "lengthy", { { 0, 4 }, { 0, 6 } }, { { 0, 4 }, { 0, 6 } } };
    std::vector<Case> cases = {
        { "text edit wins over insert text",
          { .label = "L", .insert_text = "ignored", .text_edit = edit },
          "x\U0001F600.length" },
        { "insert-replace uses its replace range",
          { .label = "L", .text_edit = insert_replace },
          "x\U0001F600.lengthy" },
        { "insert text goes after the typed prefix",
          { .label = "L", .insert_text = "ngth" },
          "x\U0001F600.length" },
        { "label replaces the given range", { .label = "length" }, "x\U0001F600.length" },
        { "range inside the surrogate pair snaps to the character",
          { .label = "L", .text_edit = lsp::TextEdit { { { 0, 2 }, { 0, 3 } }, "!" } },
          "x!.le" },
        { "range past the end is clamped",
          { .label = "L", .text_edit = lsp::TextEdit { { { 0, 6 }, { 9, 99 } }, "n" } },
          "x\U0001F600.len" },
        { "range ending before its start inserts nothing",
          { .label = "L", .text_edit = lsp::TextEdit { { { 0, 6 }, { 0, 1 } }, "n" } },
          "x\U0001F600.le" },
    };
    for (const auto& c : cases) {
        Editor e;
        e.f->set(text, carets({ text.size() }));
        e.f->update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            // This range is in bytes and covers "le". The label case replaces it, insert text goes
            // in at its end, and a text edit uses its own range instead.
            s.insert_completion(c.item, { 6, text.size() }, w, cx);
        });
        EXPECT_EQ(e.f->text(), c.expected) << c.name;
        // The insertion asked for nothing new.
        EXPECT_TRUE(e.provider->queries.empty()) << c.name;
    }
}

TEST(Completion, InlineSuggestionShowsWhenTheCursorStayedAndTabAcceptsIt) {
    Editor e;
    e.provider->inline_items = { { "ngth()", {}, {} } };
    e.provider->items.clear();
    e.f->set("x.le", carets({ 4 }));
    // A space is no menu trigger, so this keystroke can only lead to an inline suggestion, and the
    // menu queries must still be empty at the end.
    e.f->type(" ");
    e.advance(300ms);
    ASSERT_TRUE(e.state().inline_completion);
    e.f->keys("tab");
    EXPECT_EQ(e.f->text(), "x.le ngth()");
    EXPECT_FALSE(e.state().inline_completion);
    EXPECT_EQ(e.provider->queries.size(), 0u);

    // The cursor moved during the wait: nothing is shown and Tab indents.
    e.f->type(" ");
    // Half of the 200 ms debounce, so the cursor moves while the suggestion is still being waited
    // for.
    e.advance(100ms);
    e.f->keys("left");
    e.advance(300ms);
    EXPECT_FALSE(e.state().inline_completion);
    std::string before = e.f->text();
    e.f->keys("tab");
    EXPECT_NE(e.f->text(), before);
    // The caret now stands right after the accepted "ngth()", so a wrongly accepted second
    // suggestion would show up as the doubled text.
    EXPECT_EQ(e.f->text().find("ngth()ngth()"), std::string::npos);
}

TEST(Completion, GhostTextIsPaintedAfterTheCaretUntilAccepted) {
    Editor e;
    e.provider->inline_items = { { "ngth()", {}, {} } };
    e.provider->items.clear();
    e.f->set("x.le", carets({ 4 }));
    // Queued work runs before the frame is requested, and the second run lets the paint finish.
    // The clock does not move here, so drawing a frame cannot bring a suggestion due.
    auto frame = [&] {
        e.f->t.platform.run_until_parked();
        e.f->platform_window().request_frame();
        e.f->t.platform.run_until_parked();
    };
    // Dark pixels in the row of the caret, from just after it to 80 px on.
    auto ink_after_caret = [&] {
        const InputBaseState& s = e.state();
        auto at = s.line_and_position_for_offset(s.cursor_offset());
        EXPECT_TRUE(at && s.input_bounds);
        const ui::PixelBuffer& pixels = e.f->platform_window().last_frame();
        // The 3 px offset keeps the caret itself out of the count.
        int x0 = static_cast<int>(s.input_bounds->origin.x.value + at->point.x.value) + 3;
        int y0 = static_cast<int>(s.input_bounds->origin.y.value + at->point.y.value);
        int dark = 0;
        for (int y = std::max(y0, 0); y < std::min(y0 + 16, pixels.height()); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x0 + 80, pixels.width()); ++x) {
                uint32_t p = pixels.pixel(x, y);
                // The sum of the three colour channels runs from 0 to 765; below 600 counts as
                // ink, so the light background does not.
                int sum = static_cast<int>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
                dark += sum < 600 ? 1 : 0;
            }
        }
        return dark;
    };
    e.f->type(" ");
    frame();
    // Baseline: with no ink here before the suggestion arrives, ink found later must come from the
    // suggestion.
    EXPECT_EQ(ink_after_caret(), 0);
    e.advance(300ms);
    frame();
    ASSERT_TRUE(e.state().inline_completion);
    EXPECT_GT(ink_after_caret(), 20);
    // Moving away clears it: nothing is painted after the caret any more.
    e.f->keys("left right");
    frame();
    EXPECT_FALSE(e.state().inline_completion);
    EXPECT_EQ(ink_after_caret(), 0);
}

} // namespace
} // namespace velloc::test

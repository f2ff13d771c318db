// A code editor's language features with fake providers in virtual time: the 100 ms debounce,
// cancelled requests whose answers never land, identical answers that cause no redraw, errors
// dropped, and other modes that never ask.

#include <gtest/gtest.h>

#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

using namespace std::chrono_literals;

class FakeColors : public DocumentColorProvider {
public:
    ProviderTask<std::vector<lsp::ColorInformation>> document_colors(const rope::Rope& text, ui::Window&,
                                                                     ui::App& app) override {
        asked.push_back(text.to_string());
        auto answer = next_answer;
        auto delay = answer_delay;
        return app.spawn_async(
            [answer, delay](ui::App& app) -> ProviderTask<std::vector<lsp::ColorInformation>> {
                co_await app.timer(delay);
                co_return answer;
            });
    }
    std::vector<std::string> asked;
    base::Result<std::vector<lsp::ColorInformation>> next_answer { std::vector<lsp::ColorInformation> {} };
    ui::Duration answer_delay { 50ms };
};

class FakeTokens : public DocumentRangeSemanticTokensProvider {
public:
    lsp::SemanticTokensLegend legend() override {
        ++legends;
        return { { "keyword" }, {} };
    }
    ProviderTask<lsp::SemanticTokens> semantic_tokens(const rope::Rope& text, ByteRange range, ui::Window&,
                                                      ui::App&) override {
        asked.emplace_back(text.to_string(), range);
        return ProviderTask<lsp::SemanticTokens>::ready(lsp::SemanticTokens { {}, { 0, 0, 2, 0, 0 } });
    }
    int legends { 0 };
    std::vector<std::pair<std::string, ByteRange>> asked;
};

lsp::ColorInformation red_at(uint32_t column) {
    return { { { 0, column }, { 0, column + 3 } }, { 1, 0, 0, 1 } };
}

struct EditorWithProviders {
    std::shared_ptr<FakeColors> colors = std::make_shared<FakeColors>();
    std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
    FieldFixture f { EditorMode {}, [this](InputBaseState s) {
                        s.lsp->document_color_provider = colors;
                        s.lsp->semantic_tokens_provider = tokens;
                        return s;
                    } };
    void advance(ui::Duration d) { f.t.platform.advance_clock(d); }
    const Lsp& lsp() { return *f.state().lsp; }
};

TEST(LanguageFeatures, EditsInABurstAskOnceAfterTheTextIsStill) {
    EditorWithProviders e;
    e.advance(1s);
    e.colors->asked.clear();
    e.tokens->asked.clear();
    e.tokens->legends = 0;
    e.f.type("a");
    e.advance(30ms);
    e.f.type("b");
    e.advance(30ms);
    e.f.type("c");
    e.advance(99ms);
    EXPECT_TRUE(e.colors->asked.empty());
    e.advance(2ms);
    EXPECT_EQ(e.colors->asked, std::vector<std::string> { "abc" });
    ASSERT_EQ(e.tokens->asked.size(), 1u);
    EXPECT_EQ(e.tokens->asked[0], (std::pair<std::string, ByteRange> { "abc", { 0, 3 } }));
    // The legend is taken once per update, when the request starts.
    EXPECT_EQ(e.tokens->legends, 3);
    ASSERT_EQ(e.lsp().semantic_tokens.size(), 1u);
    EXPECT_EQ(*e.lsp().semantic_tokens[0].second, "keyword");
}

TEST(LanguageFeatures, NewerRequestsCancelOlderAnswersAndEqualAnswersDoNotRedraw) {
    EditorWithProviders e;
    e.colors->next_answer = std::vector { red_at(0) };
    e.f.type("x");
    e.advance(120ms); // asked; its answer is due at 150 ms
    ASSERT_EQ(e.colors->asked.size(), 1u);
    e.colors->next_answer = std::vector { red_at(1) };
    e.f.type("y");
    e.advance(100ms);
    // The first answer was due meanwhile but its request was replaced.
    EXPECT_TRUE(e.lsp().document_colors.empty());
    e.advance(100ms);
    ASSERT_EQ(e.lsp().document_colors.size(), 1u);
    EXPECT_EQ(e.lsp().document_colors[0].first.start.character, 1u);

    // The same answer again leaves the cache as it was.
    const auto* before = e.lsp().document_colors.data();
    e.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
        s.language_refresh_pending = true;
        cx.notify();
    });
    e.advance(300ms);
    EXPECT_EQ(e.lsp().document_colors.data(), before);

    // Errors and oversized answers change nothing.
    e.colors->next_answer = std::unexpected(base::Error("provider failed"));
    e.f.type("z");
    e.advance(300ms);
    EXPECT_EQ(e.lsp().document_colors.size(), 1u);
    e.colors->next_answer = std::vector<lsp::ColorInformation>(lsp::max_document_colors + 1, red_at(0));
    e.f.type("w");
    e.advance(300ms);
    EXPECT_EQ(e.lsp().document_colors[0].first.start.character, 1u);

    // Setting the text resets the caches and the pending requests.
    e.f.update(
        [](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.replace_all("other", w, cx); });
    EXPECT_TRUE(e.lsp().document_colors.empty());
    EXPECT_TRUE(e.lsp().semantic_tokens.empty());
}

TEST(LanguageFeatures, DroppingTheFieldCancelsItsRequests) {
    auto colors = std::make_shared<FakeColors>();
    {
        FieldFixture f(EditorMode {}, [&](InputBaseState s) {
            s.lsp->document_color_provider = colors;
            return s;
        });
        f.type("a");
        f.t.platform.advance_clock(120ms);
        ASSERT_EQ(colors->asked.size(), 1u);
    }
    // The answer was due 30 ms after the field went; nothing was left to apply it to.
    EXPECT_EQ(colors.use_count(), 1);
}

// A composition starts from a clean slate (stale colours would sit on shifted text) and the
// decorations move with the composed text as they do with typed text.
TEST(LanguageFeatures, AnImeCompositionResetsThemFirstAndMovesDecorations) {
    EditorWithProviders e;
    e.colors->next_answer = std::vector<lsp::ColorInformation> { red_at(4) };
    e.f.set("let red value", carets({ 0 }));
    e.advance(1s);
    ASSERT_EQ(e.lsp().document_colors.size(), 1u);
    e.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.text_layout.text_decorations.set(7, { TextDecoration { HighlightStyle {}, { 4, 7 } } });
    });
    e.f.platform_window().simulate_ime_composition("ab", std::nullopt);
    e.f.t.platform.run_until_parked();
    EXPECT_EQ(e.f.text(), "ablet red value");
    EXPECT_TRUE(e.lsp().document_colors.empty()) << "the composition reset the cached colours";
    const auto& moved = e.f.state().text_layout.text_decorations.collections().at(7).decorations;
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].range, (ByteRange { 6, 9 })) << "the decoration still covers \"red\"";
    e.advance(1s);
    EXPECT_EQ(e.colors->asked.back(), "ablet red value") << "asked again for the composed text";
}

TEST(LanguageFeatures, OtherModesHaveNone) {
    FieldFixture area(TextareaMode {});
    FieldFixture single(InputMode {});
    EXPECT_EQ(area.state().lsp, nullptr);
    EXPECT_EQ(single.state().lsp, nullptr);
}

} // namespace
} // namespace velloc::test

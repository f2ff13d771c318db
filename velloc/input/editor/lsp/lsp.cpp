/*
 * Fetches document colours and semantic tokens for a text and serves the cached results to
 * painting. Both requests take the same path: wait out the debounce, ask the provider through the
 * window, await the answer, convert it, and store it with a notification only if it differs from
 * the cache. The caches hold line-based positions, which are turned into byte offsets when a range
 * is read. Replacing or clearing a task handle cancels its request.
 */
#include "velloc/input/editor/lsp/lsp.h"

#include <chrono>

#include "ui/window.h"
#include "velloc/input/editor/lsp/positions.h"
#include "velloc/input/input_state.h"

namespace velloc {

using namespace std::chrono_literals;

namespace {

constexpr auto debounce = 100ms;

template<typename T>
bool same_list(const std::vector<std::pair<lsp::Range, T>>& a, const std::vector<std::pair<lsp::Range, T>>& b,
               auto equal) {
    // Sizes are compared first because std::equal reads the second list for as long as the first
    // one runs.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](const auto& x, const auto& y) {
               return x.first == y.first && equal(x.second, y.second);
           });
}

} // namespace

void Lsp::update(const rope::Rope& text, ui::Window& window, Cx& cx) {
    // The coroutines outlive this call, so they hold a handle to the window instead of the
    // reference.
    ui::WindowHandle handle = window.handle();
    if (document_color_provider) {
        document_colors_task =
            cx.spawn_async([provider = document_color_provider, snapshot = text,
                            handle](ui::WeakEntity<InputBaseState> weak, ui::App& app) -> ui::Task<void> {
                // Another update during this wait replaces the task before the provider is asked.
                // Edits passed in at 0, 40 and 80 ms lead to one request, at about 180 ms.
                co_await app.timer(debounce);
                std::optional<ProviderTask<std::vector<lsp::ColorInformation>>> asked;
                (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
                    asked.emplace(provider->document_colors(snapshot, w, app));
                });
                // Still empty when the window could not be updated, so there is no request to
                // await.
                if (!asked) {
                    co_return;
                }
                base::Result<std::vector<lsp::ColorInformation>> answer = co_await std::move(*asked);
                // A failed or oversized answer keeps the colours already cached; 10,000 entries
                // are accepted, 10,001 are not.
                if (!answer || answer->size() > lsp::max_document_colors) {
                    co_return;
                }
                auto colors = lsp::document_colors_from_response(*answer);
                (void)weak.update(app, [&](InputBaseState& s, ui::Context<InputBaseState>& cx) {
                    // An answer equal to the cache stops here, which spares a repaint after edits
                    // that change no colour.
                    if (!s.lsp ||
                        same_list(colors, s.lsp->document_colors, [](const ui::Hsla& a, const ui::Hsla& b) {
                            return a.h == b.h && a.s == b.s && a.l == b.l && a.a == b.a;
                        })) {
                        return;
                    }
                    s.lsp->document_colors = std::move(colors);
                    cx.notify();
                });
            });
    }
    if (semantic_tokens_provider) {
        // Taken along with the request, since the protocol encodes token types as indexes that
        // mean something only with their legend.
        lsp::SemanticTokensLegend legend = semantic_tokens_provider->legend();
        semantic_tokens_task =
            cx.spawn_async([provider = semantic_tokens_provider, legend = std::move(legend), snapshot = text,
                            handle](ui::WeakEntity<InputBaseState> weak, ui::App& app) -> ui::Task<void> {
                co_await app.timer(debounce);
                std::optional<ProviderTask<lsp::SemanticTokens>> asked;
                (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
                    asked.emplace(provider->semantic_tokens(snapshot, { 0, snapshot.len() }, w, app));
                });
                if (!asked) {
                    co_return;
                }
                base::Result<lsp::SemanticTokens> answer = co_await std::move(*asked);
                if (!answer) {
                    co_return;
                }
                auto tokens = lsp::decode_semantic_tokens(*answer, legend);
                (void)weak.update(app, [&](InputBaseState& s, ui::Context<InputBaseState>& cx) {
                    if (!s.lsp || same_list(tokens, s.lsp->semantic_tokens,
                                            [](const auto& a, const auto& b) { return *a == *b; })) {
                        return;
                    }
                    s.lsp->semantic_tokens = std::move(tokens);
                    cx.notify();
                });
            });
    }
}

// The installed providers stay, so a later update can fill the caches again.
void Lsp::reset() {
    document_colors.clear();
    semantic_tokens.clear();
    hover_task = {};
    definition_task = {};
    document_colors_task = {};
    semantic_tokens_task = {};
}

std::vector<Highlight> Lsp::semantic_tokens_for_range(const rope::Rope& text, ByteRange range,
                                                      const HighlightStyleResolver& styles) const {
    return lsp::semantic_tokens_for_range(semantic_tokens, text, range.start, range.end, styles);
}

std::vector<std::pair<ByteRange, ui::Hsla>>
Lsp::document_colors_for_range(const rope::Rope& text, uint32_t first_line, uint32_t end_line) const {
    std::vector<std::pair<ByteRange, ui::Hsla>> out;
    for (const auto& [range, color] : document_colors) {
        if (range.start.line > end_line || range.end.line < first_line) {
            continue;
        }
        size_t start = lsp::position_to_offset(text, range.start);
        size_t end = lsp::position_to_offset(text, range.end);
        // The cached positions may be older than this text. A colour whose lines were deleted from
        // the end has both positions clamped to the text's end, leaving an empty range that is
        // dropped.
        if (start < end) {
            out.push_back({ { start, end }, color });
        }
    }
    return out;
}

} // namespace velloc

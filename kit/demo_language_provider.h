#pragma once

// A small language provider of our own for showing every feature of a code editor: word
// completion from the document, ghost text after "let ", "fn " and "// ", a finder of "#rrggbb"
// colour literals, a Markdown hover about the word under the pointer, a definition jump to the
// word's first occurrence, semantic tokens (calls and capitalised type names), code actions on
// the selection or the caret's line, and a warning on every "TODO". One code action highlights
// every occurrence of the word at the caret with the field's decorations (a band behind each,
// the text bold), which edits then carry along; another clears them. Folds and syntax colours
// come with its highlighter (`DemoHighlighter`). Every answer is ready at once.

#include <memory>
#include <string_view>
#include <vector>

#include "velloc/input/decoration_collections.h"
#include "velloc/input/editor/diagnostics.h"
#include "velloc/input/editor/lsp/lsp.h"

namespace kit {

class DemoLanguageProvider : public velloc::CompletionProvider,
                             public velloc::DocumentColorProvider,
                             public velloc::HoverProvider,
                             public velloc::DefinitionProvider,
                             public velloc::DocumentRangeSemanticTokensProvider,
                             public velloc::CodeActionProvider {
public:
    velloc::ProviderTask<velloc::lsp::CompletionResponse> completions(const rope::Rope& text, size_t offset,
                                                                      velloc::CompletionContext context,
                                                                      ui::Window& window,
                                                                      ui::App& app) override;
    bool is_completion_trigger(size_t offset, std::string_view text, ui::App& app) const override;
    velloc::ProviderTask<std::vector<velloc::lsp::InlineCompletionItem>>
    inline_completion(const rope::Rope& text, size_t offset, velloc::InlineCompletionContext context,
                      ui::Window& window, ui::App& app) override;
    ui::Duration inline_completion_debounce() const override;
    velloc::ProviderTask<std::vector<velloc::lsp::ColorInformation>>
    document_colors(const rope::Rope& text, ui::Window& window, ui::App& app) override;
    velloc::ProviderTask<std::optional<velloc::lsp::Hover>> hover(const rope::Rope& text, size_t offset,
                                                                  ui::Window& window, ui::App& app) override;
    velloc::ProviderTask<std::vector<velloc::lsp::LocationLink>>
    definitions(const rope::Rope& text, size_t offset, ui::Window& window, ui::App& app) override;

    velloc::lsp::SemanticTokensLegend legend() override;
    velloc::ProviderTask<velloc::lsp::SemanticTokens> semantic_tokens(const rope::Rope& text,
                                                                      velloc::ByteRange range,
                                                                      ui::Window& window,
                                                                      ui::App& app) override;
    velloc::lsp::SharedText id() const override;
    velloc::ProviderTask<std::vector<velloc::lsp::CodeAction>>
    code_actions(const ui::Entity<velloc::InputBaseState>& field, size_t start, size_t end,
                 ui::Window& window, ui::App& app) override;
    velloc::ProviderTask<std::monostate> perform(const ui::Entity<velloc::InputBaseState>& field,
                                                 velloc::lsp::CodeAction action, bool apply,
                                                 ui::Window& window, ui::App& app) override;

    // The warnings of a text: one on every "TODO".
    static std::vector<velloc::DiagnosticEntry> diagnostics(const rope::Rope& text);

    // The decoration collections the highlight action fills, in both kinds.
    static constexpr velloc::DecorationCollectionId highlight_collection = 1;
    // Where `word` stands as a whole word in `text`.
    static std::vector<velloc::ByteRange> occurrences(const rope::Rope& text, std::string_view word);

    // Installs this provider for the language-service features on a code editor's record.
    static void install(std::shared_ptr<DemoLanguageProvider> provider, velloc::Lsp& lsp);
    // Everything on a code editor: the features above, its code actions, the highlighter with
    // folding and the colours of its highlight names.
    static void install(std::shared_ptr<DemoLanguageProvider> provider, velloc::InputBaseState& state);
};

} // namespace kit

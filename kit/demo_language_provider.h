#pragma once

// A small language provider of our own for showing a code editor's features: word completion
// from the document, a finder of "#rrggbb" colour literals, a hover that names the word under
// the pointer, and a definition jump to the word's first occurrence in the text. Every answer is
// ready at once.

#include <memory>

#include "velloc/input/editor/lsp/lsp.h"

namespace kit {

class DemoLanguageProvider : public velloc::CompletionProvider,
                             public velloc::DocumentColorProvider,
                             public velloc::HoverProvider,
                             public velloc::DefinitionProvider {
public:
    velloc::ProviderTask<velloc::lsp::CompletionResponse> completions(const rope::Rope& text, size_t offset,
                                                                      velloc::CompletionContext context,
                                                                      ui::Window& window,
                                                                      ui::App& app) override;
    bool is_completion_trigger(size_t offset, std::string_view text, ui::App& app) const override;
    velloc::ProviderTask<std::vector<velloc::lsp::ColorInformation>>
    document_colors(const rope::Rope& text, ui::Window& window, ui::App& app) override;
    velloc::ProviderTask<std::optional<velloc::lsp::Hover>> hover(const rope::Rope& text, size_t offset,
                                                                  ui::Window& window, ui::App& app) override;
    velloc::ProviderTask<std::vector<velloc::lsp::LocationLink>>
    definitions(const rope::Rope& text, size_t offset, ui::Window& window, ui::App& app) override;

    // Installs this provider for every feature it answers on a code editor's record.
    static void install(std::shared_ptr<DemoLanguageProvider> provider, velloc::Lsp& lsp);
};

} // namespace kit

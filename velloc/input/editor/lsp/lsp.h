#pragma once

// The language features of a code-editor field: the providers its host installed, the results
// cached for painting (document colours, semantic tokens) and one task handle per kind of
// request. Storing a new handle drops the old one, which cancels its request, so an answer is
// applied only when it is the newest of its kind. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "base/error.h"
#include "rope/rope.h"
#include "ui/action.h"
#include "ui/context.h"
#include "ui/task.h"
#include "velloc/input/editor/lsp/document_colors.h"
#include "velloc/input/editor/lsp/semantic_tokens.h"
#include "velloc/input/editor/lsp/types.h"

namespace velloc {

class InputBaseState;

template<typename T> using ProviderTask = ui::Task<base::Result<T>>;

class HoverProvider {
public:
    virtual ~HoverProvider() = default;
    virtual ProviderTask<std::optional<lsp::Hover>> hover(const rope::Rope& text, size_t offset,
                                                          ui::Window& window, ui::App& app) = 0;
};

class DefinitionProvider {
public:
    virtual ~DefinitionProvider() = default;
    virtual ProviderTask<std::vector<lsp::LocationLink>> definitions(const rope::Rope& text, size_t offset,
                                                                     ui::Window& window, ui::App& app) = 0;
};

class DocumentColorProvider {
public:
    virtual ~DocumentColorProvider() = default;
    virtual ProviderTask<std::vector<lsp::ColorInformation>>
    document_colors(const rope::Rope& text, ui::Window& window, ui::App& app) = 0;
};

class DocumentRangeSemanticTokensProvider {
public:
    virtual ~DocumentRangeSemanticTokensProvider() = default;
    virtual lsp::SemanticTokensLegend legend() = 0;
    virtual ProviderTask<lsp::SemanticTokens> semantic_tokens(const rope::Rope& text, ByteRange range,
                                                              ui::Window& window, ui::App& app) = 0;
};

enum class CompletionTriggerKind : uint8_t {
    Invoked = 1,
    TriggerCharacter = 2,
    TriggerForIncompleteCompletions = 3
};

struct CompletionContext {
    CompletionTriggerKind trigger_kind { CompletionTriggerKind::Invoked };
    std::optional<std::string> trigger_character;
};

enum class InlineCompletionTriggerKind : uint8_t { Invoked = 1, Automatic = 2 };

struct InlineCompletionContext {
    InlineCompletionTriggerKind trigger_kind { InlineCompletionTriggerKind::Automatic };
};

class CompletionProvider {
public:
    virtual ~CompletionProvider() = default;
    virtual ProviderTask<lsp::CompletionResponse> completions(const rope::Rope& text, size_t offset,
                                                              CompletionContext context, ui::Window& window,
                                                              ui::App& app) = 0;
    // The first item of the answer is shown as ghost text; none shows nothing.
    virtual ProviderTask<std::vector<lsp::InlineCompletionItem>>
    inline_completion(const rope::Rope&, size_t, InlineCompletionContext, ui::Window&, ui::App& app) {
        (void)app;
        return ProviderTask<std::vector<lsp::InlineCompletionItem>>::ready(
            std::vector<lsp::InlineCompletionItem> {});
    }
    virtual ui::Duration inline_completion_debounce() const { return std::chrono::milliseconds(300); }
    // Whether typing `text` at `offset` should ask for completions.
    virtual bool is_completion_trigger(size_t offset, std::string_view text, ui::App& app) const = 0;
};

class CodeActionProvider {
public:
    virtual ~CodeActionProvider() = default;
    // Names the provider, so that an item can find the provider that offered it.
    virtual lsp::SharedText id() const = 0;
    virtual ProviderTask<std::vector<lsp::CodeAction>> code_actions(const ui::Entity<InputBaseState>& field,
                                                                    size_t start, size_t end,
                                                                    ui::Window& window, ui::App& app) = 0;
    // What performing means (apply the edit, run the command) is the provider's; the field always
    // passes `apply` as true.
    virtual ProviderTask<std::monostate> perform(const ui::Entity<InputBaseState>& field,
                                                 lsp::CodeAction action, bool apply, ui::Window& window,
                                                 ui::App& app) = 0;
};

struct CodeActionItem {
    lsp::CodeAction action;
    lsp::SharedText provider_id;
};

// The menu an action routed from the field goes to.
enum class InputOverlayKind : uint8_t { Completion = 0, CodeActions = 1 };

// Installed by the widget kit: gives an action to its menu of that kind; true when the menu took it.
using OverlayActionHandler =
    std::function<bool(InputOverlayKind, const ui::Action&, ui::Window&, ui::Context<InputBaseState>&)>;

using ShowDocumentHandler = std::function<bool(const lsp::ShowDocumentParams&, ui::Window&, ui::App&)>;

class Lsp {
public:
    using Cx = ui::Context<InputBaseState>;

    // Starts the debounced document-colour and semantic-token requests for `text`.
    void update(const rope::Rope& text, ui::Window& window, Cx& cx);
    // Drops the cached results and cancels every pending request.
    void reset();
    std::vector<Highlight> semantic_tokens_for_range(const rope::Rope& text, ByteRange range,
                                                     const HighlightStyleResolver& styles) const;
    // The document colours that touch lines `first_line` to `end_line`, as byte ranges of `text`.
    std::vector<std::pair<ByteRange, ui::Hsla>>
    document_colors_for_range(const rope::Rope& text, uint32_t first_line, uint32_t end_line) const;

    std::shared_ptr<CompletionProvider> completion_provider;
    std::vector<std::shared_ptr<CodeActionProvider>> code_action_providers;
    std::shared_ptr<HoverProvider> hover_provider;
    std::shared_ptr<DefinitionProvider> definition_provider;
    std::shared_ptr<DocumentColorProvider> document_color_provider;
    std::shared_ptr<DocumentRangeSemanticTokensProvider> semantic_tokens_provider;
    std::shared_ptr<ShowDocumentHandler> show_document_handler;

    std::vector<lsp::DocumentColor> document_colors;
    std::vector<lsp::SemanticToken> semantic_tokens;

    ui::Task<void> hover_task;
    ui::Task<void> definition_task;
    ui::Task<void> document_colors_task;
    ui::Task<void> semantic_tokens_task;
};

} // namespace velloc

/*
 * Code and selection are read from the shared state, `selected_text` taking both in one locked
 * step so that they match.
 */
#include "velloc/text/code_block.h"

namespace velloc {

CodeBlock::CodeBlock(SharedString code, std::optional<SharedString> code_language,
                     std::optional<Span> code_span)
    : span(code_span), language(std::move(code_language)),
      state(make_shared_locked(InlineState { std::move(code), std::nullopt })) {}

SharedString CodeBlock::code() const {
    return state->get().text;
}

std::string CodeBlock::selected_text() const {
    return state->with([](InlineState& s) {
        if (!s.selection) {
            return std::string();
        }
        auto text = s.text.view();
        // Clamping keeps `substr` in range: with 5 bytes of text, a selection from 3 to 9 gives
        // bytes 3 and 4.
        size_t start = std::min(s.selection->start, text.size());
        size_t end = std::min(std::max(s.selection->end, start), text.size());
        return std::string(text.substr(start, end - start));
    });
}

} // namespace velloc

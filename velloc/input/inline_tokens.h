#pragma once

// Inline tokens: atomic objects (chips) over byte ranges of a field's text. The store keeps a
// field's spans in step with every edit; `replace` reports what an edit removed and inserted as
// a TokenDelta, which travels with the edit's undo step so undo and redo can put tokens back.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloc/input/rope_ext.h"
#include "velloc/shared_string.h"

namespace velloc {

// Copies share their strings.
struct InlineToken {
    SharedString id;
    SharedString kind;
    SharedString label;

    static InlineToken make(std::string_view id, std::string_view kind, std::string_view label) {
        return { SharedString(id), SharedString(kind), SharedString(label) };
    }
    bool operator==(const InlineToken&) const = default;
};

struct InlineTokenSpan {
    InlineToken token;
    ByteRange range;
    bool operator==(const InlineTokenSpan&) const = default;
};

// Ranges relative to the start of the edited range.
struct TokenDelta {
    std::vector<InlineTokenSpan> removed;
    std::vector<InlineTokenSpan> inserted;
    bool operator==(const TokenDelta&) const = default;
};

struct InputContent {
    SharedString text;
    std::vector<InlineTokenSpan> tokens;

    static InputContent from(std::string_view text) { return { SharedString(text), {} }; }
};

class InlineTokenStore {
public:
    InlineTokenStore() = default;
    explicit InlineTokenStore(std::vector<InlineTokenSpan> spans) : m_spans(std::move(spans)) {}

    const std::vector<InlineTokenSpan>& spans() const { return m_spans; }
    bool is_empty() const { return m_spans.empty(); }

    // Replaces [range) of the text by `inserted_len` bytes carrying `new_spans` (relative to the
    // range's start). No edit may start strictly inside a span: callers widen ranges first.
    std::optional<TokenDelta> replace(ByteRange range, size_t inserted_len,
                                      std::vector<InlineTokenSpan> new_spans);

    // The span that holds `offset` strictly inside it.
    const InlineTokenSpan* span_strictly_containing(size_t offset) const;

private:
    std::vector<InlineTokenSpan> m_spans;
};

} // namespace velloc

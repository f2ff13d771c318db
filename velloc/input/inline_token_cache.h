#pragma once

// The measured widths of a field's inline tokens. Widths are kept per token value under the
// metrics they were measured with (font, size, text width, line height, soft wrap), so tokens
// that scroll out of view are not laid out again; `span_widths` is the per-span list handed to
// the text wrapper, where each token is one unbreakable piece.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "ui/geometry/geometry.h"
#include "ui/text/font.h"
#include "velloc/input/display_map/text_wrapper.h"
#include "velloc/input/inline_tokens.h"

namespace velloc {

struct TokenMetricsKey {
    ui::Font font;
    float font_size { 0 };
    float text_width { 0 };
    float line_height { 0 };
    bool no_soft_wrap { true };

    bool operator==(const TokenMetricsKey&) const = default;
};

struct InlineTokenHash {
    size_t operator()(const InlineToken& token) const;
};

struct TokenLayoutCache {
    std::unordered_map<InlineToken, float, InlineTokenHash> widths;
    InlineMetrics span_widths { std::make_shared<const std::vector<InlineMetric>>() };
    uint64_t edit_count { 0 };
    std::optional<TokenMetricsKey> metrics;
    float widest_line { 0 };
};

} // namespace velloc

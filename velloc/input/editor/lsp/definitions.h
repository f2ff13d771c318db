#pragma once

// The definition underline of a code editor: the links of the last definition-hover answer and
// the byte range of the text they belong to. While it holds links the range is drawn as a link
// and a command-click inside it follows the first one.

#include <memory>
#include <vector>

#include "velloc/input/editor/lsp/types.h"
#include "velloc/input/rope_ext.h"

namespace velloc {

struct HoverDefinition {
    void clear() {
        range = {};
        links = std::make_shared<const std::vector<lsp::LocationLink>>();
    }
    void update(size_t start, size_t end, std::vector<lsp::LocationLink> new_links) {
        clear();
        range = { start, end };
        links = std::make_shared<const std::vector<lsp::LocationLink>>(std::move(new_links));
    }
    bool contains(size_t offset) const { return range.start <= offset && offset < range.end; }

    std::shared_ptr<const std::vector<lsp::LocationLink>> links {
        std::make_shared<const std::vector<lsp::LocationLink>>()
    };
    ByteRange range;
};

// Whether a target opens as a web address: the scheme is exactly "http" or "https".
bool is_external_target(std::string_view uri);

} // namespace velloc

/*
 * Looks up a Markdown node's renderer by name and calls it, and compares the setup of two
 * registries. Both render methods turn an unknown name into an empty result, not an error. The
 * methods are const and leave the registry as it is.
 */
#include "velloc/text/markdown_extensions.h"

namespace velloc {

ui::AnyElement MarkdownExtensions::render_block(const MarkdownNode& node, ui::Window& window,
                                                ui::App& app) const {
    auto it = block_renderers.find(node.name.view());
    return it == block_renderers.end() ? ui::AnyElement() : it->second(node, window, app);
}

std::optional<InlineElement> MarkdownExtensions::render_inline(const MarkdownNode& node,
                                                               const InlineRenderContext& context,
                                                               ui::Window& window, ui::App& app) const {
    auto it = inline_renderers.find(node.name.view());
    if (it == inline_renderers.end()) {
        return std::nullopt;
    }
    std::optional<InlineElement> element = it->second(node, context, window, app);
    // An element that holds nothing is turned into no result, so the caller has a single case to
    // test.
    return element && element->element ? std::move(element) : std::nullopt;
}

bool MarkdownExtensions::has_same_parser_configuration(const MarkdownExtensions& other) const {
    if (parser_options != other.parser_options || mdx != other.mdx || frontmatter != other.frontmatter ||
        block_parsers.size() != other.block_parsers.size() ||
        inline_parsers.size() != other.inline_parsers.size() ||
        block_renderers.size() != other.block_renderers.size() ||
        inline_renderers.size() != other.inline_renderers.size()) {
        return false;
    }
    // Map keys are unique and the sizes already match, so looking one way is enough: {a, b}
    // against {a, c} fails at b.
    for (const auto& [name, renderer] : inline_renderers) {
        if (!other.inline_renderers.contains(name)) {
            return false;
        }
    }
    for (const auto& [name, renderer] : block_renderers) {
        if (!other.block_renderers.contains(name)) {
            return false;
        }
    }
    return true;
}

} // namespace velloc

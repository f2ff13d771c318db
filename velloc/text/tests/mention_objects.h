/*
 * Supplies a parser hook that turns matching inline code nodes into named objects and a renderer
 * hook that draws them, tied together by the object's name.
 */
#pragma once

// The rich-text tests' inline object: inline code that starts with "@" becomes a "mention",
// drawn as a 40 × 14 box with a red border.

#include <memory>

#include "ui/elements/div.h"
#include "velloc/text/format/markdown_tree.h"
#include "velloc/text/markdown_extensions.h"

namespace velloc::test {

inline std::shared_ptr<MarkdownExtensions> mention_extensions() {
    auto extensions = std::make_shared<MarkdownExtensions>();
    extensions->revision = 1;
    extensions->inline_parsers.push_back(
        [](const markdown::Node& node, const MarkdownParseContext&) -> std::optional<MarkdownNode> {
            // Returning nullopt declines the node, so inline code without the leading @ does not
            // become a mention.
            if (node.kind != markdown::NodeKind::InlineCode || !node.value.starts_with("@")) {
                return std::nullopt;
            }
            MarkdownNode object;
            object.name = SharedString("mention");
            // The text keeps the @, so the object for @ann still reads @ann.
            object.text = SharedString(node.value);
            return object;
        });
    // The key has to equal the name set by the parser above, or the object would have no renderer
    // here.
    extensions->inline_renderers["mention"] = [](const MarkdownNode&, const InlineRenderContext&, ui::Window&,
                                                 ui::App&) -> std::optional<InlineElement> {
        InlineElement element;
        element.element = ui::into_any_element(
            ui::div().w(ui::px(40)).h(ui::px(14)).border(ui::px(1)).border_color(ui::rgb(0xff0000)));
        return element;
    };
    return extensions;
}

} // namespace velloc::test

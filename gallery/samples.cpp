/*
 * Builds the texts and Markdown extensions that the gallery shows. The sample text and the
 * extensions belong together: the text holds a code span that starts with "@", the inline parser
 * turns that span into a "mention" node, and the renderer stored under the same name draws the
 * node as a chip. The streamed document stands apart and is made from numbered copies of one
 * section. The functions share no state, and each call builds a new result.
 */
#include "gallery/samples.h"

#include <fmt/format.h>

#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "velloc/text/format/markdown_tree.h"

namespace quenza::gallery {

std::string markdown_sample() {
    // The raw string ends at the first closing parenthesis followed by a double quote, so the text
    // must not contain that pair. Quotes inside the image's data URI are written as %22.
    return R"(# Rich text gallery

A paragraph with **bold**, *italic*, ~~struck~~, `inline code`, a [link](https://example.com/docs)
and inline math $e^{i\pi} + 1 = 0$. Double-click a word, triple-click a paragraph, Ctrl+A and Ctrl+C.

## Lists

1. First step
2. Second step with a nested list
   - nested one
   - nested two
- [x] Done task
- [ ] Open task

## Table

| Name | Count | Note |
| :--- | ----: | :--: |
| apples | 3 | fresh |
| pears | 12 | a longer note in a cell |

## Code

```cpp
int main() {
    return 0;
}
```

## Image

![A blue square](data:image/svg+xml;utf8,%3Csvg%20xmlns=%22http://www.w3.org/2000/svg%22%20width=%2248%22%20height=%2224%22%3E%3Crect%20width=%2248%22%20height=%2224%22%20rx=%224%22%20fill=%22%232f6fde%22/%3E%3C/svg%3E) beside the text and `@ada`, an inline object: double-click it to select it whole; a triple click in this paragraph selects the clicked line.

> A quoted paragraph.
)";
}

std::shared_ptr<const velloc::MarkdownExtensions> sample_extensions() {
    auto extensions = std::make_shared<velloc::MarkdownExtensions>();
    extensions->revision = 1;
    extensions->inline_parsers.push_back(
        [](const velloc::markdown::Node& node,
           const velloc::MarkdownParseContext&) -> std::optional<velloc::MarkdownNode> {
            // Other code spans, such as `inline code` in the sample, are declined with nullopt,
            // while `@ada` passes.
            if (node.kind != velloc::markdown::NodeKind::InlineCode || !node.value.starts_with("@")) {
                return std::nullopt;
            }
            velloc::MarkdownNode mention;
            // Must match the key in inline_renderers below, or the chip's renderer is not found
            // for this node.
            mention.name = velloc::SharedString("mention");
            // The text keeps its "@", so the chip reads "@ada".
            mention.text = velloc::SharedString(node.value);
            return mention;
        });
    extensions->inline_renderers["mention"] = [](const velloc::MarkdownNode& node,
                                                 const velloc::InlineRenderContext& context, ui::Window&,
                                                 ui::App&) -> std::optional<velloc::InlineElement> {
        // See-through, so that a selection behind it shows.
        velloc::InlineElement chip;
        chip.element = ui::into_any_element(ui::div()
                                                .p_x(ui::px(5))
                                                .rounded(ui::px(4))
                                                .bg(ui::rgba(0x6366f133))
                                                .text_color(ui::rgb(0x4338ca))
                                                .line_height(context.line_height)
                                                .child(ui::text(std::string(node.text.view()))));
        return chip;
    };
    return extensions;
}

std::string streamed_document(size_t bytes) {
    std::string out;
    // The size is checked only before a whole section is added, so the result may run past `bytes`
    // by less than one section and never stops inside a table or list. Zero gives an empty string.
    for (int i = 1; out.size() < bytes; ++i) {
        // The five placeholders take the arguments in order: section 4 prints 4 four times, then
        // 12 as its count.
        out += fmt::format("### Section {}\n\nStreamed words arrive a few at a time and fade in, "
                           "with `code`, **bold** text and a [link](https://example.com/{}).\n\n"
                           "- point one of section {}\n- point two\n\n"
                           "| item | count |\n| --- | ---: |\n| rows of section {} | {} |\n| more | 2 |\n\n",
                           i, i, i, i, i * 3);
    }
    return out;
}

} // namespace quenza::gallery

// The Markdown of paragraphs (whole or selected) and of the selected part of a list.

#include <algorithm>

#include <fmt/format.h>

#include "velloc/text/markdown_source.h"
#include "velloc/text/paragraph.h"

namespace velloc {

namespace node {

// Writes the part of one run of text nodes that the state's selection covers. Node offsets and the
// selection are both byte offsets into the text of that one state. `pending` holds the Markdown of
// images that stand before the run. They are written or dropped as soon as some text is emitted,
// and left untouched when none is.
EmitFlags emit_run(const InlineStateHandle& state, const Run& run, std::vector<std::string>& pending,
                   MarkdownSource& source) {
    auto [selection, text_length] =
        state->with([](InlineState& s) { return std::pair(s.selection, s.text.size()); });
    EmitFlags flags;
    if (!selection || selection->is_empty()) {
        return flags;
    }
    bool first = true;
    for (const auto& [offset, inline_node] : run) {
        size_t length = inline_node->text.size();
        // The selection is clipped to the node: a node of 4 bytes at offset 5 under the selection
        // 7 to 20 gives start 7 and end 9, so bytes 2 to 4 of the node are pushed with its marks.
        size_t start = std::max(selection->start, offset);
        size_t end = std::min(selection->end, offset + length);
        if (start >= end) {
            continue;
        }
        if (first) {
            // An image has no selection of its own. A selection from offset 0 came in from before
            // the run and so covers the waiting images; a later start lies behind them, and they
            // are dropped.
            if (selection->start == 0) {
                std::string joined;
                for (const auto& image : pending) {
                    joined += image;
                }
                source.push_verbatim(joined);
            }
            pending.clear();
            first = false;
        }
        source.push_text(inline_node->text.view(), inline_node->marks, start - offset, end - offset);
        flags.emitted = true;
    }
    flags.starts_at_zero = selection->start == 0;
    flags.reaches_end = selection->end >= text_length;
    return flags;
}

} // namespace node

// Text nodes are gathered into runs. An image or custom object closes a run and carries the state
// of the text before it; the text after the last of them uses the paragraph's own state. `through`
// tells whether the selection is unbroken up to the current node, which decides if an image there
// counts as selected. It starts true so that leading images can wait for the text that follows
// them.
std::string Paragraph::selected_source() const {
    MarkdownSource source;
    node::Run run;
    size_t run_offset = 0;
    std::vector<std::string> pending;
    bool through = true;
    auto join_pending = [&] {
        std::string joined;
        for (const auto& image : pending) {
            joined += image;
        }
        return joined;
    };
    for (const auto& inline_node : inlines) {
        if (inline_node.is_text()) {
            run.emplace_back(run_offset, &inline_node);
            run_offset += inline_node.text.size();
        } else if (inline_node.image()) {
            bool run_was_empty = run.empty();
            auto flags = node::emit_run(inline_node.state(), run, pending, source);
            // Without text in between, `through` keeps its value, so the second of two adjacent
            // images is treated like the first.
            if (!run_was_empty && flags.emitted) {
                through = flags.reaches_end;
            }
            // With "ab" before the image, the selection 0 to 2 reaches the end and the image waits
            // in `pending`. The selection 0 to 1 stops short, and the image is dropped together
            // with those already waiting.
            if ((run_was_empty || flags.emitted) && through) {
                pending.push_back(node::image_markdown(*inline_node.image()));
            } else {
                pending.clear();
                through = false;
            }
            run.clear();
            // The next run has a state of its own, so its offsets count from 0 again.
            run_offset = 0;
        } else {
            bool run_was_empty = run.empty();
            auto flags = node::emit_run(inline_node.state(), run, pending, source);
            // A custom object has its own selected flag, which alone decides whether the selection
            // passes on to what follows.
            through = inline_node.selected()->get();
            if (through) {
                // Images directly before a selected object go out with it, ahead of the object.
                // Those before an emitted run were already settled by emit_run.
                if (run_was_empty || (flags.emitted && flags.reaches_end)) {
                    source.push_verbatim(join_pending());
                }
                source.push_object(inline_node);
            }
            pending.clear();
            run.clear();
            run_offset = 0;
        }
    }
    auto flags = node::emit_run(state, run, pending, source);
    // Images still waiting have no emitted text after them to decide for them, so `through` does.
    // A paragraph of images alone gives all its images this way.
    if (through && !flags.emitted && !pending.empty()) {
        source.push_verbatim(join_pending());
    }
    return source.finish();
}

std::string Paragraph::to_markdown() const {
    MarkdownSource source;
    for (const auto& inline_node : inlines) {
        if (inline_node.custom()) {
            source.push_object(inline_node);
            continue;
        }
        // An image node goes through here too: its text comes first, then the image.
        source.push_text(inline_node.text.view(), inline_node.marks, 0, inline_node.text.size());
        if (inline_node.image()) {
            source.push_verbatim(node::image_markdown(*inline_node.image()));
        }
    }
    return source.finish() + "\n\n";
}

namespace node {

namespace {

// The result has at least one line, so `front()` may be called on it. "a\r\nb\n" gives "a", "b"
// and an empty line. The views point into `text`, which must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

// Calls itself for nested lists with a deeper indent. A result that is not empty ends with a
// newline, which the callers rely on when they append the next line.
std::string list_selected_source(const std::vector<BlockNode>& children, bool ordered,
                                 std::optional<uint32_t> start, std::string_view indent) {
    std::string out;
    uint64_t index = 0;
    for (const auto& child : children) {
        const auto* item = child.get<BlockNode::ListItem>();
        if (!item) {
            // The HTML importer puts the text written just before a list's first item into the
            // list: it stands apart, between blank lines, so that no item takes it in.
            std::string content = child.text_by_kind(TextKind::SelectedMarkdown);
            while (!content.empty() && content.back() == '\n') {
                content.pop_back();
            }
            if (content.empty()) {
                continue;
            }
            if (!out.empty()) {
                out += '\n';
            }
            for (const auto& line : split_lines(content)) {
                out += line.empty() ? std::string("\n") : fmt::format("{}{}\n", indent, line);
            }
            out += '\n';
            continue;
        }
        std::string marker = "- ";
        if (ordered) {
            // Added in 64 bits so that a large start cannot wrap, then capped at the largest
            // 32-bit value.
            uint64_t number = uint64_t(start.value_or(1)) + index;
            marker = fmt::format("{}. ", std::min<uint64_t>(number, 4294967295u));
        }
        std::string task_box;
        if (item->checked) {
            task_box = *item->checked ? "[x] " : "[ ] ";
        }
        // Further lines align with the text after the marker: two spaces under "- ", four under
        // "10. ". The task box is not counted.
        std::string child_indent = fmt::format("{}{}", indent, std::string(marker.size(), ' '));
        // The item's blocks in their order: a nested list comes written and indented; any other
        // block is parted from the one before by a blank line, so that paragraphs stay apart
        // and one after a nested list does not join its last item.
        std::string written;
        bool first = true;
        // The marker is written only when the first block with selected content turns up, so an
        // item without any leaves no bare marker.
        auto open_item = [&](std::string_view box) {
            written += fmt::format("{}{}{}", indent, marker, box);
            first = false;
        };
        for (const auto& grandchild : item->children) {
            if (const auto* list = grandchild.get<BlockNode::List>()) {
                std::string nested =
                    list_selected_source(list->children, list->ordered, list->start, child_indent);
                if (nested.empty()) {
                    continue;
                }
                // A nested list that comes first has no text to share the marker's line. The
                // marker stands alone there, with the box's trailing space removed.
                if (first) {
                    std::string trimmed_box = task_box;
                    while (!trimmed_box.empty() && trimmed_box.back() == ' ') {
                        trimmed_box.pop_back();
                    }
                    open_item(trimmed_box);
                    written += '\n';
                } else if (list->ordered && list->start.value_or(1) != 1) {
                    // A list numbered from other than 1 cannot interrupt a paragraph: without the
                    // blank line it would read as more of the paragraph.
                    written += '\n';
                }
                written += nested;
                continue;
            }
            std::string content = grandchild.text_by_kind(TextKind::SelectedMarkdown);
            while (!content.empty() && content.back() == '\n') {
                content.pop_back();
            }
            if (content.empty()) {
                continue;
            }
            auto lines = split_lines(content);
            size_t line = 0;
            if (first) {
                open_item(task_box);
                written += fmt::format("{}\n", lines.front());
                line = 1;
            } else {
                written += '\n';
            }
            // Empty lines get no indent, which avoids trailing spaces.
            for (; line < lines.size(); ++line) {
                written += lines[line].empty() ? std::string("\n")
                                               : fmt::format("{}{}\n", child_indent, lines[line]);
            }
        }
        out += written;
        // Counted even when the item wrote nothing, so the others keep their numbers: in a list
        // from 3 with only the second item selected, that item is written as "4. ".
        ++index;
    }
    return out;
}

} // namespace node

} // namespace velloc

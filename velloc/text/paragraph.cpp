/*
 * Builds a paragraph from inline nodes and reads back its text and selection. The text is the
 * nodes' texts joined in order, without separators. Selection lives in the nodes and in the
 * paragraph's own `state`, so the selection methods visit both. Appending nodes drops
 * `render_cache`, which would otherwise outlive the content it was made from.
 */
#include "velloc/text/paragraph.h"

#include <algorithm>

namespace velloc {

namespace {

// The slice of a state's text under its selection, clamped to the text.
std::string_view selected_slice(const InlineState& state) {
    // The caller checks that a selection is set. With 5 bytes of text, 3..9 gives 3..5, and a
    // reversed 4..2 gives an empty slice at 4.
    auto text = state.text.view();
    size_t start = std::min(state.selection->start, text.size());
    size_t end = std::min(std::max(state.selection->end, start), text.size());
    return text.substr(start, end - start);
}

} // namespace

Paragraph::Paragraph(std::string_view text) {
    inlines.emplace_back(SharedString(text));
}

Paragraph Paragraph::take() {
    Paragraph taken = std::move(*this);
    *this = Paragraph();
    return taken;
}

void Paragraph::push_str(std::string_view text) {
    InlineNode node { SharedString(text) };
    node.marks.push_back({ ByteRange { 0, text.size() }, TextMark {} });
    push(std::move(node));
}

void Paragraph::push_image(ImageNode image) {
    push(InlineNode::from_image(std::move(image)));
}

void Paragraph::push(InlineNode node) {
    inlines.push_back(std::move(node));
    render_cache.reset();
}

// Takes over only the nodes of `other`; its own state, with any selection there, is dropped.
void Paragraph::merge(Paragraph other) {
    inlines.reserve(inlines.size() + other.inlines.size());
    for (auto& node : other.inlines) {
        inlines.push_back(std::move(node));
    }
    render_cache.reset();
}

std::string Paragraph::text() const {
    std::string out;
    out.reserve(text_length());
    for (const auto& node : inlines) {
        out += node.text.view();
    }
    return out;
}

size_t Paragraph::text_length() const {
    size_t length = 0;
    for (const auto& node : inlines) {
        length += node.text.size();
    }
    return length;
}

bool Paragraph::has_selection() const {
    for (const auto& node : inlines) {
        if (node.has_selection()) {
            return true;
        }
    }
    return state->get().selection.has_value();
}

// Const because the selection sits behind shared handles, not in the paragraph's own members.
void Paragraph::clear_selection() const {
    for (const auto& node : inlines) {
        node.clear_selection();
    }
    state->with([](InlineState& s) { s.selection.reset(); });
}

std::string Paragraph::selected_text() const {
    std::string out;
    auto append_selection = [&](const InlineStateHandle& handle) {
        handle->with([&](InlineState& s) {
            if (s.selection) {
                out += selected_slice(s);
            }
        });
    };
    for (const auto& node : inlines) {
        if (auto node_state = node.state()) {
            append_selection(node_state);
        }
        // A custom node is selected as a whole, so its full text is added, not a slice.
        if (node.custom() && node.selected()->get()) {
            out += node.custom()->text.view();
        }
    }
    append_selection(state);
    return out;
}

} // namespace velloc

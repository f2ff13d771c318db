#pragma once

// The fade-in of streamed text. When a view's source grows by appends, `record` compares the
// trailing text leaves of the old and new documents and stamps the new bytes, word by word,
// with start instants; each frame `frame` turns the running fades into per-leaf fade amounts
// (1 = transparent, 0 = shown) that the paragraph renderer lays over the text. Once every fade
// has finished the tracker is empty and a frame costs nothing. Main thread only.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/task.h"
#include "velloc/motion/easing.h"
#include "velloc/text/block_node.h"
#include "velloc/text/leaf_data.h"
#include "velloc/text/parsed_document.h"

namespace velloc {

struct TextViewMotion {
    Easing easing { Easing::linear() };
    // Zero switches fading off.
    std::chrono::milliseconds duration { 0 };
    // Delay between the words of one append; zero makes one segment per append.
    std::chrono::milliseconds stagger { 0 };

    TextViewMotion with_stream_fade_easing(Easing value) && {
        easing = std::move(value);
        return std::move(*this);
    }
};

// The text of one leaf, borrowed from its document: a code block's code or a paragraph's inline
// nodes, whose texts in order form the leaf's text.
struct TextLeaf {
    std::variant<SharedString, const std::vector<InlineNode>*> content;

    std::string text() const;
    // The common byte prefix of the two texts, moved back to a character boundary of a.
    static size_t common_prefix_len(const TextLeaf& a, const TextLeaf& b);
};

using TextLeaves = std::vector<std::pair<TextLeafKey, TextLeaf>>;

namespace stream_fade {
// Appends the leaves of a block (its children's, in order, for containers).
void text_leaves(const BlockNode& block, TextLeaves& out);
} // namespace stream_fade

struct FadeSegment {
    ByteRange range;
    ui::Instant start;
};

class StreamFadeTracker {
public:
    struct Appended {
        size_t offset { 0 };
    };
    struct Replaced {};
    using Pending = std::variant<std::monostate, Appended, Replaced>;

    // Notes a text change (the view does this only while fading is on).
    void note_change(std::string_view old_text, std::string_view new_text);
    // The text grew by an append after `old_length` bytes.
    void note_append(size_t old_length);
    void clear_pending() { m_pending = std::monostate {}; }
    const Pending& pending() const { return m_pending; }

    // After a re-parse, before `new_document` replaces `old_document`.
    void record(const ParsedDocument& old_document, const ParsedDocument& new_document, ui::Instant now);
    // None once nothing fades (and then it allocates nothing).
    std::shared_ptr<const StreamFadeFrame> frame(ui::Instant now, bool reduce_motion);
    void set_motion(TextViewMotion motion);
    const TextViewMotion& motion() const { return m_motion; }
    const std::vector<std::pair<TextLeafKey, std::vector<FadeSegment>>>& leaves() const { return m_leaves; }

private:
    void add_segments(std::vector<FadeSegment>& segments, std::string_view text, size_t from,
                      ui::Instant now);

    Pending m_pending;
    std::vector<std::pair<TextLeafKey, std::vector<FadeSegment>>> m_leaves;
    TextViewMotion m_motion;
};

} // namespace velloc

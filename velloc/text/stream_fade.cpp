/*
 * Turns appends to a streamed document into fades over the new bytes of each text leaf. Change
 * notes merge into one pending value, which `record` uses up after a re-parse: it matches the
 * leaves of both documents by key, cuts running segments back to the unchanged prefix and adds new
 * ones for the rest. `frame` samples those segments against the clock and drops the finished ones,
 * so it changes the tracker as well as reading it. A note has to arrive before the `record` it
 * belongs to.
 */
#include "velloc/text/stream_fade.h"

#include <algorithm>

#include "base/utf8.h"
#include "velloc/motion/timing.h"

namespace velloc {

namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// `add_segments` starts a new word at each of these characters and after it, so a run without
// spaces still fades in piece by piece.
bool is_cjk(char32_t c) {
    return (c >= 0x3040 && c <= 0x30ff) || (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) ||
           (c >= 0xac00 && c <= 0xd7af) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0x20000 && c <= 0x2fa1f);
}

// The span's start is the leaf's identity across parses, so a paragraph without a span yields no
// leaf. The leaf points into `paragraph`, which has to outlive it.
void paragraph_leaf(const std::optional<Span>& span, const Paragraph& paragraph, TextLeaves& out) {
    if (span) {
        out.push_back({ TextLeafKey { span->start, 0 }, TextLeaf { &paragraph.inlines } });
    }
}

} // namespace

std::string TextLeaf::text() const {
    if (const auto* code = std::get_if<SharedString>(&content)) {
        return std::string(code->view());
    }
    std::string out;
    for (const InlineNode& node : *std::get<const std::vector<InlineNode>*>(content)) {
        out += node.text.view();
    }
    return out;
}

size_t TextLeaf::common_prefix_len(const TextLeaf& a, const TextLeaf& b) {
    std::string left = a.text();
    std::string right = b.text();
    auto [mismatch, unused] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
    size_t length = size_t(mismatch - left.begin());
    // The first differing byte can lie inside a character: "é" (C3 A9) against "è" (C3 A8) differ
    // at byte 1, and the length goes back to 0. If all of a matched, its end is already a
    // boundary.
    while (length > 0 && length < left.size() && base::utf8::is_continuation(left[length])) {
        --length;
    }
    return length;
}

namespace stream_fade {

void text_leaves(const BlockNode& block, TextLeaves& out) {
    if (const auto* children = block.children()) {
        for (const BlockNode& child : *children) {
            text_leaves(child, out);
        }
    } else if (const auto* paragraph = block.get<Paragraph>()) {
        paragraph_leaf(paragraph->span, *paragraph, out);
    } else if (const auto* heading = block.get<BlockNode::Heading>()) {
        paragraph_leaf(heading->span, heading->paragraph, out);
    } else if (const auto* code = block.get<CodeBlock>()) {
        if (code->span) {
            out.push_back({ TextLeafKey { code->span->start, 0 }, TextLeaf { code->code() } });
        }
    } else if (const auto* table = block.get<Table>()) {
        if (table->span) {
            size_t cell = 0;
            for (const TableRow& row : table->rows) {
                for (const TableCell& entry : row.cells) {
                    // Cells share the table's start and are told apart by a number that runs on
                    // across rows: with three cells per row, the second row begins at 4. Counting
                    // from 1 keeps 0 for paragraphs and code blocks. Rows added at the end leave
                    // the earlier keys unchanged.
                    out.push_back({ TextLeafKey { table->span->start, ++cell },
                                    TextLeaf { &entry.paragraph.inlines } });
                }
            }
        }
    }
}

} // namespace stream_fade

void StreamFadeTracker::note_change(std::string_view old_text, std::string_view new_text) {
    if (old_text == new_text) {
        return;
    }
    if (new_text.size() >= old_text.size() && new_text.starts_with(old_text)) {
        note_append(old_text.size());
    } else {
        m_pending = Replaced {};
    }
}

void StreamFadeTracker::note_append(size_t old_length) {
    if (auto* pending = std::get_if<Appended>(&m_pending)) {
        // Several appends may come before one parse; the lowest offset covers them all, so 10 and
        // then 15 stays 10. A pending `Replaced` is left alone, because an append after it cannot
        // make the old offsets valid again.
        pending->offset = std::min(pending->offset, old_length);
    } else if (std::holds_alternative<std::monostate>(m_pending)) {
        m_pending = Appended { old_length };
    }
}

void StreamFadeTracker::record(const ParsedDocument& old_document, const ParsedDocument& new_document,
                               ui::Instant now) {
    Pending pending = std::exchange(m_pending, std::monostate {});
    // After a replacement the stored byte ranges no longer fit the text, so running fades are
    // dropped, not carried over. With nothing pending, the return further down leaves them
    // running.
    if (m_motion.duration.count() == 0 || std::holds_alternative<Replaced>(pending)) {
        m_leaves.clear();
        return;
    }
    const auto* appended = std::get_if<Appended>(&pending);
    if (!appended) {
        return;
    }
    size_t at = appended->offset;
    // The blocks that reach past the kept prefix: walked back from the end, read in order.
    TextLeaves new_leaves;
    const auto& new_blocks = *new_document.blocks;
    size_t first = new_blocks.size();
    while (first > 0) {
        auto span = new_blocks[first - 1].span();
        // With an append at 100, a block spanning 60 to 100 ends the walk, while one spanning 60
        // to 104 is taken in. A block without a span cannot be placed, so the walk goes on past
        // it.
        if (span && span->end <= at) {
            break;
        }
        --first;
    }
    for (size_t i = first; i < new_blocks.size(); ++i) {
        stream_fade::text_leaves(new_blocks[i], new_leaves);
    }
    if (!new_leaves.empty()) {
        size_t smallest = new_leaves.front().first.start;
        for (const auto& [key, leaf] : new_leaves) {
            smallest = std::min(smallest, key.start);
        }
        TextLeaves old_leaves;
        const auto& old_blocks = *old_document.blocks;
        for (size_t i = old_blocks.size(); i-- > 0;) {
            auto span = old_blocks[i].span();
            // Old blocks that end before the earliest new leaf cannot hold a matching key. The
            // leaves are gathered from the last block backwards, which does no harm as they are
            // looked up by key.
            if (span && span->end < smallest) {
                break;
            }
            stream_fade::text_leaves(old_blocks[i], old_leaves);
        }
        for (const auto& [key, leaf] : new_leaves) {
            std::string text = leaf.text();
            // A leaf with no old counterpart keeps prefix 0 and fades in whole.
            size_t prefix = 0;
            for (const auto& [old_key, old_leaf] : old_leaves) {
                if (old_key == key) {
                    prefix = TextLeaf::common_prefix_len(leaf, old_leaf);
                    break;
                }
            }
            auto entry = std::find_if(m_leaves.begin(), m_leaves.end(),
                                      [&](const auto& existing) { return existing.first == key; });
            if (entry == m_leaves.end()) {
                m_leaves.push_back({ key, {} });
                entry = m_leaves.end() - 1;
            }
            auto& segments = entry->second;
            for (FadeSegment& segment : segments) {
                // Bytes past the prefix were rewritten and get a fresh fade; the kept part goes on
                // with its old start. With prefix 8, a segment 6 to 11 becomes 6 to 8. As new
                // segments begin at the prefix, a leaf's segments stay in order and never overlap.
                segment.range.end = std::min(segment.range.end, prefix);
            }
            std::erase_if(segments, [](const FadeSegment& s) { return s.range.start >= s.range.end; });
            if (prefix < text.size()) {
                add_segments(segments, text, prefix, now);
            }
        }
    }
    std::erase_if(m_leaves, [](const auto& entry) { return entry.second.empty(); });
}

void StreamFadeTracker::add_segments(std::vector<FadeSegment>& segments, std::string_view text, size_t from,
                                     ui::Instant now) {
    size_t end = text.size();
    if (m_motion.stagger.count() == 0) {
        segments.push_back({ ByteRange { from, end }, now });
        return;
    }
    std::vector<ByteRange> words;
    size_t word_start = from;
    bool content = false;
    bool previous_breaks = false;
    for (size_t at = from; at < end;) {
        size_t length = std::min(base::utf8::char_len(text[at]), end - at);
        char32_t c = base::utf8::decode(text.substr(at, length));
        bool space = is_white_space(c);
        // A word keeps the spaces that follow it, and leading spaces join the first word, as no
        // cut is made before `content` is set: " ab cd" gives 0 to 4 and 4 to 6.
        if (content && !space && at > word_start && (is_cjk(c) || previous_breaks)) {
            words.push_back({ word_start, at });
            word_start = at;
        }
        if (!space) {
            content = true;
        }
        previous_breaks = space || is_cjk(c);
        at += std::max<size_t>(length, 1);
    }
    words.push_back({ word_start, end });
    auto delay = m_motion.stagger;
    // The stagger is dropped if the last word would start later than one fade duration. At 300 ms
    // with a 50 ms stagger, seven words are spread out (6 * 50 = 300), but eight would need 350
    // and start together.
    if (words.size() == 1 || delay * (words.size() - 1) > m_motion.duration) {
        delay = std::chrono::milliseconds(0);
    }
    for (size_t i = 0; i < words.size(); ++i) {
        segments.push_back({ words[i], now + delay * i });
    }
}

std::shared_ptr<const StreamFadeFrame> StreamFadeTracker::frame(ui::Instant now, bool reduce_motion) {
    if (m_leaves.empty()) {
        return nullptr;
    }
    if (reduce_motion || m_motion.duration.count() == 0) {
        m_leaves.clear();
        return nullptr;
    }
    Timing timing;
    timing.duration = std::chrono::duration_cast<Nanos>(m_motion.duration);
    timing.easing = m_motion.easing;
    auto frame = std::make_shared<StreamFadeFrame>();
    for (auto& [key, segments] : m_leaves) {
        Ranged<float> amounts;
        // The predicate also collects the amounts, in range order. A word whose turn has not come
        // is sampled at zero elapsed time, which holds it at the start of its fade. The clamp is
        // for easings that leave the 0 to 1 range.
        std::erase_if(segments, [&](const FadeSegment& segment) {
            Nanos elapsed =
                segment.start > now ? Nanos(0) : std::chrono::duration_cast<Nanos>(now - segment.start);
            TimingSample sample = timing.sample(elapsed);
            if (sample.finished) {
                return true;
            }
            amounts.push_back({ segment.range, std::clamp(1.0f - sample.value, 0.0f, 1.0f) });
            return false;
        });
        if (!amounts.empty()) {
            frame->entries.push_back({ key, std::move(amounts) });
        }
    }
    std::erase_if(m_leaves, [](const auto& entry) { return entry.second.empty(); });
    if (frame->entries.empty()) {
        return nullptr;
    }
    return frame;
}

void StreamFadeTracker::set_motion(TextViewMotion motion) {
    // Other changes of motion also reach running fades, since `frame` reads the duration and
    // easing anew each time; a new stagger only affects later appends.
    if (motion.duration.count() == 0) {
        m_leaves.clear();
        m_pending = std::monostate {};
    }
    m_motion = std::move(motion);
}

} // namespace velloc

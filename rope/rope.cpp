#include "rope/rope.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"

namespace rope {

namespace utf8 = base::utf8;

namespace {

using Tree = sum_tree::SumTree<Chunk>;

// Inserted text up to this size is spliced into the chunk it lands in; longer text is cut
// into a run of new chunks.
constexpr size_t in_chunk_limit = 4 * chunk_capacity;

Tree tree_of(std::string_view text) {
    // All chunk buffers first, then the nodes: the nodes of a long text end up side by side
    // rather than one between every sixteen buffers, so a seek's path through them touches
    // few memory pages and cache lines, however far apart its targets lie. The buffers of a
    // long text go into blocks that huge pages can back, for the same reason.
    std::vector<Chunk> chunks;
    size_t count = text.size() / chunk_capacity + 1;
    chunks.reserve(count);
    if (text.size() >= chunk_block::least_text_len) {
        chunk_block::Packer packer(text.size() + count * chunk_block::buffer_alignment * 2);
        for_each_chunk(text, [&](std::string_view piece) { chunks.push_back(Chunk::packed(packer, piece)); });
    } else {
        for_each_chunk(text, [&](std::string_view piece) { chunks.push_back(Chunk::from(piece)); });
    }
    Tree::Builder builder;
    for (Chunk& chunk : chunks) {
        builder.push(std::move(chunk));
    }
    return builder.finish();
}

size_t clip_left_in(std::string_view text, size_t local) {
    while (local > 0 && local < text.size() && utf8::is_continuation(text[local])) {
        --local;
    }
    return local;
}

size_t clip_right_in(std::string_view text, size_t local) {
    while (local < text.size() && utf8::is_continuation(text[local])) {
        ++local;
    }
    return local;
}

// Text fields never come near the limit; passing it would corrupt every count.
void check_len(size_t len) {
    if (len > max_rope_len) {
        base::fatal("A rope cannot hold more than 4 GiB of text.");
    }
}

} // namespace

Rope::Rope(std::string_view text) {
    if (utf8::is_valid(text)) {
        check_len(text.size());
        m_chunks = tree_of(text);
    } else {
        std::string valid = utf8::make_valid(text);
        check_len(valid.size());
        m_chunks = tree_of(valid);
    }
}

void Rope::append(const Rope& other) {
    check_len(len() + other.len());
    if (other.is_empty()) {
        return;
    }
    // A short piece goes into the last chunk, so that appending many small ropes fills chunks
    // instead of leaving one nearly empty chunk per piece.
    if (!is_empty() && other.len() <= in_chunk_limit) {
        insert(len(), other.to_string());
        return;
    }
    size_t seam = len();
    m_chunks.append(other.m_chunks);
    merge_small_chunks_at(seam);
}

// Joins the chunks on both sides of `offset` (a chunk boundary) with their neighbours when
// either is under-filled.
void Rope::merge_small_chunks_at(size_t offset) {
    if (offset == 0 || offset >= len()) {
        return;
    }
    auto before = m_chunks.find<Bytes>(Bytes { offset }, Bias::Left);
    auto after = m_chunks.find<Bytes>(Bytes { offset }, Bias::Right);
    if (before.item && after.item && before.item->len() >= chunk_min_fill &&
        after.item->len() >= chunk_min_fill) {
        return;
    }
    replace_by_splicing({ offset, offset }, {});
}

Range Rope::clamp(Range range) const {
    size_t length = len();
    size_t start = std::min(std::min(range.start, range.end), length);
    size_t end = std::min(std::max(range.start, range.end), length);
    return { start, end };
}

void Rope::replace(Range range, std::string_view text) {
    std::string valid;
    if (!utf8::is_valid(text)) {
        valid = utf8::make_valid(text);
        text = valid;
    }
    range = clamp(range);
    if (range.is_empty() && text.empty()) {
        return;
    }
    check_len(len() - range.len() + text.size());
    if (m_chunks.is_empty()) {
        m_chunks = tree_of(text);
        return;
    }
    if (text.size() <= in_chunk_limit && replace_in_chunk(range, text)) {
        return;
    }
    if (range.is_empty()) {
        range.start = range.end = clip_offset(range.start, Bias::Left);
    } else {
        range = { clip_offset(range.start, Bias::Left), clip_offset(range.end, Bias::Right) };
    }
    replace_by_splicing(range, text);
}

// The common edit: the range lies in one chunk, which is rewritten (or split into a few chunks
// when it overflows). Declines ranges that cross a chunk boundary, and edits that would leave an
// under-filled chunk beside others: the splicing path merges those with their neighbours.
bool Rope::replace_in_chunk(Range range, std::string_view text) {
    // Insertions at a chunk boundary go to the end of the chunk before it.
    Bias bias = range.is_empty() ? Bias::Left : Bias::Right;
    const size_t total = len();
    return m_chunks.splice_item<Bytes>(
        Bytes { range.start }, bias, [&](const Chunk& chunk, const Bytes& start, auto& replacement) {
            std::string_view old_text = chunk.text();
            size_t from = clip_left_in(old_text, range.start - start.value);
            size_t to = range.end - start.value;
            if (to > old_text.size()) {
                return false;
            }
            to = range.is_empty() ? from : clip_right_in(old_text, to);
            size_t new_len = old_text.size() - (to - from) + text.size();
            std::string_view before = old_text.substr(0, from);
            std::string_view after = old_text.substr(to);
            if (new_len < chunk_min_fill && old_text.size() < total) {
                return false;
            }
            if (new_len == 0) {
                return true;
            }
            if (new_len <= chunk_capacity) {
                replacement.push_back(Chunk::joined(before, text, after));
                return true;
            }
            // At most in_chunk_limit + chunk_capacity bytes: six chunks, within a leaf's reach.
            char joined[in_chunk_limit + chunk_capacity];
            std::memcpy(joined, before.data(), before.size());
            std::memcpy(joined + from, text.data(), text.size());
            std::memcpy(joined + from + text.size(), after.data(), after.size());
            std::string_view all(joined, new_len);
            // Cut right after the new text when both sides fit and are not too small: typing
            // then fills the chunk before the cursor.
            size_t cursor = from + text.size();
            if (cursor >= chunk_min_fill && new_len - cursor >= chunk_min_fill && cursor <= chunk_capacity &&
                new_len - cursor <= chunk_capacity) {
                replacement.push_back(Chunk::from(all.substr(0, cursor)));
                replacement.push_back(Chunk::from(all.substr(cursor)));
                return true;
            }
            for_each_chunk(all, [&](std::string_view piece) { replacement.push_back(Chunk::from(piece)); });
            return true;
        });
}

// The general edit: the tree before the range, the new text with the cut chunks' outer parts,
// and the tree after it, joined in O(log n).
void Rope::replace_by_splicing(Range range, std::string_view text) {
    auto cursor = m_chunks.cursor<Bytes>();
    Tree result = cursor.slice(Bytes { range.start }, Bias::Right);
    std::string middle;
    if (const Chunk* chunk = cursor.item()) {
        middle.append(chunk->text().substr(0, range.start - cursor.start().value));
    }
    middle.append(text);
    cursor.seek_forward(Bytes { range.end }, Bias::Right);
    if (const Chunk* chunk = cursor.item()) {
        middle.append(chunk->text().substr(range.end - cursor.start().value));
        cursor.next();
    }
    // Take in the following chunks while the new text is short, so edits leave no crumbs, and
    // the chunk before it when that is not enough.
    while (middle.size() < chunk_capacity / 2 && cursor.item()) {
        middle.append(cursor.item()->text());
        cursor.next();
    }
    if (middle.size() < chunk_min_fill && !result.is_empty()) {
        const Chunk* last = result.last();
        std::string joined(last->text());
        joined.append(middle);
        middle = std::move(joined);
        result = m_chunks.cursor<Bytes>().slice(Bytes { result.summary().len - last->len() }, Bias::Right);
    }
    result.append(tree_of(middle));
    result.append(cursor.suffix());
    m_chunks = std::move(result);
}

Rope Rope::slice(Range range) const {
    range = clamp(range);
    range = { clip_offset(range.start, Bias::Left), clip_offset(range.end, Bias::Right) };
    if (range.is_empty()) {
        return Rope();
    }
    if (range.len() == len()) {
        return *this;
    }
    auto cursor = m_chunks.cursor<Bytes>();
    cursor.seek(Bytes { range.start }, Bias::Right);
    const Chunk* first = cursor.item();
    size_t first_start = cursor.start().value;
    if (range.end <= first_start + first->len()) {
        return Rope(first->text().substr(range.start - first_start, range.len()));
    }
    Tree result = tree_of(first->text().substr(range.start - first_start));
    cursor.next();
    result.append(cursor.slice(Bytes { range.end }, Bias::Right));
    if (const Chunk* last = cursor.item(); last && range.end > cursor.start().value) {
        result.append(tree_of(last->text().substr(0, range.end - cursor.start().value)));
    }
    return Rope(std::move(result));
}

std::string Rope::to_string(Range range) const {
    range = clamp(range);
    range = { clip_offset(range.start, Bias::Left), clip_offset(range.end, Bias::Right) };
    std::string out;
    out.reserve(range.len());
    for (std::string_view piece : chunks_in_range(range)) {
        out.append(piece);
    }
    return out;
}

Point Rope::offset_to_point(size_t offset) const {
    auto found =
        m_chunks.find<sum_tree::Dimensions<Bytes, Lines>>(Bytes { std::min(offset, len()) }, Bias::Left);
    if (!found.item) {
        return max_point();
    }
    std::string_view text = found.item->text();
    size_t local = clip_left_in(text, std::min(offset, len()) - found.start.get<Bytes>().value);
    Point point = found.start.get<Lines>().value;
    size_t line_start = 0;
    while (const void* newline = std::memchr(text.data() + line_start, '\n', local - line_start)) {
        line_start = static_cast<size_t>(static_cast<const char*>(newline) - text.data()) + 1;
        ++point.row;
        point.column = 0;
    }
    point.column += static_cast<uint32_t>(local - line_start);
    return point;
}

size_t Rope::point_to_offset(Point point) const {
    if (point >= max_point()) {
        return len();
    }
    auto found = m_chunks.find<sum_tree::Dimensions<Lines, Bytes>>(Lines { point }, Bias::Left);
    if (!found.item) {
        return len();
    }
    std::string_view text = found.item->text();
    Point position = found.start.get<Lines>().value;
    size_t i = 0;
    while (position.row < point.row) {
        const void* newline = std::memchr(text.data() + i, '\n', text.size() - i);
        if (!newline) {
            return found.start.get<Bytes>().value + text.size();
        }
        i = static_cast<size_t>(static_cast<const char*>(newline) - text.data()) + 1;
        ++position.row;
        position.column = 0;
    }
    const void* newline = std::memchr(text.data() + i, '\n', text.size() - i);
    size_t line_end =
        newline ? static_cast<size_t>(static_cast<const char*>(newline) - text.data()) : text.size();
    size_t wanted = point.column > position.column ? point.column - position.column : 0;
    size_t local = i + std::min(wanted, line_end - i);
    return found.start.get<Bytes>().value + clip_left_in(text, local);
}

size_t Rope::offset_to_offset_utf16(size_t offset) const {
    offset = std::min(offset, len());
    auto found = m_chunks.find<sum_tree::Dimensions<Bytes, Utf16Units>>(Bytes { offset }, Bias::Left);
    if (!found.item) {
        return len_utf16();
    }
    std::string_view text = found.item->text();
    size_t local = clip_left_in(text, offset - found.start.get<Bytes>().value);
    return found.start.get<Utf16Units>().value + utf8::count_utf16(text.substr(0, local));
}

size_t Rope::offset_utf16_to_offset(size_t offset_utf16) const {
    if (offset_utf16 >= len_utf16()) {
        return len();
    }
    auto found =
        m_chunks.find<sum_tree::Dimensions<Utf16Units, Bytes>>(Utf16Units { offset_utf16 }, Bias::Left);
    if (!found.item) {
        return len();
    }
    std::string_view text = found.item->text();
    size_t remaining = offset_utf16 - found.start.get<Utf16Units>().value;
    size_t i = 0;
    while (i < text.size()) {
        size_t units = utf8::utf16_len(text[i]);
        if (units > remaining) {
            break;
        }
        remaining -= units;
        i += utf8::char_len(text[i]);
    }
    return found.start.get<Bytes>().value + i;
}

size_t Rope::offset_to_char_index(size_t offset) const {
    offset = std::min(offset, len());
    auto found = m_chunks.find<sum_tree::Dimensions<Bytes, Chars>>(Bytes { offset }, Bias::Left);
    if (!found.item) {
        return char_count();
    }
    std::string_view text = found.item->text();
    size_t local = offset - found.start.get<Bytes>().value;
    return found.start.get<Chars>().value + utf8::count_chars(text.substr(0, local));
}

size_t Rope::char_index_to_offset(size_t index) const {
    if (index >= char_count()) {
        return len();
    }
    auto found = m_chunks.find<sum_tree::Dimensions<Chars, Bytes>>(Chars { index }, Bias::Left);
    if (!found.item) {
        return len();
    }
    std::string_view text = found.item->text();
    size_t remaining = index - found.start.get<Chars>().value;
    size_t i = 0;
    while (i < text.size() && remaining > 0) {
        i += utf8::char_len(text[i]);
        --remaining;
    }
    return found.start.get<Bytes>().value + i;
}

size_t Rope::clip_offset(size_t offset, Bias bias) const {
    if (offset >= len()) {
        return len();
    }
    auto found = m_chunks.find<Bytes>(Bytes { offset }, Bias::Right);
    std::string_view text = found.item->text();
    size_t local = offset - found.start.value;
    local = bias == Bias::Left ? clip_left_in(text, local) : clip_right_in(text, local);
    return found.start.value + local;
}

bool Rope::is_char_boundary(size_t offset) const {
    if (offset >= len()) {
        return offset == len();
    }
    auto found = m_chunks.find<Bytes>(Bytes { offset }, Bias::Right);
    return !utf8::is_continuation(found.item->text()[offset - found.start.value]);
}

size_t Rope::line_start(size_t row) const {
    if (row > max_point().row) {
        return len();
    }
    return point_to_offset({ static_cast<uint32_t>(row), 0 });
}

size_t Rope::line_end_offset(size_t row) const {
    if (row > max_point().row) {
        return len();
    }
    return point_to_offset({ static_cast<uint32_t>(row), std::numeric_limits<uint32_t>::max() });
}

Chunks Rope::chunks_in_range(Range range) const {
    return Chunks(m_chunks, clamp(range), false);
}

Chunks Rope::reversed_chunks_in_range(Range range) const {
    return Chunks(m_chunks, clamp(range), true);
}

CharsForward Rope::chars_at(size_t offset) const {
    return CharsForward(m_chunks, clip_offset(offset, Bias::Left), len());
}

CharsBackward Rope::reversed_chars_at(size_t offset) const {
    return CharsBackward(m_chunks, clip_offset(offset, Bias::Left));
}

bool operator==(const Rope& a, std::string_view b) {
    if (a.len() != b.size()) {
        return false;
    }
    for (std::string_view piece : a.chunks()) {
        if (std::memcmp(piece.data(), b.data(), piece.size()) != 0) {
            return false;
        }
        b.remove_prefix(piece.size());
    }
    return true;
}

bool operator==(const Rope& a, const Rope& b) {
    if (a.m_chunks.ptr_eq(b.m_chunks)) {
        return true;
    }
    if (a.summary() != b.summary()) {
        return false;
    }
    // The two may be cut into chunks differently: compare the overlapping parts.
    auto left = a.chunks();
    auto right = b.chunks();
    std::string_view l, r;
    while (true) {
        if (l.empty()) {
            l = left.next().value_or(std::string_view {});
        }
        if (r.empty()) {
            r = right.next().value_or(std::string_view {});
        }
        if (l.empty() || r.empty()) {
            return l.empty() && r.empty();
        }
        size_t n = std::min(l.size(), r.size());
        if (std::memcmp(l.data(), r.data(), n) != 0) {
            return false;
        }
        l.remove_prefix(n);
        r.remove_prefix(n);
    }
}

} // namespace rope

#pragma once

// One inline piece of a paragraph: a text with its marks, an image, or an object claimed by a
// Markdown extension. The selection state of images and objects is shared by every clone of the
// node; the tree itself (text, marks, segments) is copied.

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "velloc/text/inline_state.h"
#include "velloc/text/marks.h"
#include "velloc/text/segment_list.h"

namespace velloc {

enum class ImageFormat : uint8_t { Png, Jpeg, Gif, Bmp, Webp, Svg };

// Pixels of a data image, made by the renderer (velloc/text/render/data_image_decode.h).
struct DecodedDataImage;

// An image carried in a data: URL: its format and its still encoded bytes.
struct DataImage {
    ImageFormat format { ImageFormat::Png };
    std::vector<uint8_t> bytes;
    // Filled on first display and shared by every clone of the image node.
    CacheCell<DecodedDataImage> decoded;
};

struct ImageNode {
    std::optional<Span> span;
    std::optional<Length> width;
    std::optional<Length> height;
    SharedString url;
    std::optional<LinkMark> link;
    std::optional<SharedString> title;
    std::optional<SharedString> alt;

    // The image of a data: URL, decoded from `url` on first use and shared by clones.
    std::shared_ptr<const DataImage> data_image() const;

private:
    struct DataImageCell {
        std::once_flag once;
        std::shared_ptr<const DataImage> image;
    };
    std::shared_ptr<DataImageCell> m_data_image { std::make_shared<DataImageCell>() };
};

// A node claimed by a Markdown extension, as a block or inline.
struct MarkdownNode {
    std::optional<Span> span;
    // The key under which its renderer is registered.
    SharedString name;
    SharedString text;
    SharedString source;
    std::optional<SharedString> data;
    // Owned by the extension; clones share it.
    std::shared_ptr<const std::any> payload;

    // The source when there is one, else the text.
    std::string to_markdown() const;
    MarkdownNode with_inline_source(std::string_view inline_source) &&;
};

// An optional value kept on the heap and copied deeply: images and custom objects are rare, and
// keeping them out of line keeps inline nodes small.
template<typename T> class Boxed {
public:
    Boxed() = default;
    Boxed(T value) : m_value(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed& other) : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    Boxed& operator=(T value) {
        m_value = std::make_unique<T>(std::move(value));
        return *this;
    }

    explicit operator bool() const { return m_value != nullptr; }
    bool has_value() const { return m_value != nullptr; }
    T& operator*() const { return *m_value; }
    T* operator->() const { return m_value.get(); }
    T* get() const { return m_value.get(); }
    void reset() { m_value.reset(); }

private:
    std::unique_ptr<T> m_value;
};

// Only images and custom objects have selection state: a text node is laid out as part of the
// run that the next image or object (or the paragraph) ends, and holds no selection of its own.
// A node gets its image or object, and with it state of its own, only where it is made, so that
// no two nodes share state unless one is a copy of the other. Documents hold many text nodes.
class InlineNode {
public:
    std::vector<MarkedRange> marks;
    SegmentList segments;
    SharedString text;

    InlineNode() = default;
    explicit InlineNode(SharedString node_text) : text(std::move(node_text)) {}
    InlineNode(SharedString node_text, SegmentList node_segments)
        : segments(std::move(node_segments)), text(std::move(node_text)) {}

    static InlineNode from_image(ImageNode image);
    // A node showing a copy of the custom node's text.
    static InlineNode from_custom(MarkdownNode node);

    InlineNode with_marks(std::vector<MarkedRange> new_marks) && {
        marks = std::move(new_marks);
        return std::move(*this);
    }

    ImageNode* image() { return m_image.get(); }
    const ImageNode* image() const { return m_image.get(); }
    const MarkdownNode* custom() const { return m_custom.get(); }
    bool is_text() const { return !m_image && !m_custom; }

    // The whole-object selection of a custom inline object; none for text nodes.
    Shared<bool> selected() const { return m_state ? Shared<bool>(m_state, &m_state->selected) : nullptr; }
    // The state of the text run that ends at this node; none for text nodes.
    InlineStateHandle state() const {
        return m_state ? InlineStateHandle(m_state, &m_state->state) : nullptr;
    }

    bool has_selection() const;
    void clear_selection() const;

private:
    // Both shared parts in one allocation behind one handle.
    struct ObjectState {
        Locked<bool> selected { false };
        Locked<InlineState> state;
    };

    Boxed<ImageNode> m_image;
    Boxed<MarkdownNode> m_custom;
    std::shared_ptr<ObjectState> m_state;
};

} // namespace velloc

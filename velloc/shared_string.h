#pragma once

// An immutable string shared by reference count: document texts are cloned with their nodes
// and handed between the parse task and the UI thread without copying the bytes. A slice of a
// shared string shares its bytes too, so that texts written in a document as themselves point
// into the document's source instead of holding copies.

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace velloc {

class SharedString {
public:
    SharedString() = default;
    SharedString(std::string_view text) {
        if (!text.empty()) {
            // The count and the bytes in one allocation.
            auto bytes = std::make_shared_for_overwrite<char[]>(text.size());
            char* start = bytes.get();
            std::memcpy(start, text.data(), text.size());
            m_data = std::shared_ptr<const char>(std::move(bytes), start);
            m_size = text.size();
        }
    }
    SharedString(const std::string& text) : SharedString(std::string_view(text)) {}
    // A string handed over is kept as it is, its bytes not copied.
    SharedString(std::string&& text) {
        if (!text.empty()) {
            auto owner = std::make_shared<const std::string>(std::move(text));
            m_data = std::shared_ptr<const char>(owner, owner->data());
            m_size = owner->size();
        }
    }
    SharedString(const char* text) : SharedString(std::string_view(text)) {}

    // The bytes [offset, offset + length) of this string, sharing them.
    SharedString slice(size_t offset, size_t length) const {
        SharedString out;
        if (length > 0 && offset <= m_size && length <= m_size - offset) {
            out.m_data = std::shared_ptr<const char>(m_data, m_data.get() + offset);
            out.m_size = length;
        }
        return out;
    }

    std::string_view view() const {
        return m_data ? std::string_view(m_data.get(), m_size) : std::string_view();
    }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    bool operator==(const SharedString& other) const { return view() == other.view(); }
    bool operator==(std::string_view other) const { return view() == other; }
    bool operator==(const char* other) const { return view() == std::string_view(other); }

private:
    std::shared_ptr<const char> m_data;
    size_t m_size { 0 };
};

} // namespace velloc

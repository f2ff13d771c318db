#pragma once

// An immutable string shared by reference count: document texts are cloned with their nodes
// and handed between the parse task and the UI thread without copying the bytes.

#include <memory>
#include <string>
#include <string_view>

namespace velloc {

class SharedString {
public:
    SharedString() = default;
    SharedString(std::string text) : m_text(std::make_shared<const std::string>(std::move(text))) {}
    SharedString(std::string_view text) : SharedString(std::string(text)) {}
    SharedString(const char* text) : SharedString(std::string(text)) {}

    std::string_view view() const { return m_text ? std::string_view(*m_text) : std::string_view(); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }

    bool operator==(const SharedString& other) const { return view() == other.view(); }
    bool operator==(std::string_view other) const { return view() == other; }
    bool operator==(const char* other) const { return view() == std::string_view(other); }

private:
    std::shared_ptr<const std::string> m_text;
};

} // namespace velloc

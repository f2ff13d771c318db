// The per-thread cache that lets an unchanged paragraph keep its laid-out rows across frames:
// shaping is the expensive step, and most paragraphs of a view are the same from one frame to the
// next. Entries are keyed by the paragraph's shared state and hold it weakly, so that an address
// reused by a new state never finds an old layout.

#include <memory>
#include <unordered_map>

#include "velloc/text/render/inline_text.h"

namespace velloc {

namespace {

constexpr size_t retained_sweep_above = 4095;

struct RetainedEntry {
    std::weak_ptr<Locked<InlineState>> owner;
    InlineText::LayoutInputs inputs;
    std::vector<InlineText::Layout> layouts;
};

std::unordered_map<const void*, RetainedEntry>& retained_layout_map() {
    thread_local std::unordered_map<const void*, RetainedEntry> map;
    return map;
}

const InlineStateHandle* retained_key(const InlineTextContent& content) {
    for (const SelectionSource& source : content.selections) {
        if (source.state) {
            return &source.state;
        }
    }
    return nullptr;
}

} // namespace

namespace inline_text {

std::vector<InlineText::Layout> take_retained_layouts(const InlineTextContent& content,
                                                      const InlineText::LayoutInputs& inputs) {
    const InlineStateHandle* key = retained_key(content);
    if (!key) {
        return {};
    }
    auto& map = retained_layout_map();
    auto it = map.find(key->get());
    if (it == map.end()) {
        return {};
    }
    RetainedEntry entry = std::move(it->second);
    map.erase(it);
    if (entry.owner.lock() != *key || !(entry.inputs == inputs)) {
        return {};
    }
    return std::move(entry.layouts);
}

void retain_layouts(const InlineTextContent& content, InlineText::LayoutInputs inputs,
                    std::vector<InlineText::Layout> layouts) {
    const InlineStateHandle* key = retained_key(content);
    if (!key || layouts.empty()) {
        return;
    }
    auto& map = retained_layout_map();
    if (map.contains(key->get())) {
        return;
    }
    if (map.size() > retained_sweep_above) {
        std::erase_if(map, [](const auto& entry) { return entry.second.owner.expired(); });
    }
    map.emplace(key->get(), RetainedEntry { *key, std::move(inputs), std::move(layouts) });
}

} // namespace inline_text

void InlineText::retain_layouts() {
    if (m_inputs) {
        inline_text::retain_layouts(m_content, std::move(*m_inputs), std::move(m_layouts));
        m_inputs.reset();
        m_layouts.clear();
    }
}

} // namespace velloc

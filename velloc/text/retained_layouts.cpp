// The per-thread cache that lets an unchanged paragraph keep its laid-out rows across frames:
// shaping is the expensive step, and most paragraphs of a view are the same from one frame to the
// next. Entries are keyed by the paragraph's shared state and hold it weakly, so that an address
// reused by a new state never finds an old layout.

#include <memory>
#include <unordered_map>

#include "velloc/text/inline_text.h"

namespace velloc {

namespace {

constexpr size_t retained_sweep_above = 4095;

struct RetainedEntry {
    std::weak_ptr<Locked<InlineState>> owner;
    inline_text::LayoutInputs inputs;
    std::vector<InlineFlowLayout> layouts;
};

std::unordered_map<const void*, RetainedEntry>& retained_layout_map() {
    thread_local std::unordered_map<const void*, RetainedEntry> map;
    return map;
}

} // namespace

namespace inline_text {

std::vector<InlineFlowLayout> take_retained_layouts(const InlineStateHandle* key,
                                                    const LayoutInputs& inputs) {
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

void retain_layouts(const InlineStateHandle* key, LayoutInputs inputs,
                    std::vector<InlineFlowLayout> layouts) {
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

} // namespace velloc

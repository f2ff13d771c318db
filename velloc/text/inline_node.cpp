#include "velloc/text/inline_node.h"

#include <algorithm>

#include "velloc/text/utils.h"

namespace velloc {

std::shared_ptr<const DataImage> ImageNode::data_image() const {
    std::call_once(m_data_image->once, [&] { m_data_image->image = utils::data_url_image(url.view()); });
    return m_data_image->image;
}

std::string MarkdownNode::to_markdown() const {
    return source.empty() ? text.str() : source.str();
}

MarkdownNode MarkdownNode::with_inline_source(std::string_view inline_source) && {
    if (text.empty()) {
        text = SharedString(inline_source);
    }
    if (source.empty()) {
        source = SharedString(inline_source);
    }
    return std::move(*this);
}

void InlineNode::make_shared_state() {
    if (auto* pool = InlineStatePool::current()) {
        pool->take(selected, state);
        return;
    }
    auto parts = std::make_shared<SharedParts>();
    auto* shared_state = &parts->state;
    selected = Shared<bool>(parts, &parts->selected);
    // The last handle takes the reference over: one count update less per node.
    state = InlineStateHandle(std::move(parts), shared_state);
}

namespace {

thread_local InlineStatePool* current_pool = nullptr;

constexpr size_t first_block_parts = 4;
constexpr size_t max_block_parts = 256;

} // namespace

InlineStatePool::InlineStatePool() : m_outer(current_pool) {
    current_pool = this;
}

InlineStatePool::~InlineStatePool() {
    current_pool = m_outer;
}

InlineStatePool* InlineStatePool::current() {
    return current_pool;
}

void InlineStatePool::take(Shared<bool>& selected, InlineStateHandle& state) {
    if (m_used == m_size) {
        m_size = m_size == 0 ? first_block_parts : std::min(m_size * 2, max_block_parts);
        m_block = std::shared_ptr<InlineNode::SharedParts[]>(new InlineNode::SharedParts[m_size]);
        m_used = 0;
    }
    auto& parts = m_block[m_used++];
    selected = Shared<bool>(m_block, &parts.selected);
    state = InlineStateHandle(m_block, &parts.state);
}

InlineNode InlineNode::from_custom(MarkdownNode node) {
    InlineNode inline_node(node.text);
    inline_node.custom = std::move(node);
    return inline_node;
}

} // namespace velloc

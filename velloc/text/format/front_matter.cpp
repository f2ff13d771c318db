/*
 * Tries each fence in turn: the first line must be the fence, and the next line equal to it closes
 * the block. Without a closing line the result is empty.
 */
#include "velloc/text/format/front_matter.h"

namespace velloc::markdown {

std::optional<std::pair<Node, size_t>> front_matter(std::string_view source) {
    for (auto [fence, kind] : { std::pair { std::string_view("---"), NodeKind::Yaml },
                                std::pair { std::string_view("+++"), NodeKind::Toml } }) {
        auto line_end = [&](size_t from) {
            size_t end = source.find('\n', from);
            return end == std::string_view::npos ? source.size() : end;
        };
        // Trailing blanks and a carriage return are ignored, so "--- " still counts as a fence;
        // leading blanks do not.
        auto line_at = [&](size_t from) {
            auto line = source.substr(from, line_end(from) - from);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
                line.remove_suffix(1);
            }
            return line;
        };
        if (line_at(0) != fence) {
            continue;
        }
        size_t content_start = std::min(line_end(0) + 1, source.size());
        for (size_t at = content_start; at < source.size(); at = line_end(at) + 1) {
            if (line_at(at) != fence) {
                continue;
            }
            size_t close_end = at + fence.size();
            Node node;
            node.kind = kind;
            // Leaves out the line break before the closing fence. In "---\na: 1\n---\nText" the
            // fence is at 9, so the value is bytes 4 to 8, "a: 1", and 13 bytes are consumed.
            size_t content_end = at > content_start ? at - 1 : content_start;
            if (content_end > content_start && source[content_end - 1] == '\r') {
                --content_end;
            }
            node.value = std::string(source.substr(content_start, content_end - content_start));
            size_t consumed = std::min(line_end(at) + 1, source.size());
            return std::pair { std::move(node), std::max(consumed, close_end) };
        }
    }
    return std::nullopt;
}

} // namespace velloc::markdown

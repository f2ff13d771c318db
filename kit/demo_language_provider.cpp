#include "kit/demo_language_provider.h"

#include <set>

#include "base/hex.h"
#include "velloc/input/editor/lsp/positions.h"

namespace kit {

namespace lsp = velloc::lsp;

namespace {

bool is_word_byte(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (static_cast<unsigned char>(c) >= 0x80);
}

// The word around a byte offset (ASCII letters, digits, underscores and any non-ASCII bytes).
std::pair<size_t, size_t> word_at(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t start = offset;
    while (start > 0 && is_word_byte(text[start - 1])) {
        --start;
    }
    size_t end = offset;
    while (end < text.size() && is_word_byte(text[end])) {
        ++end;
    }
    return { start, end };
}

lsp::Range protocol_range(const rope::Rope& rope, size_t start, size_t end) {
    return { lsp::offset_to_position(rope, start), lsp::offset_to_position(rope, end) };
}

} // namespace

velloc::ProviderTask<lsp::CompletionResponse> DemoLanguageProvider::completions(const rope::Rope& rope,
                                                                                size_t offset,
                                                                                velloc::CompletionContext,
                                                                                ui::Window&, ui::App&) {
    std::string text = rope.to_string();
    auto [start, end] = word_at(text, offset);
    std::string prefix = text.substr(start, std::min(offset, text.size()) - start);
    std::set<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (!is_word_byte(text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && is_word_byte(text[j])) {
            ++j;
        }
        std::string word = text.substr(i, j - i);
        if (i != start && word.size() > prefix.size() && word.starts_with(prefix)) {
            words.insert(word);
        }
        i = j;
    }
    std::vector<lsp::CompletionItem> items;
    lsp::Range replace = protocol_range(rope, start, offset);
    for (const auto& word : words) {
        lsp::CompletionItem item;
        item.label = word;
        item.text_edit = lsp::TextEdit { replace, word };
        items.push_back(std::move(item));
    }
    return velloc::ProviderTask<lsp::CompletionResponse>::ready(lsp::CompletionResponse { std::move(items) });
}

bool DemoLanguageProvider::is_completion_trigger(size_t, std::string_view text, ui::App&) const {
    return text.size() == 1 && is_word_byte(text[0]);
}

velloc::ProviderTask<std::vector<lsp::ColorInformation>>
DemoLanguageProvider::document_colors(const rope::Rope& rope, ui::Window&, ui::App&) {
    std::string text = rope.to_string();
    std::vector<lsp::ColorInformation> colors;
    for (size_t i = text.find('#'); i != std::string::npos; i = text.find('#', i + 1)) {
        if (i + 7 > text.size()) {
            break;
        }
        int digits[6];
        bool ok = true;
        for (int k = 0; k < 6; ++k) {
            digits[k] = base::hex_value(text[i + 1 + static_cast<size_t>(k)]);
            ok = ok && digits[k] >= 0;
        }
        if (!ok || (i + 7 < text.size() && is_word_byte(text[i + 7]))) {
            continue;
        }
        auto channel = [&](int k) { return static_cast<float>(digits[k] * 16 + digits[k + 1]) / 255.0F; };
        colors.push_back({ protocol_range(rope, i, i + 7), { channel(0), channel(2), channel(4), 1.0F } });
    }
    return velloc::ProviderTask<std::vector<lsp::ColorInformation>>::ready(std::move(colors));
}

velloc::ProviderTask<std::optional<lsp::Hover>>
DemoLanguageProvider::hover(const rope::Rope& rope, size_t offset, ui::Window&, ui::App&) {
    std::string text = rope.to_string();
    auto [start, end] = word_at(text, offset);
    if (start == end) {
        return velloc::ProviderTask<std::optional<lsp::Hover>>::ready(std::nullopt);
    }
    lsp::Hover hover;
    hover.contents.push_back({ lsp::MarkupKind::Markdown, "`" + text.substr(start, end - start) + "`" });
    hover.range = protocol_range(rope, start, end);
    return velloc::ProviderTask<std::optional<lsp::Hover>>::ready(std::optional(std::move(hover)));
}

velloc::ProviderTask<std::vector<lsp::LocationLink>>
DemoLanguageProvider::definitions(const rope::Rope& rope, size_t offset, ui::Window&, ui::App&) {
    std::string text = rope.to_string();
    auto [start, end] = word_at(text, offset);
    std::vector<lsp::LocationLink> links;
    if (start < end) {
        std::string word = text.substr(start, end - start);
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            bool whole = (at == 0 || !is_word_byte(text[at - 1])) &&
                         (at + word.size() == text.size() || !is_word_byte(text[at + word.size()]));
            if (whole) {
                lsp::Range target = protocol_range(rope, at, at + word.size());
                links.push_back({ protocol_range(rope, start, end), "", target, target });
                break;
            }
        }
    }
    return velloc::ProviderTask<std::vector<lsp::LocationLink>>::ready(std::move(links));
}

void DemoLanguageProvider::install(std::shared_ptr<DemoLanguageProvider> provider, velloc::Lsp& lsp) {
    lsp.completion_provider = provider;
    lsp.document_color_provider = provider;
    lsp.hover_provider = provider;
    lsp.definition_provider = provider;
}

} // namespace kit

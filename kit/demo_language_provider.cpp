/*
 * Answers an editor's language requests by scanning the current text for words and fixed patterns,
 * with no parser. A request copies text out of the rope, finds byte ranges in it and converts them
 * to protocol positions where the reply needs them. Replies are ready on return, except for code
 * actions. Those take two steps: code_actions offers edits and commands, and perform carries out
 * the chosen one on the field, deferred until the running update ends. install puts one shared
 * provider, the highlighter and its colours into a field.
 */
#include "kit/demo_language_provider.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include <fmt/format.h>

#include "base/hex.h"
#include "kit/demo_highlighter.h"
#include "ui/window.h"
#include "velloc/input/editor/lsp/positions.h"
#include "velloc/input/input_state.h"

namespace kit {

namespace lsp = velloc::lsp;

namespace {

// Bytes from 0x80 up belong to multi-byte UTF-8 characters, and counting them as word bytes keeps
// such a character whole. The cast is needed because plain char may be signed, and the comparison
// would then fail for them.
bool is_word_byte(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (static_cast<unsigned char>(c) >= 0x80);
}

// The word around a byte offset (ASCII letters, digits, underscores and any non-ASCII bytes).
std::pair<size_t, size_t> word_at(const std::string& text, size_t offset) {
    // The result is half-open, and equal ends mean no word. An offset just behind a word still
    // finds it, since the first loop walks left: offset 7 in "let foo" gives 4 to 7.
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

// Takes byte offsets and returns lines and characters, as protocol replies carry them. The two
// ways of counting part after a non-ASCII character on the line.
lsp::Range protocol_range(const rope::Rope& rope, size_t start, size_t end) {
    return { lsp::offset_to_position(rope, start), lsp::offset_to_position(rope, end) };
}

} // namespace

// Offers words of the document that begin with the typed part of the word at the caret. With the
// caret after "he" in a text that also holds hello and help, both are offered. With nothing typed
// the prefix is empty and matches every word.
velloc::ProviderTask<lsp::CompletionResponse> DemoLanguageProvider::completions(const rope::Rope& rope,
                                                                                size_t offset,
                                                                                velloc::CompletionContext,
                                                                                ui::Window&, ui::App&) {
    std::string text = rope.to_string();
    auto [start, end] = word_at(text, offset);
    // Only the bytes before the caret form the prefix. The offset is clamped as in word_at, so the
    // subtraction cannot wrap.
    std::string prefix = text.substr(start, std::min(offset, text.size()) - start);
    // The set drops repeated words and puts the list in byte order.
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
        // The first test leaves out the word being typed. The size test leaves out words equal to
        // the prefix, which would complete nothing.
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
        // The edit replaces the typed part instead of inserting at the caret, so "he" becomes
        // "hello" and not "hehello".
        item.text_edit = lsp::TextEdit { replace, word };
        items.push_back(std::move(item));
    }
    return velloc::ProviderTask<lsp::CompletionResponse>::ready(lsp::CompletionResponse { std::move(items) });
}

bool DemoLanguageProvider::is_completion_trigger(size_t, std::string_view text, ui::App&) const {
    // The test is on a single byte. A non-ASCII character has two or more in UTF-8 and so does not
    // trigger, nor does a longer pasted text.
    return text.size() == 1 && is_word_byte(text[0]);
}

// Reports a # with exactly six hex digits behind it as an opaque colour: #FF8000 gives the
// channels 1, 128/255 and 0.
velloc::ProviderTask<std::vector<lsp::ColorInformation>>
DemoLanguageProvider::document_colors(const rope::Rope& rope, ui::Window&, ui::App&) {
    std::string text = rope.to_string();
    std::vector<lsp::ColorInformation> colors;
    for (size_t i = text.find('#'); i != std::string::npos; i = text.find('#', i + 1)) {
        // A colour takes seven bytes. If they do not fit here, they fit behind no later # either,
        // so the search can stop.
        if (i + 7 > text.size()) {
            break;
        }
        int digits[6];
        bool ok = true;
        for (int k = 0; k < 6; ++k) {
            digits[k] = base::hex_value(text[i + 1 + static_cast<size_t>(k)]);
            ok = ok && digits[k] >= 0;
        }
        // A word byte right behind the digits means a longer token, so #1234567 is no colour. The
        // bound is tested first because the digits may end the text.
        if (!ok || (i + 7 < text.size() && is_word_byte(text[i + 7]))) {
            continue;
        }
        // Two digits make one byte, scaled to the range 0 to 1: F and F give 15 * 16 + 15 = 255,
        // and so 1.0.
        auto channel = [&](int k) { return static_cast<float>(digits[k] * 16 + digits[k + 1]) / 255.0F; };
        colors.push_back({ protocol_range(rope, i, i + 7), { channel(0), channel(2), channel(4), 1.0F } });
    }
    return velloc::ProviderTask<std::vector<lsp::ColorInformation>>::ready(std::move(colors));
}

velloc::ProviderTask<std::optional<lsp::Hover>>
DemoLanguageProvider::hover(const rope::Rope& rope, size_t offset, ui::Window&, ui::App&) {
    std::string text = rope.to_string();
    auto [start, end] = word_at(text, offset);
    // Off a word there is no hover. This also keeps an empty search string out of the loop below.
    if (start == end) {
        return velloc::ProviderTask<std::optional<lsp::Hover>>::ready(std::nullopt);
    }
    std::string word = text.substr(start, end - start);
    size_t uses = 0;
    std::optional<size_t> first_line;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        auto [s, e] = word_at(text, at);
        // find also hits inside longer words, so a hit counts only if the word around it has the
        // same bounds. In "foo foobar foo" the word foo has two uses.
        if (s == at && e == at + word.size()) {
            ++uses;
            if (!first_line) {
                // Rows count from 0, but the line number shown counts from 1.
                first_line = rope.offset_to_point(at).row + 1;
            }
        }
    }
    lsp::Hover hover;
    // The word holds no backtick or line break, so it cannot end the code span or the heading
    // early.
    hover.contents.push_back(
        { lsp::MarkupKind::Markdown,
          fmt::format("### `{}`\n\nA *word* of this **document**:\n\n- first on line {}\n- used {} {}\n\n"
                      "Read [about hovers](https://example.com/hover).",
                      word, first_line.value_or(1), uses, uses == 1 ? "time" : "times") });
    hover.range = protocol_range(rope, start, end);
    return velloc::ProviderTask<std::optional<lsp::Hover>>::ready(std::optional(std::move(hover)));
}

// Takes the first whole-word occurrence in the text as the definition, whatever stands around it.
// Asked on that occurrence itself, it links the word to itself; off a word the list stays empty.
velloc::ProviderTask<std::vector<lsp::LocationLink>>
DemoLanguageProvider::definitions(const rope::Rope& rope, size_t offset, ui::Window&, ui::App&) {
    std::string text = rope.to_string();
    auto [start, end] = word_at(text, offset);
    std::vector<lsp::LocationLink> links;
    if (start < end) {
        std::string word = text.substr(start, end - start);
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            // The neighbouring bytes decide whether the hit is a whole word. The tests for the
            // ends of the text come first, as they keep the reads inside it.
            bool whole = (at == 0 || !is_word_byte(text[at - 1])) &&
                         (at + word.size() == text.size() || !is_word_byte(text[at + word.size()]));
            if (whole) {
                lsp::Range target = protocol_range(rope, at, at + word.size());
                // The asked word is the origin of the link, and the found one serves as both its
                // target range and its target selection.
                links.push_back({ protocol_range(rope, start, end), "", target, target });
                break;
            }
        }
    }
    return velloc::ProviderTask<std::vector<lsp::LocationLink>>::ready(std::move(links));
}

// Looks only at the line up to the caret: when that ends in "fn ", the suggestion is "helper()
// {}". Text behind the caret plays no part.
velloc::ProviderTask<std::vector<lsp::InlineCompletionItem>>
DemoLanguageProvider::inline_completion(const rope::Rope& rope, size_t offset,
                                        velloc::InlineCompletionContext, ui::Window&, ui::App&) {
    static const std::array<std::pair<std::string_view, std::string_view>, 3> suggestions { {
        { "let ", "value = 0;" },
        { "fn ", "helper() {}" },
        { "// ", "TODO: " },
    } };
    offset = std::min(offset, rope.len());
    size_t line_start = rope.point_to_offset({ rope.offset_to_point(offset).row, 0 });
    std::string before = rope.slice({ line_start, offset }).to_string();
    std::vector<lsp::InlineCompletionItem> items;
    for (const auto& [ending, text] : suggestions) {
        if (before.ends_with(ending)) {
            items.push_back({ std::string(text), std::nullopt, std::nullopt });
            // The first matching ending wins, so the list holds one item at most.
            break;
        }
    }
    return velloc::ProviderTask<std::vector<lsp::InlineCompletionItem>>::ready(std::move(items));
}

ui::Duration DemoLanguageProvider::inline_completion_debounce() const {
    return std::chrono::milliseconds(200);
}

// The order is a contract with semantic_tokens, which writes 0 for function and 1 for type. The
// names must also be known to the style resolver; demo_highlight_styles has a colour for both.
lsp::SemanticTokensLegend DemoLanguageProvider::legend() {
    return { { "function", "type" }, {} };
}

// Marks a word as a function when ( follows it, or !( as in println!(, and otherwise as a type
// when it begins with an ASCII capital. The call test comes first, so Point(1) is a function. The
// range argument is ignored and the whole text is scanned.
velloc::ProviderTask<lsp::SemanticTokens>
DemoLanguageProvider::semantic_tokens(const rope::Rope& rope, velloc::ByteRange, ui::Window&, ui::App&) {
    std::string text = rope.to_string();
    lsp::SemanticTokens tokens;
    lsp::Position previous;
    for (size_t i = 0; i < text.size();) {
        if (!is_word_byte(text[i]) || (text[i] >= '0' && text[i] <= '9')) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && is_word_byte(text[j])) {
            ++j;
        }
        // The ! is only looked past. The token still ends at j, before it.
        size_t after = j < text.size() && text[j] == '!' ? j + 1 : j;
        std::optional<uint32_t> type;
        if (after < text.size() && text[after] == '(') {
            type = 0;
        } else if (text[i] >= 'A' && text[i] <= 'Z') {
            type = 1;
        }
        if (type) {
            lsp::Position at = lsp::offset_to_position(rope, i);
            // A word holds no line break, so both ends lie on one line and their difference is the
            // length in protocol characters, not bytes.
            uint32_t length = lsp::offset_to_position(rope, j).character - at.character;
            uint32_t delta_line = at.line - previous.line;
            // The start counts from the previous token on the same line, and from the beginning of
            // the line on a new one. "Foo bar()" at the top of the text yields 0, 0, 3, 1, 0 and
            // then 0, 4, 3, 0, 0.
            uint32_t delta_start = delta_line == 0 ? at.character - previous.character : at.character;
            tokens.data.insert(tokens.data.end(), { delta_line, delta_start, length, *type, 0 });
            // Moved only when a token is written, because the next delta counts from the last
            // written token and not from the last word seen.
            previous = at;
        }
        i = j;
    }
    return velloc::ProviderTask<lsp::SemanticTokens>::ready(std::move(tokens));
}

lsp::SharedText DemoLanguageProvider::id() const {
    static const lsp::SharedText name = std::make_shared<const std::string>("demo");
    return name;
}

namespace {

// The word travels inside the command string behind this prefix, as in demo.highlight:foo, and
// perform cuts the prefix off again. Both sides must use this constant.
constexpr std::string_view highlight_command = "demo.highlight:";
constexpr std::string_view clear_command = "demo.clear_highlights";

lsp::CodeAction command_action(std::string title, std::string command) {
    lsp::CodeAction action;
    // Copied, not moved, because the command below takes the same title.
    action.title = title;
    action.kind = "source";
    action.command = lsp::Command { std::move(title), std::move(command) };
    return action;
}

// The selected word, or the word at the caret; empty when there is none.
std::string word_for(const rope::Rope& rope, size_t start, size_t end) {
    std::string text = rope.to_string();
    auto [word_start, word_end] = word_at(text, start);
    // A selection counts only if it covers exactly one word: part of a word, or two words, give an
    // empty result. A bare caret skips this test.
    if (start < end && (word_start != start || word_end != end)) {
        return {};
    }
    return text.substr(word_start, word_end - word_start);
}

std::vector<lsp::CodeAction> demo_code_actions(const rope::Rope& rope, size_t start, size_t end,
                                               bool highlighted) {
    start = std::min({ start, end, rope.len() });
    end = std::min(std::max(start, end), rope.len());
    auto replace = [&](std::string title, size_t from, size_t to, std::string text) {
        lsp::CodeAction action;
        action.title = std::move(title);
        action.kind = "refactor";
        action.edit =
            lsp::WorkspaceEdit { { lsp::TextEdit { protocol_range(rope, from, to), std::move(text) } } };
        return action;
    };
    std::vector<lsp::CodeAction> actions;
    if (start < end) {
        std::string selected = rope.slice({ start, end }).to_string();
        std::string upper = selected;
        std::string lower = selected;
        // The parameter is unsigned char because toupper is undefined for negative values other
        // than EOF, and a non-ASCII byte may be negative as a plain char.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        actions.push_back(replace("Convert to upper case", start, end, std::move(upper)));
        actions.push_back(replace("Convert to lower case", start, end, std::move(lower)));
    }
    if (std::string word = word_for(rope, start, end); !word.empty()) {
        actions.push_back(command_action(fmt::format("Highlight every \u201c{}\u201d", word),
                                         std::string(highlight_command) + word));
    }
    if (highlighted) {
        actions.push_back(command_action("Clear the highlights", std::string(clear_command)));
    }
    size_t line_start = rope.point_to_offset({ rope.offset_to_point(start).row, 0 });
    std::string line = rope.slice({ line_start, rope.len() }).to_string();
    // The indent ends at the first byte that is no space or tab. A line break ends it too, so a
    // blank line does not take the indent of the next one.
    std::string indent = line.substr(0, line.find_first_not_of(" \t"));
    // The empty range makes this an insertion. It carries the line's indent and its own line
    // break, so the old line moves down unchanged: a line indented by four spaces gets a comment
    // indented by four above it.
    actions.push_back(replace("Add a TODO comment above", line_start, line_start, indent + "// TODO: \n"));
    return actions;
}

} // namespace

// The task holds only a weak handle, so a waiting request does not keep the field alive.
velloc::ProviderTask<std::vector<lsp::CodeAction>>
DemoLanguageProvider::code_actions(const ui::Entity<velloc::InputBaseState>& field, size_t start, size_t end,
                                   ui::Window&, ui::App& app) {
    // Asked while the field is being updated: its text is read once that update is over.
    return app.spawn_async([weak = field.downgrade(), start,
                            end](ui::App& app) -> velloc::ProviderTask<std::vector<lsp::CodeAction>> {
        // Even a zero wait suspends the task, which lets the caller's update end before the read
        // below.
        co_await app.timer(std::chrono::milliseconds(0));
        auto field = weak.upgrade();
        if (!field) {
            co_return std::vector<lsp::CodeAction> {};
        }
        const velloc::InputBaseState& state = field->read(app);
        // perform stores its highlight under this key, so the key's presence decides whether
        // clearing is offered.
        bool highlighted = state.text_layout.range_decorations.collections().contains(highlight_collection);
        co_return demo_code_actions(state.text(), start, end, highlighted);
    });
}

// An action's edit and its command are handled independently, each in its own deferred step. A
// command that is neither of this provider's two is ignored.
velloc::ProviderTask<std::monostate>
DemoLanguageProvider::perform(const ui::Entity<velloc::InputBaseState>& field, lsp::CodeAction action, bool,
                              ui::Window& window, ui::App& app) {
    // The field is being updated by the pick that got here: the edit follows right after it.
    if (action.edit) {
        // The lambda runs after this call has returned, so it owns a copy of the changes and holds
        // handles in place of the references. A failed update is ignored.
        app.defer([weak = field.downgrade(), handle = window.handle(),
                   changes = action.edit->changes](ui::App& app) {
            (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
                (void)weak.update(app, [&](velloc::InputBaseState& s, velloc::InputBaseState::Cx& cx) {
                    std::vector<velloc::TextEdit> edits;
                    for (const auto& change : changes) {
                        // Positions are resolved against the text as it is when this runs. A range
                        // that cannot be mapped to bytes is dropped and the others still apply.
                        if (auto range = lsp::range_to_bytes(s.text(), change.range)) {
                            edits.push_back({ *range, change.new_text, std::nullopt });
                        }
                    }
                    // The edits go in together, because applying one alone could shift the byte
                    // ranges of the rest.
                    s.replace_text_in_ranges(std::move(edits), w, cx);
                });
            });
        });
    }
    if (action.command && (action.command->command.starts_with(highlight_command) ||
                           action.command->command == clear_command)) {
        // An empty word stands for the clear command. demo_code_actions builds a highlight command
        // only for a non-empty word, so its two commands stay distinct here.
        std::string word = action.command->command.starts_with(highlight_command)
                               ? action.command->command.substr(highlight_command.size())
                               : std::string();
        app.defer([weak = field.downgrade(), word](ui::App& app) {
            (void)weak.update(app, [&](velloc::InputBaseState& s, velloc::InputBaseState::Cx& cx) {
                velloc::TextLayoutState& layout = s.text_layout;
                if (word.empty()) {
                    layout.range_decorations.remove(highlight_collection);
                    layout.text_decorations.remove(highlight_collection);
                } else {
                    std::vector<velloc::RangeDecoration> bands;
                    std::vector<velloc::TextDecoration> bold;
                    velloc::HighlightStyle style;
                    style.font_weight = 700;
                    // Searched at this point, not when the action was offered, so edits made in
                    // between are taken into account.
                    for (velloc::ByteRange range : occurrences(s.text(), word)) {
                        bands.push_back({ range, std::nullopt, false });
                        bold.push_back({ style, range });
                    }
                    // Bands and bold text go under one key. Setting and clearing must each treat
                    // both lists, or one would outlast the other.
                    layout.range_decorations.set(highlight_collection, std::move(bands));
                    layout.text_decorations.set(highlight_collection, std::move(bold));
                }
                // The decorations changed without a change to the text, so the field is notified
                // explicitly.
                cx.notify();
            });
        });
    }
    // Ready before the deferred steps have run: a finished task does not mean that the text has
    // changed yet.
    return velloc::ProviderTask<std::monostate>::ready(std::monostate {});
}

// Returns the byte ranges of the whole-word matches in text order. The argument must consist of
// word bytes: one with a space in it matches nothing, because word_at stops at the space.
std::vector<velloc::ByteRange> DemoLanguageProvider::occurrences(const rope::Rope& rope,
                                                                 std::string_view word) {
    std::string text = rope.to_string();
    std::vector<velloc::ByteRange> out;
    // find matches an empty string at every offset, which would yield an empty range wherever no
    // word stands.
    if (word.empty()) {
        return out;
    }
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        auto [s, e] = word_at(text, at);
        if (s == at && e == at + word.size()) {
            out.push_back({ at, e });
        }
    }
    return out;
}

std::vector<velloc::DiagnosticEntry> DemoLanguageProvider::diagnostics(const rope::Rope& rope) {
    std::string text = rope.to_string();
    std::vector<velloc::DiagnosticEntry> out;
    for (size_t at = text.find("TODO"); at != std::string::npos; at = text.find("TODO", at + 4)) {
        lsp::Diagnostic diagnostic;
        diagnostic.range = protocol_range(rope, at, at + 4);
        diagnostic.severity = lsp::DiagnosticSeverity::Warning;
        diagnostic.source = "demo";
        diagnostic.message = "A TODO is left here.";
        // The range is kept twice: as bytes in the entry and as protocol positions inside the
        // diagnostic.
        out.push_back({ { at, at + 4 }, std::move(diagnostic) });
    }
    return out;
}

// One object fills the five slots, which share its ownership. What they held before is replaced.
void DemoLanguageProvider::install(std::shared_ptr<DemoLanguageProvider> provider, velloc::Lsp& lsp) {
    lsp.completion_provider = provider;
    lsp.document_color_provider = provider;
    lsp.hover_provider = provider;
    lsp.definition_provider = provider;
    lsp.semantic_tokens_provider = provider;
}

void DemoLanguageProvider::install(std::shared_ptr<DemoLanguageProvider> provider,
                                   velloc::InputBaseState& state) {
    // A field without lsp still gets the highlighter, folding and colours below.
    if (state.lsp) {
        install(provider, *state.lsp);
        // This list is appended to, while the slots above are overwritten, so a second install on
        // the same field would add the provider again.
        state.lsp->code_action_providers.push_back(provider);
    }
    // The factory ignores the language name it is given, so it makes the demo highlighter for any
    // language.
    state.layout_mode.ensure_highlighter_factory(
        [](std::string_view) { return std::make_unique<DemoHighlighter>(); });
    state.layout_mode.set_folding(true);
    state.text_layout.editor_style.highlight_styles = demo_highlight_styles();
}

} // namespace kit

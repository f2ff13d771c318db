/*
 * Values are built up from positions and ranges into edits, completions, actions and semantic
 * tokens, with no behaviour beyond defaulted comparisons. Fields a server may leave out are
 * optionals, so an absent value stays distinct from an empty one.
 */
#pragma once

// Language Server Protocol values, as plain data: positions are (line, UTF-16 column) and are
// converted to byte offsets only through `RopeExt`. No server connection, no JSON-RPC.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velloc::lsp {

using SharedText = std::shared_ptr<const std::string>;

// Both numbers count from zero in the protocol; a character outside the Basic Multilingual Plane
// takes two units of `character`.
struct Position {
    uint32_t line { 0 };
    uint32_t character { 0 };
    // Compares `line` before `character`, so 1:9 comes before 2:0. The order of the members is
    // what makes this document order.
    auto operator<=>(const Position&) const = default;
};

// Half-open, as in the protocol: `end` lies just after the last character, and equal ends make an
// empty range.
struct Range {
    Position start;
    Position end;
    auto operator<=>(const Range&) const = default;
};

struct Location {
    std::string uri;
    Range range;
    bool operator==(const Location&) const = default;
};

// The numbers are the protocol's own, and a lower one is more severe.
enum class DiagnosticSeverity : uint8_t { Error = 1, Warning = 2, Information = 3, Hint = 4 };

struct DiagnosticRelatedInformation {
    Location location;
    std::string message;
    bool operator==(const DiagnosticRelatedInformation&) const = default;
};

struct Diagnostic {
    Range range;
    std::optional<DiagnosticSeverity> severity;
    // A number or a string.
    std::optional<std::variant<int64_t, std::string>> code;
    std::optional<std::string> code_description;
    std::optional<std::string> source;
    std::string message;
    std::optional<std::vector<DiagnosticRelatedInformation>> related_information;
    std::optional<std::vector<uint32_t>> tags;
    // Kept as its JSON text.
    std::optional<std::string> data;
    bool operator==(const Diagnostic&) const = default;
};

// An empty range inserts, and an empty `new_text` deletes.
struct TextEdit {
    Range range;
    std::string new_text;
    bool operator==(const TextEdit&) const = default;
};

// One text with two possible targets: in the protocol `insert` is a prefix of `replace`, which
// also covers text after the cursor.
struct InsertReplaceEdit {
    std::string new_text;
    Range insert;
    Range replace;
    bool operator==(const InsertReplaceEdit&) const = default;
};

enum class MarkupKind : uint8_t { PlainText, Markdown };

struct MarkupContent {
    MarkupKind kind { MarkupKind::PlainText };
    std::string value;
    bool operator==(const MarkupContent&) const = default;
};

struct CompletionItem {
    std::string label;
    std::optional<uint32_t> kind;
    std::optional<std::string> detail;
    std::optional<MarkupContent> documentation;
    // By the protocol, an absent filter or insert text means that the label is used.
    std::optional<std::string> filter_text;
    std::optional<std::string> insert_text;
    // When present, this takes precedence over `insert_text`.
    std::optional<std::variant<TextEdit, InsertReplaceEdit>> text_edit;
    std::vector<TextEdit> additional_text_edits;
    bool operator==(const CompletionItem&) const = default;
};

struct CompletionList {
    // True means that further typing should ask the server again instead of only filtering these
    // items.
    bool is_incomplete { false };
    std::vector<CompletionItem> items;
};

// Either a bare list of items or a list with its completeness flag.
using CompletionResponse = std::variant<std::vector<CompletionItem>, CompletionList>;

struct InlineCompletionItem {
    std::string insert_text;
    std::optional<std::string> filter_text;
    std::optional<Range> range;
};

struct WorkspaceEdit {
    // Edits of this document only; other documents are not ours to change.
    std::vector<TextEdit> changes;
};

struct Command {
    std::string title;
    std::string command;
};

struct CodeAction {
    std::string title;
    std::optional<std::string> kind;
    // When an action has both, the protocol applies the edit first and then runs the command.
    std::optional<WorkspaceEdit> edit;
    std::optional<Command> command;
    bool is_preferred { false };
};

struct Hover {
    std::vector<MarkupContent> contents;
    std::optional<Range> range;
    bool operator==(const Hover&) const = default;
};

struct LocationLink {
    std::optional<Range> origin_selection_range;
    std::string target_uri;
    Range target_range;
    Range target_selection_range;
    bool operator==(const LocationLink&) const = default;
};

struct ShowDocumentParams {
    std::string uri;
    std::optional<bool> external;
    std::optional<bool> take_focus;
    std::optional<Range> selection;
};

// Components run from 0 to 1, and the default is opaque black.
struct Color {
    float red { 0 };
    float green { 0 };
    float blue { 0 };
    float alpha { 1 };
    bool operator==(const Color&) const = default;
};

struct ColorInformation {
    Range range;
    Color color;
};

// Token data refers to these lists by index, and to modifiers by bit position, so their order must
// stay as the server sent it.
struct SemanticTokensLegend {
    std::vector<std::string> token_types;
    std::vector<std::string> token_modifiers;
};

struct SemanticTokens {
    std::optional<std::string> result_id;
    // Five numbers per token: delta line, delta start, length, type index, modifier bits.
    std::vector<uint32_t> data;
};

} // namespace velloc::lsp

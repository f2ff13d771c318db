#pragma once

// The state entity behind one rich-text view: its source text, the document parsed from it, the
// measured list that shows the document's blocks, the style in force, the local selection
// (select all, double and triple click), stream fades and range highlights. Texts of at most
// 4096 bytes parse at once on the main thread; longer ones and appends go to a background
// parse job that folds up to 64 queued requests into one parse. Results come back through a
// channel and are applied only when they belong to the newest request. Main thread only; the
// background job talks to the state only through its two channels.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/context.h"
#include "ui/elements/element.h"
#include "ui/focus.h"
#include "velloc/auto_scroll.h"
#include "velloc/text/parsed_document.h"
#include "velloc/text/range_highlight.h"
#include "velloc/text/render/local_image_source.h"
#include "velloc/text/render/measured_list.h"
#include "velloc/text/selection_adapter.h"
#include "velloc/text/stream_fade.h"
#include "velloc/text/text_view_style.h"
#include "velloc/text/unbounded_channel.h"

namespace velloc {

enum class TextViewFormat : uint8_t { Markdown = 0, Html = 1 };

// The longest text a replacement parses at once on the main thread.
constexpr size_t main_thread_parse_limit = 4096;

struct UpdateOptions {
    std::string text;
    std::shared_ptr<const MarkdownExtensions> extensions;
    uint64_t generation { 0 };
    bool append { false };
    // 0: short replacement (already parsed on the main thread), 1: long replacement, 2: append.
    uint8_t kind { 0 };
};

struct ParsedContent {
    ParsedDocument document;
    NodeContext context;
};

struct ParsedUpdate {
    uint64_t generation { 0 };
    std::variant<ParsedContent, SharedString> result;
    bool replace { false };
    bool appended { false };
    bool synced { false };
    // An append parsed in the background carries only the blocks from the cut on: the last
    // `cut_blocks` go and these follow. The view then changes its own block list in
    // place instead of copying a long document's blocks on every append.
    bool tail_only { false };
    // How many of the view's last blocks the tail replaces.
    size_t cut_blocks { 0 };
};

struct LineSpan {
    float top { 0 };
    float bottom { 0 };
    float height { 0 };
};

// Parses a replacement, or an append from the start of the previous content's last block.
std::variant<ParsedContent, SharedString> parse_content(TextViewFormat format, ParsedContent previous,
                                                        const UpdateOptions& options);

// Where an append parses again from: the start of the last block, or of the table before it.
// A table ends at a line that is not yet a whole row ("|"), which then parses as a paragraph of
// its own; once the row is complete it belongs to the table again, so the table parses with it.
struct TailCut {
    size_t start { 0 };
    // The trailing blocks that the parse from `start` replaces.
    size_t blocks { 0 };
};
std::optional<TailCut> tail_cut(const std::vector<BlockNode>& blocks);

// An append parsed alone: the previous source from the cut (or nothing) with the appended text.
// `blocks` are the new trailing blocks; they replace the previous content's last `cut_blocks`.
struct ParsedTail {
    SharedString source;
    std::vector<BlockNode> blocks;
    size_t cut_blocks { 0 };
};
std::variant<ParsedTail, SharedString> parse_tail(TextViewFormat format, const SharedString& previous_source,
                                                  std::optional<TailCut> cut, const UpdateOptions& options);

// The five callbacks a view hands to its document, slot for slot.
struct TextViewCallbacks {
    std::function<ui::AnyElement(const CodeBlock&, ui::Window&, ui::App&)> code_block_actions;
    std::shared_ptr<const CodeHighlighter> code_highlighter;
    std::function<ui::AnyElement(const TableData&, ui::Window&, ui::App&)> table_actions;
    std::function<std::optional<ui::ImageSource>(std::string_view url)> image_source;
    std::function<void(std::string_view url)> on_link_click;
};

struct MultiClick {
    enum class Granularity : uint8_t { Word = 0, All = 1, Line = 2 };
    // The clicked line, in content coordinates.
    std::optional<ui::Bounds<ui::Pixels>> line;
    ui::Point<ui::Pixels> point;
    Granularity granularity { Granularity::Word };
};

class TextViewState {
public:
    TextViewState(TextViewFormat format, std::string_view text, ui::Context<TextViewState>& cx);
    ~TextViewState();
    TextViewState(const TextViewState&) = delete;
    TextViewState& operator=(const TextViewState&) = delete;

    void increment_update(std::string text, bool append, ui::Context<TextViewState>& cx);
    void set_text(std::string_view text, ui::Context<TextViewState>& cx);
    // A streamed piece: only the document's last block and the new text are parsed again.
    void append_text(std::string_view piece, ui::Context<TextViewState>& cx);
    void set_element_text(const SharedString& text, ui::Context<TextViewState>& cx);
    void set_markdown_extensions(std::shared_ptr<const MarkdownExtensions> extensions,
                                 ui::Context<TextViewState>& cx);
    void splice_appended_blocks(const std::vector<BlockNode>& blocks);
    void select_all(ui::Context<TextViewState>& cx);
    void on_action_select_all(ui::Context<TextViewState>& cx);
    std::string selected_text_in(std::optional<std::pair<size_t, size_t>> block_range) const;
    std::optional<size_t> block_ix_at(ui::Pixels y) const;
    void set_multi_click_selection(MultiClick::Granularity granularity, std::string text,
                                   ui::Point<ui::Pixels> position, ui::App& app);
    void set_multi_click_line(ui::Bounds<ui::Pixels> line, ui::App& app);
    void reset_selection_and_adapter(ui::App& app);
    // What the window selection's clear does to the view: every local selection ends.
    void clear_window_selection();
    // A new window selection gesture: the inline states follow it again.
    void note_window_selection_changed() { m_selection_frozen = false; }
    // Scrolls the list by `amount` every tick while a drag stands at its edge; none stops.
    void set_auto_scroll(std::optional<float> amount, ui::Context<TextViewState>& cx);
    const TextViewSelectionAdapter& selection_adapter() const { return m_selection_adapter; }
    void reconcile_range_highlights(const ParsedDocument& new_document, uint64_t generation, bool append);
    void set_style(std::shared_ptr<const TextViewStyle> style);

    ui::AnyElement render(ui::Window& window, ui::Context<TextViewState>& cx);

    const ParsedContent& content() const { return m_content; }
    const std::string& text() const { return m_text; }
    const std::optional<SharedString>& error() const { return m_error; }
    const std::shared_ptr<const TextViewStyle>& style() const { return m_style; }
    const MeasuredListState& list_state() const { return m_list_state; }
    const ui::FocusHandle& focus_handle() const { return m_focus_handle; }
    StreamFadeTracker& stream_fade() { return m_stream_fade; }
    const std::shared_ptr<std::mutex>& line_spans_lock() const { return m_line_spans_lock; }
    std::vector<LineSpan>& line_spans() { return *m_line_spans; }
    ui::Bounds<ui::Pixels> bounds() const { return m_bounds; }
    uint64_t update_counter() const { return m_update_counter; }
    uint64_t content_version() const { return m_content_version; }
    bool all_selected() const { return m_all_selected; }
    const std::optional<MultiClick>& multi_click() const { return m_multi_click; }
    const std::optional<std::string>& multi_click_text() const { return m_multi_click_text; }
    bool selection_frozen() const { return m_selection_frozen; }
    std::optional<PendingReveal>& pending_reveal() { return m_pending_reveal; }
    void set_range_highlights(std::shared_ptr<const RangeHighlightFrame> frame) {
        m_range_highlights = std::move(frame);
    }
    void set_pending_reveal(std::optional<PendingReveal> reveal) { m_pending_reveal = std::move(reveal); }
    const std::shared_ptr<const RangeHighlightFrame>& range_highlights() const { return m_range_highlights; }
    // Local image files for a view whose host resolves no images itself; kept with the view.
    const ImageSourceResolver& image_resolver() const { return m_image_resolver; }

    // Options the element pushes each frame.
    TextViewCallbacks callbacks;
    bool selectable { false };
    bool copy_markdown_source { false };
    bool scrollable { false };
    bool line_limit_exceeded { false };
    bool holds_window_selection { false };
    std::optional<size_t> line_limit;

private:
    struct ParseWorker;
    void apply(ParsedUpdate update, ui::Context<TextViewState>& cx);
    void apply_tail(ParsedUpdate& update, ui::Context<TextViewState>& cx);
    void send(UpdateOptions options, ui::App& app);
    void replace_content(ParsedContent content);
    // Stores where the view landed; true when the window selection must end.
    bool report_prepaint(ui::Bounds<ui::Pixels> bounds, ui::App& app);

    ui::FocusHandle m_focus_handle;
    TextViewSelectionAdapter m_selection_adapter;
    AutoScroll m_auto_scroll;
    ImageSourceResolver m_image_resolver { local_image_source() };
    MeasuredListState m_list_state;
    std::shared_ptr<std::mutex> m_line_spans_lock { std::make_shared<std::mutex>() };
    std::shared_ptr<std::vector<LineSpan>> m_line_spans { std::make_shared<std::vector<LineSpan>>() };
    std::shared_ptr<const TextViewStyle> m_style;
    std::shared_ptr<const MarkdownExtensions> m_extensions;
    std::optional<std::string> m_multi_click_text;
    ParsedContent m_content;
    StreamFadeTracker m_stream_fade;
    ui::Task<void> m_fade_tick_task;
    bool m_fade_tick_running { false };
    std::string m_text;
    std::optional<SharedString> m_element_text;
    std::shared_ptr<const RangeHighlightFrame> m_range_highlights;
    std::optional<PendingReveal> m_pending_reveal;
    std::optional<std::pair<ui::TextStyle, ui::Pixels>> m_layout_text_style;
    std::optional<SharedString> m_error;
    std::shared_ptr<ParseWorker> m_worker;
    std::optional<MultiClick> m_multi_click;
    ui::Bounds<ui::Pixels> m_bounds {};
    std::optional<uint64_t> m_seen_content_version;
    uint64_t m_update_counter { 0 };
    uint64_t m_applied_generation { 0 };
    uint64_t m_replace_generation { 0 };
    uint64_t m_content_version { 0 };
    bool m_all_selected { false };
    bool m_selection_frozen { false };
    TextViewFormat m_format { TextViewFormat::Markdown };
    bool m_relayout_pending { false };
    bool m_blocks_owned { false };
};

namespace text_view {
// Binds "cmd-c" and "cmd-a" in the "TextView" key context.
void init(ui::App& app);
} // namespace text_view

// The innermost text view whose subtree is being prepainted or painted: what the inline
// content inside it joins for selection and clicks. None outside a text view.
std::optional<ui::Entity<TextViewState>> current_text_view(ui::App& app);

} // namespace velloc

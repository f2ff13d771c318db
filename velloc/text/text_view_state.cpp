/*
 * Holds the text of a rich-text view, keeps it parsed into blocks and renders them. Replacements
 * up to a size limit are parsed at once on the main thread; larger ones and appends go to a
 * ParseWorker, whose results return through apply. A generation number orders the requests, so
 * results older than the latest replacement are dropped. A new document must also carry over range
 * highlights, a pending reveal, stream fades and the list's measured items, in steps that compare
 * it with the old one. render hands the blocks a fresh context and measures where they landed.
 */
#include "velloc/text/text_view_state.h"

#include <algorithm>

#include "base/utf8.h"
#include "ui/app.h"
#include "ui/elements/canvas.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "ui/window.h"
#include "velloc/global_state.h"
#include "velloc/text/format/html.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text_selection/text_selection.h"

namespace velloc {

namespace {

// Requests folded into one background parse before the job lets other work run.
constexpr size_t parse_batch = 64;
constexpr auto fade_tick = std::chrono::milliseconds(33);
constexpr auto reveal_timeout = std::chrono::seconds(1);
constexpr uint32_t reveal_attempts = 7;

ParsedContent default_content() {
    ParsedContent content;
    content.document.source = SharedString();
    content.context.style = std::make_shared<const TextViewStyle>();
    return content;
}

// The text without a character that a streamed piece cut in two at its end: those bytes wait in
// the source for the piece that completes them instead of parsing as a replacement character.
size_t whole_characters(std::string_view text) {
    size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 && base::utf8::is_continuation(text[lead - 1])) {
        --lead;
    }
    if (lead == 0 || text.size() - lead >= 4) {
        return text.size();
    }
    --lead;
    auto byte = static_cast<unsigned char>(text[lead]);
    size_t wanted = byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
    return byte >= 0xC2 && byte < 0xF5 && lead + wanted > text.size() ? lead : text.size();
}

// The parser sees only whole characters, but the bytes held back are put onto the document's
// source again, since the next append reads them from there.
base::Result<ParsedDocument> parse_whole_characters(TextViewFormat format, std::string_view text,
                                                    NodeContext& context) {
    size_t whole = whole_characters(text);
    std::string_view parsed_text = text.substr(0, whole);
    base::Result<ParsedDocument> parsed =
        format == TextViewFormat::Html ? html::parse(parsed_text) : markdown::parse(parsed_text, context);
    if (parsed && whole < text.size()) {
        std::string source(parsed->source.view());
        source.append(text.substr(whole));
        parsed->source = SharedString(std::move(source));
    }
    return parsed;
}

} // namespace

// Chooses where an append starts parsing again. New text can extend the last block, so its start
// is the cut; a table just before it is taken along, because what follows a table may turn out to
// belong to it. With a table at 10 and a paragraph at 40 the cut is at 10 with 2 blocks; with no
// table before it, at 40 with 1. Without blocks, or without a span on the last one, there is no
// cut.
std::optional<TailCut> tail_cut(const std::vector<BlockNode>& blocks) {
    if (blocks.empty()) {
        return std::nullopt;
    }
    auto last = blocks.back().span();
    if (!last) {
        return std::nullopt;
    }
    if (blocks.size() >= 2 && blocks[blocks.size() - 2].get<Table>()) {
        if (auto table = blocks[blocks.size() - 2].span(); table && table->start <= last->start) {
            return TailCut { table->start, 2 };
        }
    }
    return TailCut { last->start, 1 };
}

// Parses only the end of the document. With 100 bytes of old source and a cut at 60, the chunk is
// the last 40 bytes plus the new piece, and cut_blocks tells the caller how many old blocks the
// result stands for. The source returned is the whole text, not just the chunk. A parse error
// comes back as its message.
std::variant<ParsedTail, SharedString> parse_tail(TextViewFormat format, const SharedString& previous_source,
                                                  std::optional<TailCut> cut, const UpdateOptions& options) {
    NodeContext fresh;
    fresh.extensions = options.extensions ? options.extensions : std::make_shared<const MarkdownExtensions>();
    std::string_view old_source = previous_source.view();
    std::string chunk;
    size_t cut_blocks = 0;
    if (cut && cut->start <= old_source.size()) {
        chunk.reserve(old_source.size() - cut->start + options.text.size());
        chunk.append(old_source.substr(cut->start));
        fresh.offset = cut->start;
        cut_blocks = cut->blocks;
    } else {
        // Nothing to cut: only a character the last piece left unfinished is parsed again.
        size_t whole = whole_characters(old_source);
        chunk.append(old_source.substr(whole));
        fresh.offset = whole;
    }
    chunk.append(options.text);
    base::Result<ParsedDocument> parsed = parse_whole_characters(format, chunk, fresh);
    if (!parsed) {
        return SharedString(parsed.error().message());
    }
    std::string source;
    source.reserve(old_source.size() + options.text.size());
    source.append(old_source);
    source.append(options.text);
    ParsedTail tail { SharedString(std::move(source)), {}, cut_blocks };
    if (parsed->blocks.use_count() == 1) {
        auto& owned = const_cast<std::vector<BlockNode>&>(*parsed->blocks);
        tail.blocks = std::move(owned);
    } else {
        tail.blocks = *parsed->blocks;
    }
    return tail;
}

// Takes previous by value and returns it with a new document, so its context carries over. A
// replacement parses the text alone; an append removes the cut blocks from the end and adds the
// tail's.
std::variant<ParsedContent, SharedString> parse_content(TextViewFormat format, ParsedContent previous,
                                                        const UpdateOptions& options) {
    if (!options.append) {
        NodeContext fresh;
        fresh.extensions =
            options.extensions ? options.extensions : std::make_shared<const MarkdownExtensions>();
        base::Result<ParsedDocument> parsed = parse_whole_characters(format, options.text, fresh);
        if (!parsed) {
            return SharedString(parsed.error().message());
        }
        previous.document = std::move(*parsed);
        return previous;
    }
    const auto& old_blocks = *previous.document.blocks;
    auto result = parse_tail(format, previous.document.source, tail_cut(old_blocks), options);
    if (auto* message = std::get_if<SharedString>(&result)) {
        return *message;
    }
    ParsedTail& tail = std::get<ParsedTail>(result);
    auto blocks = previous.document.blocks.use_count() == 1
                      ? std::const_pointer_cast<std::vector<BlockNode>>(std::move(previous.document.blocks))
                      : std::make_shared<std::vector<BlockNode>>(old_blocks);
    for (size_t i = 0; i < tail.cut_blocks && !blocks->empty(); ++i) {
        blocks->pop_back();
    }
    std::move(tail.blocks.begin(), tail.blocks.end(), std::back_inserter(*blocks));
    previous.document.source = std::move(tail.source);
    previous.document.blocks = std::move(blocks);
    return previous;
}

// The background side: the last content it parsed, and the two channels. Only one job runs at
// a time (`scheduled`), so `base` is never shared between threads at once.
struct TextViewState::ParseWorker {
    TextViewFormat format;
    ui::App* app;
    ui::WeakEntity<TextViewState> view;
    UnboundedChannel<UpdateOptions> updates;
    UnboundedChannel<ParsedUpdate> results;
    std::mutex mutex;
    bool scheduled { false };
    bool closed { false };
    // What the next append needs of the last parsed content: its source and where its last
    // block starts. The blocks themselves stay with the view.
    SharedString base_source;
    std::optional<TailCut> base_cut;

    // Starts a job unless one is already scheduled or the view is gone. The job holds the worker
    // by shared_ptr, which keeps it alive after the view. A request has to be queued before the
    // call; a job that finds none just ends.
    static void schedule(const std::shared_ptr<ParseWorker>& worker) {
        {
            std::lock_guard lock(worker->mutex);
            if (worker->scheduled || worker->closed) {
                return;
            }
            worker->scheduled = true;
        }
        worker->app->background_spawn([worker] { run(worker); }).detach();
    }

    // Folds waiting requests into one, parses it and posts the result. A send from the view can
    // start the next batch before this result is applied, which is why base_source and base_cut
    // are kept here and not read from the view.
    static void run(const std::shared_ptr<ParseWorker>& worker) {
        std::optional<UpdateOptions> first;
        {
            // Checked under the lock that `schedule` takes after a send, so no request is left
            // waiting without a job.
            std::lock_guard lock(worker->mutex);
            first = worker->updates.try_recv();
            if (!first) {
                worker->scheduled = false;
                return;
            }
        }
        UpdateOptions accumulator = std::move(*first);
        size_t taken = 1;
        while (taken < parse_batch) {
            auto next = worker->updates.try_recv();
            if (!next) {
                break;
            }
            ++taken;
            // An append joins what is already collected; a replacement throws it away. The batch
            // ends up with the newest generation either way, so replacement 6 followed by append 7
            // becomes one replacement of generation 7.
            if (next->append) {
                accumulator.text += next->text;
                accumulator.generation = next->generation;
                // Kind 0 is a replacement the main thread has already parsed, 1 one it left to the
                // worker, 2 an append. Text added to kind 0 makes it 2, because the main thread
                // hasn't parsed the sum; kind 1 stays, as its result is awaited anyway.
                if (accumulator.kind != 1) {
                    accumulator.kind = 2;
                }
            } else {
                accumulator = std::move(*next);
            }
        }
        // A batch still of kind 0 is marked synced: it is parsed only to bring base_source and
        // base_cut up to date, and apply ignores it.
        ParsedUpdate update { accumulator.generation, SharedString(), !accumulator.append,
                              accumulator.kind == 2, accumulator.kind == 0 };
        if (accumulator.append) {
            auto tail = parse_tail(worker->format, worker->base_source, worker->base_cut, accumulator);
            if (auto* parsed = std::get_if<ParsedTail>(&tail)) {
                worker->base_source = parsed->source;
                if (!parsed->blocks.empty()) {
                    // The blocks before the tail never need it: a table before the cut start
                    // would have been cut with it.
                    worker->base_cut = tail_cut(parsed->blocks);
                } else if (parsed->cut_blocks == 0) {
                    // Nothing new and nothing cut: the last blocks are where they were.
                } else {
                    worker->base_cut.reset();
                }
                ParsedContent content;
                content.document.source = parsed->source;
                content.document.blocks =
                    std::make_shared<const std::vector<BlockNode>>(std::move(parsed->blocks));
                update.result = std::move(content);
                update.tail_only = true;
                update.cut_blocks = parsed->cut_blocks;
            } else {
                update.result = std::get<SharedString>(tail);
            }
        } else {
            auto result = parse_content(worker->format, default_content(), accumulator);
            if (auto* content = std::get_if<ParsedContent>(&result)) {
                worker->base_source = content->document.source;
                worker->base_cut = tail_cut(*content->document.blocks);
            }
            update.result = std::move(result);
        }
        // The lock is held through the post, so the destructor either closes the worker before the
        // send or waits until the result is queued.
        std::lock_guard lock(worker->mutex);
        if (worker->closed || !worker->results.send(std::move(update))) {
            return;
        }
        worker->scheduled = false;
        // The main thread applies the result and starts the next batch when more are queued.
        worker->app->post([worker](ui::App& app) {
            while (auto update = worker->results.try_recv()) {
                auto view = worker->view.upgrade();
                if (!view) {
                    continue;
                }
                view->update(app, [&](TextViewState& state, ui::Context<TextViewState>& cx) {
                    state.apply(std::move(*update), cx);
                });
            }
            schedule(worker);
        });
    }
};

// The worker has to be complete before increment_update, which sends the first text to it. Text
// within the limit is parsed right here, so the first render already has its content.
TextViewState::TextViewState(TextViewFormat format, std::string_view text, ui::Context<TextViewState>& cx)
    : m_focus_handle(cx.app().new_focus_handle()), m_selection_adapter(cx.weak_entity(), cx.app()),
      m_style(std::make_shared<const TextViewStyle>()),
      m_extensions(std::make_shared<const MarkdownExtensions>()), m_content(default_content()), m_text(text),
      m_format(format) {
    m_worker = std::make_shared<ParseWorker>();
    m_worker->format = format;
    m_worker->app = &cx.app();
    m_worker->view = cx.weak_entity();
    m_list_state.set_owner_invalidates(true);
    increment_update(std::string(text), false, cx);
}

// A running job may outlive the view, since it shares the worker; closing the channels under its
// mutex makes it stop before it posts.
TextViewState::~TextViewState() {
    std::lock_guard lock(m_worker->mutex);
    m_worker->closed = true;
    m_worker->updates.close();
    m_worker->results.close();
}

void TextViewState::send(UpdateOptions options, ui::App&) {
    if (m_worker->updates.send(std::move(options))) {
        ParseWorker::schedule(m_worker);
    }
}

void TextViewState::replace_content(ParsedContent content) {
    m_content = std::move(content);
    m_blocks_owned = false;
    m_error.reset();
}

// Changes from set_text, append_text and new extensions meet here, and each takes a new
// generation. For an append, text is the new piece alone; for a replacement it is the whole text,
// and its generation makes older results stale.
void TextViewState::increment_update(std::string text, bool append, ui::Context<TextViewState>& cx) {
    uint64_t generation = ++m_update_counter;
    uint8_t kind = 2;
    bool parse_now = false;
    if (!append) {
        m_replace_generation = generation;
        ++m_content_version;
        kind = text.size() > main_thread_parse_limit ? 1 : 0;
        parse_now = kind == 0;
    }
    UpdateOptions options { std::move(text), m_extensions, generation, append, kind };
    if (parse_now) {
        auto result = parse_content(m_format, default_content(), options);
        if (auto* message = std::get_if<SharedString>(&result)) {
            m_stream_fade.clear_pending();
            m_error = *message;
        } else {
            auto& content = std::get<ParsedContent>(result);
            // Highlights and fades compare the old document with the new one, so both run before
            // replace_content overwrites the old.
            reconcile_range_highlights(content.document, m_update_counter, false);
            m_stream_fade.record(m_content.document, content.document, cx.app().now());
            replace_content(std::move(content));
            m_list_state.invalidate_all();
            if (!holds_window_selection) {
                reset_selection_and_adapter(cx.app());
            }
        }
        // Sent even though it is already parsed: the worker needs this text as the base for later
        // appends.
        send(std::move(options), cx.app());
        cx.notify();
        return;
    }
    send(std::move(options), cx.app());
}

// The main-thread end of the worker's path. With replacement 6 requested, a result of generation 5
// is dropped and one of 7 applied. On an error the old document is kept, but render shows the
// message until the error is cleared.
void TextViewState::apply(ParsedUpdate update, ui::Context<TextViewState>& cx) {
    // Results come in request order. One that a later replacement made stale is dropped; the
    // others are applied even when newer requests wait, because an append's result carries only
    // the blocks it changed and the next one builds on it.
    if (update.synced || update.generation < m_replace_generation) {
        return;
    }
    if (auto* message = std::get_if<SharedString>(&update.result)) {
        m_stream_fade.clear_pending();
        m_error = *message;
    } else if (update.tail_only) {
        apply_tail(update, cx);
    } else {
        auto& content = std::get<ParsedContent>(update.result);
        bool splice = update.appended && !update.replace;
        if (splice && m_replace_generation <= m_applied_generation) {
            splice_appended_blocks(*content.document.blocks);
        }
        reconcile_range_highlights(content.document, update.generation, splice);
        m_stream_fade.record(m_content.document, content.document, cx.app().now());
        // The view keeps its own node context; the parse brought only the document.
        m_content.document = std::move(content.document);
        m_blocks_owned = false;
        m_error.reset();
        m_relayout_pending = update.appended;
        if (update.replace) {
            m_list_state.invalidate_all();
        }
    }
    if (!update.appended && !holds_window_selection) {
        reset_selection_and_adapter(cx.app());
    }
    cx.notify();
}

// Replaces the last cut blocks with the tail's. With 10 blocks, 1 cut and 3 new ones, 12 result:
// item 9 is invalidated and 2 items are inserted at 10. With 2 cut and 1 new, 9 result: items 8
// and 9 are invalidated, then item 9 is removed.
void TextViewState::apply_tail(ParsedUpdate& update, ui::Context<TextViewState>& cx) {
    auto& tail = std::get<ParsedContent>(update.result).document;
    ParsedDocument& document = m_content.document;
    const auto& current = *document.blocks;
    size_t n = current.size();
    size_t cut = std::min(update.cut_blocks, n);
    // What the fades and highlights compare against: the old source and the blocks that go.
    size_t compared = std::min(std::max(cut, size_t(1)), n);
    ParsedDocument old_tail { document.source, std::make_shared<const std::vector<BlockNode>>(
                                                   current.end() - std::ptrdiff_t(compared), current.end()) };
    // Must be read before reconcile_range_highlights, which overwrites m_applied_generation. It
    // holds when the latest replacement is already in the document, so that this tail only extends
    // it.
    bool shortcut = m_replace_generation <= m_applied_generation;
    std::shared_ptr<std::vector<BlockNode>> blocks;
    // Only a list this view made itself is changed in place (and only while nothing else holds
    // it); a parser's list is copied once.
    bool in_place = m_blocks_owned && document.blocks.use_count() == 1;
    // Moving the pointer leaves document.blocks empty until a document is put back below; current
    // still refers to the list, which blocks now owns.
    if (in_place) {
        blocks = std::const_pointer_cast<std::vector<BlockNode>>(std::move(document.blocks));
    } else {
        blocks = std::make_shared<std::vector<BlockNode>>(current);
    }
    std::optional<ParsedDocument> old_whole;
    if ((m_range_highlights || m_pending_reveal) && !shortcut) {
        old_whole =
            ParsedDocument { old_tail.source, std::make_shared<const std::vector<BlockNode>>(*blocks) };
    }
    blocks->resize(blocks->size() - cut);
    auto& fresh = const_cast<std::vector<BlockNode>&>(*tail.blocks);
    std::move(fresh.begin(), fresh.end(), std::back_inserter(*blocks));
    ParsedDocument next { tail.source, std::move(blocks) };
    m_blocks_owned = true;
    size_t m = next.blocks->size();

    // If the list holds another number of items, its indices don't match these blocks, and it is
    // left untouched.
    if (shortcut && m_list_state.item_count() == n) {
        size_t first_changed = n - cut;
        for (size_t i = first_changed; i < n; ++i) {
            m_list_state.invalidate(i);
        }
        if (m > n) {
            m_list_state.splice(n, m - n);
        } else if (m < n) {
            m_list_state.remove(m, n - m);
        }
    }
    {
        // The remap compares with the whole old document only when it cannot take the shortcut.
        const ParsedDocument& before = old_whole ? *old_whole : old_tail;
        // reconcile_range_highlights takes the old document from m_content, whose block list may
        // have been moved out above, so the old one is put back for the comparison.
        m_content.document = before;
        reconcile_range_highlights(next, update.generation, true);
        m_stream_fade.record(before, next, cx.app().now());
    }
    m_content.document = std::move(next);
    m_error.reset();
    // Growth from appended text excuses one size change in report_prepaint, so it doesn't end the
    // window selection.
    m_relayout_pending = true;
}

void TextViewState::set_text(std::string_view text, ui::Context<TextViewState>& cx) {
    if (text == m_text) {
        return;
    }
    if (m_stream_fade.motion().duration.count() != 0) {
        m_stream_fade.note_change(m_text, text);
    }
    m_text = std::string(text);
    m_error.reset();
    increment_update(m_text, false, cx);
}

void TextViewState::append_text(std::string_view piece, ui::Context<TextViewState>& cx) {
    if (piece.empty()) {
        return;
    }
    if (m_stream_fade.motion().duration.count() != 0) {
        m_stream_fade.note_append(m_text.size());
    }
    m_text.append(piece);
    increment_update(std::string(piece), true, cx);
}

// Compares buffer and length, not characters, so passing the same string every frame costs little.
// It also keeps text that append_text added since, because set_text isn't called. Another buffer
// goes on to set_text, which compares the contents.
void TextViewState::set_element_text(const SharedString& text, ui::Context<TextViewState>& cx) {
    if (m_element_text && m_element_text->view().data() == text.view().data() &&
        m_element_text->size() == text.size()) {
        return;
    }
    m_element_text = text;
    set_text(text.view(), cx);
}

// Equal revisions return early. New extensions are kept for render in either format, but only
// Markdown text is parsed again, and only when the parser's configuration differs; that comparison
// must come before the move.
void TextViewState::set_markdown_extensions(std::shared_ptr<const MarkdownExtensions> extensions,
                                            ui::Context<TextViewState>& cx) {
    if (!extensions || extensions->revision == m_extensions->revision) {
        return;
    }
    bool same_parser = m_extensions->has_same_parser_configuration(*extensions);
    m_extensions = std::move(extensions);
    if (m_format == TextViewFormat::Markdown && !same_parser) {
        increment_update(m_text, false, cx);
    }
}

void TextViewState::splice_appended_blocks(const std::vector<BlockNode>& blocks) {
    const auto& old_blocks = *m_content.document.blocks;
    size_t n = old_blocks.size();
    size_t m = blocks.size();
    if (n == 0 || m <= n || m_list_state.item_count() != n) {
        return;
    }
    size_t first_changed = n - 1;
    for (size_t i = 0; i < std::min(n, m) && i < n - 1; ++i) {
        auto a = old_blocks[i].span();
        auto b = blocks[i].span();
        if (!a || !b || a->start != b->start || a->end != b->end) {
            first_changed = i;
            break;
        }
    }
    for (size_t i = first_changed; i < n; ++i) {
        m_list_state.invalidate(i);
    }
    m_list_state.splice(n, m - n);
}

// Select-all is a flag, not a mark on the blocks: selected_text_in answers it from the whole
// document. A multi-click selection and running auto-scroll end with it.
void TextViewState::select_all(ui::Context<TextViewState>& cx) {
    m_multi_click.reset();
    m_multi_click_text.reset();
    m_all_selected = true;
    holds_window_selection = false;
    m_auto_scroll.stop();
    m_selection_adapter.selectable().set_local_selection(true, cx.app());
    cx.notify();
}

void TextViewState::on_action_select_all(ui::Context<TextViewState>& cx) {
    if (!selectable) {
        cx.propagate();
        return;
    }
    select_all(cx);
}

void TextViewState::clear_window_selection() {
    m_selection_frozen = false;
    m_multi_click.reset();
    m_multi_click_text.reset();
    m_all_selected = false;
    holds_window_selection = false;
    m_auto_scroll.stop();
    for (const BlockNode& block : *m_content.document.blocks) {
        block.clear_selection();
    }
}

void TextViewState::reset_selection_and_adapter(ui::App& app) {
    clear_window_selection();
    m_selection_adapter.blocks()->clear();
    m_selection_adapter.selectable().set_local_selection(false, app);
}

// Each call of the callback scrolls by delta, kept between -max and 0. At -100 with a delta of 30
// and a maximum of 120, -130 is clamped to -120. At an end the offset stays and nothing is
// redrawn, yet the callback still returns true; false comes only when the view isn't scrollable.
void TextViewState::set_auto_scroll(std::optional<float> amount, ui::Context<TextViewState>& cx) {
    m_auto_scroll.set(amount, cx, [](TextViewState& state, float delta, ui::Context<TextViewState>& cx) {
        if (!state.scrollable) {
            return false;
        }
        // Offsets are negative as the content moves up; a positive amount moves towards the end.
        auto handle = state.m_list_state.scroll_handle();
        float max = handle.max_offset().height.value;
        float before = state.m_list_state.scroll_offset().value;
        float next = std::clamp(before - delta, -max, 0.0f);
        if (next != before) {
            state.m_list_state.set_scroll_offset(ui::px(next));
            cx.notify();
        }
        return true;
    });
}

// Stores the click in content coordinates, so it stays on its text as the view scrolls. The scroll
// offset is negative: a click at y 150 in a view whose top is at 50, scrolled by -200, becomes 150
// - 50 + 200 = 300. m_bounds comes from the last prepaint.
void TextViewState::set_multi_click_selection(MultiClick::Granularity granularity, std::string text,
                                              ui::Point<ui::Pixels> position, ui::App& app) {
    m_selection_frozen = false;
    m_auto_scroll.stop();
    m_selection_adapter.selectable().set_local_selection(true, app);
    ui::Point<ui::Pixels> scroll {};
    if (scrollable) {
        scroll = m_list_state.scroll_handle().offset();
    }
    // Only this click's text stays selected.
    for (const BlockNode& block : *m_content.document.blocks) {
        block.clear_selection();
    }
    m_multi_click =
        MultiClick { std::nullopt,
                     { position.x - m_bounds.origin.x - scroll.x, position.y - m_bounds.origin.y - scroll.y },
                     granularity };
    m_multi_click_text = std::move(text);
    m_all_selected = false;
    holds_window_selection = false;
}

// Uses the line's centre as the click position. The empty text passed along is removed again,
// since selected_text_in would return it; without it, the text comes from the blocks' own
// selection. The line is stored last, because the call above makes a new m_multi_click.
void TextViewState::set_multi_click_line(ui::Bounds<ui::Pixels> line, ui::App& app) {
    ui::Point<ui::Pixels> centre { line.origin.x + line.size.width * 0.5f,
                                   line.origin.y + line.size.height * 0.5f };
    set_multi_click_selection(MultiClick::Granularity::Line, {}, centre, app);
    m_multi_click_text.reset();
    ui::Point<ui::Pixels> scroll {};
    if (scrollable) {
        scroll = m_list_state.scroll_handle().offset();
    }
    m_multi_click->line = ui::Bounds<ui::Pixels> { { line.origin.x - m_bounds.origin.x - scroll.x,
                                                     line.origin.y - m_bounds.origin.y - scroll.y },
                                                   line.size };
}

// The order decides: select-all first, then the Markdown source if asked for, then a multi-click's
// stored text, then what the blocks have selected. copy_markdown_source has no effect on HTML.
// block_range limits only the selection taken from blocks, not select-all or multi-click text.
std::string TextViewState::selected_text_in(std::optional<std::pair<size_t, size_t>> block_range) const {
    const ParsedDocument& document = m_content.document;
    if (m_format == TextViewFormat::Markdown) {
        if (m_all_selected) {
            return copy_markdown_source ? std::string(document.source.view()) : document.text();
        }
        if (copy_markdown_source) {
            return document.selected_text(true, block_range);
        }
    } else if (m_all_selected) {
        return document.text();
    }
    if (m_multi_click_text) {
        return *m_multi_click_text;
    }
    return document.selected_text(false, block_range);
}

// Adds up item heights until one ends below y. Heights of 40, 60 and 50 put y 70 in item 1, y 40
// also in item 1, and y 200 in the last, item 2. A height still unknown on the way gives none, as
// the sum can't go on.
std::optional<size_t> TextViewState::block_ix_at(ui::Pixels y) const {
    if (!scrollable) {
        return std::nullopt;
    }
    size_t count = m_list_state.item_count();
    if (count == 0) {
        return std::nullopt;
    }
    // `y` is in content coordinates (the window selection's participant-local points): the
    // scroll offset is already taken out, so it is compared with the items' content bottoms.
    float bottom = 0;
    for (size_t i = 0; i < count; ++i) {
        auto height = m_list_state.height(i);
        if (!height) {
            return std::nullopt;
        }
        bottom += *height;
        if (bottom > y.value) {
            return i;
        }
    }
    return count - 1;
}

// Records the generation even with nothing to remap, because later appends judge by it whether
// they may take the shortcut. The old document is read from m_content, so it must still be in
// place. The shortcut holds for an append onto content that includes the latest replacement.
void TextViewState::reconcile_range_highlights(const ParsedDocument& new_document, uint64_t generation,
                                               bool append) {
    uint64_t previous = std::exchange(m_applied_generation, generation);
    bool shortcut = append && previous >= m_replace_generation;
    if (!m_range_highlights && !m_pending_reveal) {
        return;
    }
    LeafRemap remap(m_content.document, new_document, shortcut);
    if (m_range_highlights) {
        m_range_highlights = range_highlight::remap(*m_range_highlights, remap);
    }
    if (m_pending_reveal) {
        m_pending_reveal = m_pending_reveal->remap(remap);
    }
}

void TextViewState::set_style(std::shared_ptr<const TextViewStyle> style) {
    m_style = std::move(style);
    ++m_content_version;
}

// Returns whether the window selection should be cleared. That is so when the view changes size
// while an end of the selection lies in it, unless a relayout was announced, or when its content
// was replaced while a selection exists. A view that holds the window selection doesn't ask for
// it.
bool TextViewState::report_prepaint(ui::Bounds<ui::Pixels> bounds, ui::App& app) {
    bool same_size = m_bounds.size == bounds.size;
    const auto& snapshot = m_selection_adapter.snapshot(app);
    bool involved =
        snapshot && (snapshot->anchor_participant == m_selection_adapter.selectable().state().entity_id() ||
                     snapshot->head_participant == m_selection_adapter.selectable().state().entity_id());
    bool replaced = false;
    // The first report only notes the version. A change made while the window selection is held
    // isn't noted, so it counts as a replacement once the hold ends.
    if (!m_seen_content_version || *m_seen_content_version == m_content_version) {
        m_seen_content_version = m_content_version;
    } else if (!holds_window_selection) {
        m_seen_content_version = m_content_version;
        replaced = true;
    }
    bool relayout_pending = std::exchange(m_relayout_pending, false);
    m_bounds = bounds;
    // The selection's ends no longer mean the same text: the window selection ends.
    return !holds_window_selection &&
           ((!same_size && involved && !relayout_pending) || (snapshot.has_value() && replaced));
}

ui::AnyElement TextViewState::render(ui::Window& window, ui::Context<TextViewState>& cx) {
    ui::App& app = cx.app();
    // 2. Fades, redrawn about thirty times a second while they run.
    auto fades = m_stream_fade.frame(app.now(), app.reduce_motion());
    // The flag allows one timer at a time. Its notify leads to another render, which starts the
    // next timer while fades remain, so the ticks end by themselves.
    if (fades && !m_fade_tick_running) {
        m_fade_tick_running = true;
        m_fade_tick_task =
            cx.spawn_after(fade_tick, [](TextViewState& state, ui::Context<TextViewState>& cx) {
                state.m_fade_tick_running = false;
                cx.notify();
            });
    }

    // 3. A pending reveal: scroll its block into view until its text reports where it landed.
    std::optional<RevealRequest> reveal_request;
    std::optional<size_t> scroll_to;
    if (line_limit) {
        m_pending_reveal.reset();
    } else if (m_pending_reveal) {
        if (app.now() - m_pending_reveal->started > reveal_timeout ||
            m_pending_reveal->attempts > reveal_attempts) {
            m_pending_reveal.reset();
        } else {
            const auto& blocks = *m_content.document.blocks;
            std::optional<size_t> target;
            if (m_pending_reveal->kind == RevealKind::Block) {
                if (m_pending_reveal->position < blocks.size()) {
                    target = m_pending_reveal->position;
                }
            } else {
                // Takes the last block that starts at or before the position: starts of 0, 50 and
                // 120 with a key of 70 give the second block. Blocks without a span are passed
                // over.
                for (size_t i = 0; i < blocks.size(); ++i) {
                    auto span = blocks[i].span();
                    if (span && span->start <= m_pending_reveal->key.start) {
                        target = i;
                    }
                }
            }
            if (scrollable && target) {
                bool laid_out =
                    m_pending_reveal->kind == RevealKind::LeafPosition && m_pending_reveal->was_laid_out();
                if (!laid_out) {
                    scroll_to = target;
                }
            }
            reveal_request = m_pending_reveal->request();
            // A block reveal without a scroll target has nothing left to wait for. Others need
            // further frames even if nothing else changes.
            if (m_pending_reveal->kind == RevealKind::Block && !scroll_to) {
                m_pending_reveal.reset();
            } else {
                window.request_animation_frame();
            }
        }
    }

    // 4. The node context of this frame.
    NodeContext context;
    context.definitions = m_content.context.definitions;
    context.style = m_style;
    context.extensions = m_extensions;
    context.offset = m_content.context.offset;
    context.code_block_actions = callbacks.code_block_actions;
    context.code_highlighter = callbacks.code_highlighter;
    context.table_actions = callbacks.table_actions;
    context.image_source = callbacks.image_source;
    context.on_link_click = callbacks.on_link_click;
    context.stream_fade = std::move(fades);
    context.range_highlights = m_range_highlights;
    context.reveal = std::move(reveal_request);

    // 5. The document, or the parse error.
    ui::Div root = ui::div().flex().flex_col().w_full();
    // A limited view keeps its natural height, which TextView::prepaint compares with the clipped
    // box to detect overflow.
    if (!line_limit) {
        root = std::move(root).h_full();
    }
    if (!m_error) {
        if (scroll_to) {
            m_list_state.scroll_to_item(*scroll_to);
        }
        root = std::move(root).child(
            m_content.document.render_root(scrollable ? &m_list_state : nullptr, context, window, app));
    } else {
        root = std::move(root).child(ui::div()
                                         .flex()
                                         .flex_col()
                                         .gap(ui::rems(0.25f))
                                         .child(ui::text("Failed to parse content"))
                                         .child(ui::text(std::string(m_error->view()))));
    }
    // 6. Where the view landed this frame, and the text style it was laid out in.
    auto report =
        ui::canvas(
            [weak = cx.weak_entity()](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
                if (auto view = weak.upgrade()) {
                    std::pair<ui::TextStyle, ui::Pixels> seen { cx.text_style(), cx.rem_size() };
                    bool clear = false;
                    view->update(cx.app(), [&](TextViewState& state, ui::Context<TextViewState>& vcx) {
                        // A changed text style or rem size makes measured heights outdated. The
                        // relayout is announced before report_prepaint runs, so the new size
                        // doesn't end the selection.
                        if (state.m_layout_text_style && *state.m_layout_text_style != seen) {
                            // Laid out anew: selections stay as they were shown.
                            state.m_list_state.invalidate_all();
                            state.m_selection_frozen = true;
                            state.m_relayout_pending = true;
                            vcx.notify();
                        }
                        state.m_layout_text_style = std::move(seen);
                        clear = state.report_prepaint(bounds, vcx.app());
                    });
                    if (clear) {
                        TextSelection::clear(cx.window(), cx.app());
                    }
                }
            },
            [](ui::Bounds<ui::Pixels>, ui::ElementContext&) {})
            .absolute()
            .top(ui::px(0))
            .left(ui::px(0))
            .size_full();
    return ui::into_any_element(std::move(root).relative().child(std::move(report)));
}

// Gives the innermost view being prepainted or painted, since TextView pushes its state only for
// that time. With an empty stack there is none.
std::optional<ui::Entity<TextViewState>> current_text_view(ui::App& app) {
    const auto& stack = GlobalState::init(app).text_view_stack;
    if (stack.empty()) {
        return std::nullopt;
    }
    return stack.back().downcast<TextViewState>();
}

} // namespace velloc

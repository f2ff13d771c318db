#pragma once

// InputBaseState: the one state object of every text field, in one of three modes fixed at
// creation: a single-line field (InputMode), a multi-line text area (TextareaMode) or a code
// editor (EditorMode). It owns the text (a rope), the selections, the undo history, the inline
// tokens, the caret blink and the flags that govern editing; every change of the text goes
// through `replace_text_in_ranges` (multi-line modes) or the single-line edit step. Views make
// one with `app.new_entity_in<InputBaseState>(window, InputBaseState::builder(mode))`, configure
// it with the builders, and subscribe to its InputEvent. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rope/forward_reader.h"
#include "rope/rope.h"
#include "ui/context.h"
#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/elements/scroll_handle.h"
#include "ui/input_event.h"
#include "ui/input_handler.h"
#include "velloc/input/blink_cursor.h"
#include "velloc/input/cursor_geometry.h"
#include "velloc/input/display_map/display_map.h"
#include "velloc/input/editor/diagnostics.h"
#include "velloc/input/editor/lsp/definitions.h"
#include "velloc/input/editor/lsp/lsp.h"
#include "velloc/input/editor/search.h"
#include "velloc/input/frame_layout.h"
#include "velloc/input/inline_tokens.h"
#include "velloc/input/input_event.h"
#include "velloc/input/layout_mode.h"
#include "velloc/input/mask_pattern.h"
#include "velloc/input/pointer_state.h"
#include "velloc/input/selections.h"
#include "velloc/input/text_layout_state.h"
#include "velloc/input/token_presentation.h"
#include "velloc/input/undo_manager.h"

namespace re2 {
class RE2;
}

namespace velloc {

namespace input {
struct Enter;
}

struct InputMode {};
struct TextareaMode {};
struct EditorMode {};

enum class FieldMode { Input, Textarea, Editor };

class InputBaseState;

// The hooks only a code editor fills; every hook of the other modes does nothing.
class InputModeKind {
public:
    virtual ~InputModeKind() = default;
    virtual void on_text_typed(InputBaseState&, ByteRange, std::string_view, ui::Window&,
                               ui::Context<InputBaseState>&) {}
    virtual void drive_highlighter(InputBaseState&, ByteRange, std::string_view) {}
    virtual void hide_context_menu(InputBaseState&, ui::Context<InputBaseState>&) {}
    virtual void adjust_annotations(InputBaseState&, ByteRange, size_t) {}
    virtual SyntaxContext editing_syntax_context(const InputBaseState&, size_t) const {
        return SyntaxContext::Code;
    }
    virtual void clear_inline_completion(InputBaseState&, ui::Context<InputBaseState>&) {}
    virtual void reset_language_features(InputBaseState&) {}
    virtual void refresh_language_features(InputBaseState&) {}
    // True when an open completion or code-action menu took the action.
    virtual bool handle_action_for_context_menu(InputBaseState&, const ui::Action&, ui::Window&,
                                                ui::Context<InputBaseState>&) {
        return false;
    }
};

// One replacement of the multi-range edit path: a byte range of the text as it was when the
// call began, and the text to put there.
struct TextEdit {
    ByteRange range;
    std::string text;
    // A bulk edit's new text (replace-all and its undo), in place of `text`: a rope shares its
    // chunks, so a whole new text is never copied into the history.
    std::optional<rope::Rope> bulk_text;

    size_t len() const { return bulk_text ? bulk_text->len() : text.size(); }
};

struct EdgesPx {
    float top { 0 };
    float right { 0 };
    float bottom { 0 };
    float left { 0 };
};

struct NumberStep {
    double step { 1.0 };
    std::optional<double> min;
    std::optional<double> max;
};

struct InputPresentation {
    std::optional<std::string> mask_placeholder;
    ui::FocusHandle focus_handle;
    SharedString placeholder;
    bool disabled { false };
    bool read_only { false };
    bool loading { false };
    bool masked { false };
    bool editor_spacing_x { false };
    bool editor_spacing_y { false };
    TextAlign text_align { TextAlign::Left };
};

using InputValidator = std::function<bool(std::string_view, ui::App&)>;

class InputBaseState {
public:
    using Cx = ui::Context<InputBaseState>;

    // The state of a new field; call inside `new_entity_in`.
    static InputBaseState make(ui::Window& window, Cx& cx, InputMode);
    static InputBaseState make(ui::Window& window, Cx& cx, TextareaMode);
    static InputBaseState make(ui::Window& window, Cx& cx, EditorMode);
    InputBaseState(InputBaseState&&) = default;
    InputBaseState& operator=(InputBaseState&&) = default;

    // Builders.
    InputBaseState placeholder(std::string_view text) &&;
    InputBaseState auto_grow(size_t min_rows, size_t max_rows) &&;
    InputBaseState validate(InputValidator validator) &&;
    InputBaseState pattern(std::string_view regex) &&;
    InputBaseState mask(MaskPattern mask) &&;
    InputBaseState language(std::shared_ptr<const LanguageConfig> config, TabSize tab_size) &&;
    // A code editor whose rules come from the app's language registry, looked up on every use.
    InputBaseState language(std::string_view name, TabSize tab_size,
                            std::shared_ptr<const LanguageSettings> languages) &&;
    InputBaseState number(NumberStep step) &&;
    InputBaseState clean_on_escape() &&;
    InputBaseState content_type(std::string_view type) &&;
    InputBaseState searchable_field(bool on) &&;

    FieldMode mode() const { return m_mode; }
    bool is_single_line() const { return m_mode == FieldMode::Input; }
    const rope::Rope& text() const { return m_text; }
    std::string value() const { return m_text.to_string(); }

    // Setters of the widget kit's wrapper.
    void set_loading(bool loading, Cx& cx);
    void set_disabled(bool disabled, Cx& cx);
    void set_readonly(bool read_only, Cx& cx);
    void toggle_masked(Cx& cx);
    void set_text_align(TextAlign align, Cx& cx);
    void set_editor_paddings(EdgesPx paddings) { editor_paddings = paddings; }
    void on_context_menu(InputContextMenuHook hook) {
        context_menu_hook = std::make_shared<InputContextMenuHook>(std::move(hook));
    }

    // Focus and caret blink.
    void focus(ui::Window& window, Cx& cx);
    void pause_blink_cursor(Cx& cx);
    bool is_caret_visible(const ui::Window& window, const ui::App& app) const;

    // Tokens and presentation hooks.
    void install_tokens(InputContent content);
    void install_token_presentation(InlineTokenPresentation presentation);
    InlineTokenContext token_context(const InlineTokenSpan& span, float line_height,
                                     float available_width) const;
    std::optional<std::pair<std::shared_ptr<TokenClickHandler>, InlineTokenClickEvent>>
    token_activation(size_t token_start, ui::Bounds<ui::Pixels> bounds, TokenActivationSource source) const;
    void activate_selected_token(ui::Window& window, Cx& cx);
    InputPresentation presentation() const;
    void reset_highlighter(Cx& cx);
    // The highlighter's foldable regions: all of them after a refresh, or merged for the lines of
    // an edited byte range (in the text after the edit). Code editors that fold only.
    void install_fold_candidates();
    void merge_fold_candidates(size_t from, size_t to);

    // The multi-range edit path of text areas and code editors.
    void replace_text_in_ranges(std::vector<TextEdit> edits, ui::Window& window, Cx& cx);

    // Whole-text and programmatic replacement.
    void set_value(InputContent content, ui::Window& window, Cx& cx);
    void set_value(std::string_view text, ui::Window& window, Cx& cx) {
        set_value(InputContent::from(text), window, cx);
    }
    void replace_text(std::string_view text, ui::Window& window, Cx& cx);
    void replace_text_in_range_silent(std::optional<ui::Utf16Range> range, std::string_view text,
                                      ui::Window& window, Cx& cx);
    void clean(ui::Window& window, Cx& cx);

    // UTF-16 ranges and validation.
    ui::Utf16Range range_to_utf16(ByteRange range) const;
    ByteRange range_from_utf16(ui::Utf16Range range) const;
    bool is_valid_input(std::string_view text, ui::App& app) const;
    std::string normalize_input(std::string_view text) const;
    // The raw value of a masked field: its text without the mask's literals and separators.
    std::string unmask_value() const;

    // Undo and redo.
    bool push_history(const rope::Rope& before, ByteRange range, std::string_view new_text, EditKind kind,
                      CursorSelection& selection_before, std::optional<CursorSelection> selection_after);
    // A bulk edit's step keeps ropes of both sides; an open kind becomes "other".
    bool push_history(const rope::Rope& before, ByteRange range, const rope::Rope& new_text, EditKind kind,
                      CursorSelection& selection_before, std::optional<CursorSelection> selection_after);
    enum class HistoryDirection { Undo, Redo };
    void replay_history(HistoryDirection direction, ui::Window& window, Cx& cx);
    void undo(ui::Window& window, Cx& cx) { replay_history(HistoryDirection::Undo, window, cx); }
    void redo(ui::Window& window, Cx& cx) { replay_history(HistoryDirection::Redo, window, cx); }

    // Enter and indentation.
    void enter(const input::Enter& action, ui::Window& window, Cx& cx);
    std::string indent_of_next_line_at(size_t offset) const;
    // Tab accepts a shown inline completion before it indents.
    void indent_inline(ui::Window& window, Cx& cx) {
        if (!accept_inline_completion(window, cx)) {
            apply_indent(false, false, window, cx);
        }
    }
    void outdent_inline(ui::Window& window, Cx& cx) { apply_indent(true, false, window, cx); }
    void indent_block(ui::Window& window, Cx& cx) { apply_indent(false, true, window, cx); }
    void outdent_block(ui::Window& window, Cx& cx) { apply_indent(true, true, window, cx); }
    void apply_indent(bool outdent, bool block, ui::Window& window, Cx& cx);

    // Auto-closed pairs.
    std::optional<std::string> auto_close_target(std::string_view typed) const;
    std::optional<size_t> skip_over_target(std::string_view typed) const;
    bool is_escaped_at(size_t offset) const;
    bool text_before_matches(size_t offset, std::string_view text) const;
    bool text_after_matches(size_t offset, std::string_view text) const;
    std::optional<ByteRange> backspace_pair_range(size_t cursor, const ClosingPair& pair) const;

    // Clipboard.
    void copy(ui::Window& window, Cx& cx);
    void cut(ui::Window& window, Cx& cx);
    void paste(ui::Window& window, Cx& cx);
    void insert_clipboard(const ui::ClipboardItem& item, ui::Window& window, Cx& cx);
    std::vector<std::string> selected_texts() const;
    void show_character_palette(ui::Window& window, Cx& cx);

    // Deleting.
    void backspace(ui::Window& window, Cx& cx);
    void delete_(ui::Window& window, Cx& cx);
    void delete_to_beginning_of_line(ui::Window& window, Cx& cx);
    void delete_to_end_of_line(ui::Window& window, Cx& cx);
    void delete_next_word(ui::Window& window, Cx& cx);
    void delete_previous_word(ui::Window& window, Cx& cx);

    void escape(const ui::Action& action, ui::Window& window, Cx& cx);

    // The platform's text input, in UTF-16 code units of the text.
    void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text, ui::Window& window,
                               Cx& cx);
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                        std::optional<ui::Utf16Range> selected, ui::Window& window, Cx& cx);
    void unmark_text(Cx& cx);
    std::optional<ui::Utf16Range> marked_text_range() const;
    ui::Utf16Selection selected_text_range() const;
    std::optional<std::string> text_for_range(ui::Utf16Range range,
                                              std::optional<ui::Utf16Range>& adjusted) const;
    std::optional<ui::Bounds<ui::Pixels>> bounds_for_range(ui::Utf16Range range,
                                                           ui::Bounds<ui::Pixels> element) const;
    std::optional<uint32_t> character_index_for_point(ui::Point<ui::Pixels> point) const;

    // --- Boundaries ---
    // Commands on every cursor pass one reader of the text through these, so that the reads
    // of sorted cursors seek forward instead of from the root each time.
    enum class Bias { Left, Right };
    size_t cursor_boundary(size_t offset, Bias bias) const;
    size_t cursor_boundary(size_t offset, Bias bias, rope::ForwardReader& reader) const;
    size_t next_boundary(size_t offset) const;
    ByteRange normalize_token_range(ByteRange range) const;
    size_t previous_start_of_word_at(size_t offset) const;
    size_t next_end_of_word_at(size_t offset) const;
    size_t next_end_of_word_at(size_t offset, rope::ForwardReader& reader) const;
    size_t start_of_line_at(size_t offset, bool upper_row_affinity) const;
    size_t end_of_line_at(size_t offset, bool upper_row_affinity) const;
    size_t end_of_line_at(size_t offset, bool upper_row_affinity, rope::ForwardReader& reader) const;
    void select_word(size_t offset, Cx& cx);
    size_t cursor_offset() const;
    void set_cursor_to(size_t offset);

    // --- Keyboard movement ---
    enum class Step { Left, Right, Home, End, PreviousWord, NextWord };
    // MoveLeft and MoveRight at an edge of the text with one caret decline (propagate).
    void move_all_cursors(Step step, Cx& cx);
    void move_vertical(int64_t delta, bool collapse, Cx& cx);
    void up(ui::Window& window, Cx& cx);
    void down(ui::Window& window, Cx& cx);
    void page_up(Cx& cx);
    void page_down(Cx& cx);
    void move_to_start(Cx& cx) { move_to_with_affinity(0, false, cx); }
    void move_to_end(Cx& cx) { move_to_with_affinity(m_text.len(), false, cx); }
    void move_to_with_affinity(size_t offset, bool affinity, Cx& cx);
    // (offset, affinity) `delta` display rows away, steering by `goal`.
    std::pair<size_t, bool> vertical_target(size_t offset, std::optional<PreferredColumn> goal, bool affinity,
                                            int64_t delta) const;
    void update_preferred_column();
    // The painted x of an offset with an affinity, with its byte column; none when its line was
    // not laid out in the last frame.
    std::optional<PreferredColumn> laid_out_column(size_t offset, bool affinity) const;

    // --- Keyboard and programmatic selection ---
    enum class SelectTarget {
        Left,
        Right,
        Up,
        Down,
        Start,
        End,
        StartOfLine,
        EndOfLine,
        PreviousWord,
        NextWord
    };
    void select_all_cursors_to(SelectTarget target, Cx& cx);
    void on_action_select_all(Cx& cx);
    void select_to_with_affinity(size_t offset, bool affinity, Cx& cx);
    void set_selected_range(size_t start, size_t end, Cx& cx);

    // --- Adding cursors ---
    void add_cursor_vertical(int64_t delta, Cx& cx);
    void add_cursor_at(size_t offset, Cx& cx);
    void build_columnar_selection(size_t anchor, uint32_t anchor_columns, size_t head, uint32_t head_columns,
                                  Cx& cx);

    // --- Scrolling and position geometry ---
    enum class ScrollDirection : uint8_t { Up = 0, Down = 1, Either = 2 };
    void scroll_to_with_padding(size_t offset, Cx& cx) {
        scroll_to_with_padding(offset, ScrollDirection::Either, false, cx);
    }
    void scroll_to_with_padding(size_t offset, ScrollDirection direction, bool with_padding, Cx& cx);
    void update_scroll_offset(std::optional<ui::Point<ui::Pixels>> offset, Cx& cx);
    void set_input_bounds(ui::Bounds<ui::Pixels> bounds, Cx& cx);
    // The frame layout's placing of an offset, read through `geometry`.
    std::optional<LinePosition> line_and_position_for_offset(size_t offset) const;
    // Where the caret before `offset` is drawn, in window coordinates (the top of its row), as
    // last painted; none when its row is scrolled out of the field's view. Popovers anchor here.
    std::optional<ui::Point<ui::Pixels>> shown_position_for_offset(size_t offset) const;
    // Whether a window point lies on the field's text as last painted, inside its view.
    bool shows_point(ui::Point<ui::Pixels> point) const;
    struct ResolvedPosition {
        size_t offset { 0 };
        bool affinity { false };
        uint32_t columns_past_end { 0 };
        bool operator==(const ResolvedPosition&) const = default;
    };
    ResolvedPosition resolve_mouse_position(ui::Point<ui::Pixels> point) const;
    std::vector<ui::Bounds<ui::Pixels>> range_to_rects(ByteRange range) const;

    // --- Pointer ---
    void on_mouse_down(const ui::MouseDownEvent& event, ui::Window& window, Cx& cx);
    void on_mouse_up(const ui::MouseUpEvent& event, ui::Window& window, Cx& cx);
    void on_drag_move(const ui::MouseMoveEvent& event, ui::Window& window, Cx& cx);
    // A release anywhere in the window ends a drag.
    void on_window_mouse_up(Cx& cx);
    // A left press beside the text (in the field's padding, its wrapper's, or a card around it):
    // focuses the field and presses at the nearest point of the text, so typing goes here.
    void press_beside_text(const ui::MouseDownEvent& event, ui::Window& window, Cx& cx);
    // The point of the text as last painted nearest to `point`; `point` itself before the first
    // paint.
    ui::Point<ui::Pixels> nearest_text_point(ui::Point<ui::Pixels> point) const;
    // How far `point` lies from the text as last painted; none before the first paint.
    std::optional<float> distance_from_text(ui::Point<ui::Pixels> point) const;
    void on_mouse_move(const ui::MouseMoveEvent& event, ui::Window& window, Cx& cx);
    void on_scroll_wheel(const ui::ScrollWheelEvent& event, ui::Window& window, Cx& cx);
    void handle_right_click_menu(PendingRightClick click, ui::Window& window, Cx& cx);
    InputContextMenuCapabilities context_menu_capabilities() const;
    void set_auto_scroll(std::optional<float> delta, Cx& cx);
    bool auto_scroll_tick(float amount, Cx& cx);

    // --- Touch ---
    bool on_long_press(const ui::LongPressEvent& event, ui::Window& window, Cx& cx);
    std::optional<TouchSelectionSnapshot> touch_selection() const;
    void keep_touch_selection(Cx& cx);
    void begin_edge_drag(SelectionEdge edge, ui::Point<ui::Pixels> pointer, Cx& cx);
    void update_edge_drag(ui::Point<ui::Pixels> pointer, Cx& cx);
    void end_edge_drag(Cx& cx);
    void extend_edge_drag_to(ui::Point<ui::Pixels> point, Cx& cx);
    void select_all_from_edit_menu(Cx& cx);

    // --- Inline tokens and fold chevrons ---
    void on_token_press(size_t token_start, const ui::MouseDownEvent& event, ui::Window& window, Cx& cx);
    void on_token_move(const ui::MouseMoveEvent& event);
    void on_chevron_press(size_t line, Cx& cx);

    // --- Search and replace ---
    void on_action_search(ui::Window& window, Cx& cx);
    void on_action_replace(ui::Window& window, Cx& cx);
    void open_search(bool replace, ui::Window& window, Cx& cx);
    bool replace_current_search_match(std::string_view replacement, ui::Window& window, Cx& cx);
    size_t replace_all_search_matches(std::string_view replacement, ui::Window& window, Cx& cx);
    // What the search panel does: a query edit, next or previous with the scroll, closing.
    void search_query_changed(std::string_view query, bool ignore_case, Cx& cx);
    std::optional<ByteRange> go_to_search_match(bool forward, Cx& cx);
    void close_search(bool refocus, ui::Window& window, Cx& cx);
    // The widget kit's set-text: the whole text replaced as one undo step, even when read-only.
    void replace_all(std::string text, ui::Window& window, Cx& cx);

    // The element: key context "Input", the field's action handlers and its text.
    ui::AnyElement render(ui::Window& window, Cx& cx);

    // --- State shared with the layout and cursor sides of the field ---
    ui::FocusHandle focus_handle;
    LayoutMode layout_mode;
    DisplayMap display_map;
    TextLayoutState text_layout;
    UndoManager history;
    std::unique_ptr<InlineTokenStore> inline_tokens;
    std::optional<InlineToken> pending_token;
    InlineTokenPresentation token_presentation;
    ui::Entity<BlinkCursor> blink_cursor;
    Selections selections;
    std::optional<LastLayout> last_layout;
    std::shared_ptr<const re2::RE2> validation_pattern;
    InputValidator validator;
    NumberStep number_step;
    ui::ScrollHandle scroll_handle;
    MaskPattern mask_pattern;
    SharedString placeholder_text;
    std::vector<ui::Subscription> subscriptions;
    // The AutoFill content type ("one-time-code", "email", …): recorded, no platform use here.
    std::optional<std::string> text_content_type;

    bool disabled { false };
    bool read_only { false };
    bool masked { false };
    bool loading { false };
    TextAlign text_align { TextAlign::Left };
    bool soft_wrap { true };
    bool searchable { false };
    bool replace_allowed { true };
    uint64_t search_open_count { 0 };
    SearchSession search;
    // Code editors only: what an owner reported about the text; every edit empties it.
    DiagnosticSet diagnostics;
    // Code editors only: providers, cached results and pending requests of the language features.
    std::unique_ptr<Lsp> lsp;
    // The next render starts the language-feature requests for the text then current.
    bool language_refresh_pending { false };

    // --- Completion (code editors) ---
    struct CompletionPrefix {
        size_t start { 0 };
        std::string query;
    };
    void handle_completion_trigger(ByteRange replaced, std::string_view text, ui::Window& window, Cx& cx);
    void insert_completion(const lsp::CompletionItem& item, ByteRange range, ui::Window& window, Cx& cx);
    void dismiss_completion_overlay(Cx& cx);
    bool accept_inline_completion(ui::Window& window, Cx& cx);
    void clear_inline_completion(Cx& cx);
    void schedule_inline_completion(ui::Window& window, Cx& cx);
    // Both menus closed and their pending request cancelled.
    void hide_language_menus(Cx& cx);

    // --- Code actions and the keys routed to an open menu (code editors) ---
    void on_action_toggle_code_actions(ui::Window& window, Cx& cx);
    void perform_code_action(const CodeActionItem& item, ui::Window& window, Cx& cx);
    void dismiss_code_action_overlay(Cx& cx);
    // Enter, Escape, up and down go first to whichever menu is open; true when it took them.
    bool handle_action_for_context_menu(const ui::Action& action, ui::Window& window, Cx& cx);

    // --- Hover popover and go to definition (code editors) ---
    void handle_mouse_move(size_t offset, const ui::MouseMoveEvent& event, ui::Window& window, Cx& cx);
    void handle_hover_popover(size_t offset, ui::Window& window, Cx& cx);
    void clear_hover_state(Cx& cx);
    void on_action_go_to_definition(ui::Window& window, Cx& cx);
    void handle_hover_definition(size_t offset, ui::Window& window, Cx& cx);
    // A command-click inside the definition underline follows its first link; true when taken.
    bool handle_click_hover_definition(const ui::MouseDownEvent& event, size_t offset, ui::Window& window,
                                       Cx& cx);
    void go_to_definition(const lsp::LocationLink& link, ui::Window& window, Cx& cx);
    // The underlined range's hitbox, inserted by the text element's prepaint.
    std::optional<ui::Hitbox> hover_definition_hitbox(ui::ElementContext& ecx) const;

    std::optional<CompletionPrefix> completion_prefix;
    std::vector<lsp::CompletionItem> completion_items;
    uint64_t completion_version { 0 };
    bool completion_menu_open { false };
    std::vector<CodeActionItem> code_action_items;
    uint64_t code_action_version { 0 };
    bool code_action_menu_open { false };
    ui::Task<void> menu_task;
    ui::Task<void> inline_completion_task;
    std::optional<lsp::InlineCompletionItem> inline_completion;
    bool inserting_completion { false };
    bool suppress_completion_trigger { false };
    std::shared_ptr<OverlayActionHandler> overlay_action_handler;
    // The hover shown in the popover and the text it describes.
    std::optional<lsp::Hover> hover;
    ByteRange hover_range;
    HoverDefinition hover_definition;
    // The diagnostic under the pointer, shown in the hover popover.
    std::optional<DiagnosticEntry> hovered_diagnostic;
    bool escape_cleans { false };
    bool context_menu_enabled { true };
    bool emit_change_events { true };
    bool replaying_history { false };
    bool programmatic_edit { false };
    bool highlighter_dirty { false };
    uint64_t edit_revision { 0 };
    std::optional<ui::Bounds<ui::Pixels>> input_bounds;

    // --- Cursor, selection and pointer state ---
    std::shared_ptr<const CursorGeometry> geometry { layout_cursor_geometry() };
    std::optional<CursorSelection> double_click_selection;
    bool active_affinity { false };
    bool selecting { false };
    std::optional<PendingRightClick> pending_right_click;
    std::optional<ColumnAnchor> column_anchor;
    std::optional<ByteRange> touch_selection_range;
    std::optional<EdgeDrag> edge_drag;
    bool edit_menu_visible { false };
    std::optional<PendingTokenPress> pending_token_press;
    // A token's double press selected the token; the field's own press handler skips that press.
    bool press_taken_by_token { false };
    // A scroll offset asked for between frames; the next prepaint lays out at it, paint applies it.
    std::optional<ui::Point<ui::Pixels>> pinned_scroll_offset;
    // The text element's bounds as last painted, and the laid-out content's size.
    std::optional<ui::Bounds<ui::Pixels>> last_bounds;
    ui::Size<ui::Pixels> content_size;
    // Lines of margin a code editor keeps around the caret when scrolling it into view.
    std::optional<size_t> surrounding_padding_lines;
    std::shared_ptr<InputContextMenuHook> context_menu_hook;
    AutoScroll auto_scroll;
    EdgesPx editor_paddings;
    std::optional<ByteRange> marked_range;

private:
    InputBaseState(ui::Window& window, Cx& cx, FieldMode mode);

    void on_focus(ui::Window& window, Cx& cx);
    void on_blur(ui::Window& window, Cx& cx);
    void on_window_activation(ui::Window& window, Cx& cx);
    // A number field's value clamped to its minimum and maximum when it loses the focus.
    void clamp_number(ui::Window& window, Cx& cx);
    void emit_change(Cx& cx);
    // After every change of the text: matches of an active search follow it.
    void after_text_changed();
    void rebuild_selections(const std::vector<TextEdit>& applied,
                            const std::vector<CursorSelection>& at_start);
    void replace_single_line(ByteRange range, std::string text, EditKind kind, bool had_marked,
                             CursorSelection selection_before, ui::Window& window, Cx& cx);
    void replace_multi_line(std::optional<ui::Utf16Range> given, ByteRange range, std::string text,
                            EditKind kind, bool had_marked, ui::Window& window, Cx& cx);
    enum class DeleteTarget { Backspace, Delete, LineStart, LineEnd, NextWordEnd, PreviousWordStart };
    void delete_by(DeleteTarget target, ui::Window& window, Cx& cx);
    size_t delete_target(DeleteTarget target, size_t head, size_t index) const;
    void restore_tokens(ByteRange range, size_t inserted_len, std::vector<InlineTokenSpan> spans);
    // The multi-line replacement of one given range by a rope, as `replace_text_in_range` does it
    // for a string: replace-all and the replay of its undo step.
    void replace_range_with_rope(ByteRange range, rope::Rope text, ui::Window& window, Cx& cx);
    // The inline-token bookkeeping every recorded edit starts with.
    std::optional<TokenDelta> take_token_delta(ByteRange range, size_t inserted_len);
    // What both `push_history` forms share once the change is made.
    bool record_change(Change change, EditKind kind, CursorSelection& selection_before,
                       std::optional<CursorSelection> selection_after);
    // A replace-all that builds the new text straight into a rope; false when this field's
    // input rules need the flat path (then nothing changed).
    bool replace_all_matches_in_rope(const MatchList& matches, std::string_view replacement,
                                     ui::Window& window, Cx& cx);
    bool tokens_in_force() const;
    std::string text_in(ByteRange range) const { return m_text.to_string(range); }

    FieldMode m_mode { FieldMode::Input };
    std::unique_ptr<InputModeKind> m_hooks;
    rope::Rope m_text;
};

} // namespace velloc

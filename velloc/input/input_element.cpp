// The element of a text field: the key context "Input", focus tracking, one handler per action
// the field answers in its mode and state, and the text element that lays out and paints the
// text (and registers the field as the window's text input handler).

#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "ui/window.h"
#include "velloc/input/actions.h"
#include "velloc/input/editor_scrollbar.h"
#include "velloc/input/input_state.h"
#include "velloc/input/text_element.h"

namespace velloc {

namespace {

using Cx = InputBaseState::Cx;

// The platform's text input reaches the field through its weak handle.
class FieldInputHandler final : public ui::InputHandler {
public:
    // The bounds are copied in and stay fixed for this handler's life, so a field laid out
    // elsewhere needs a new handler.
    FieldInputHandler(ui::WeakEntity<InputBaseState> field, ui::Bounds<ui::Pixels> bounds)
        : m_field(std::move(field)), m_bounds(bounds) {}

    std::optional<ui::Utf16Selection> selected_text_range(bool, ui::Window&, ui::App& app) override {
        // The plain selection is wrapped in an optional because read() returns the lambda's own
        // type and needs an empty value for a field that is gone.
        return read(app, [](const InputBaseState& s) { return std::optional(s.selected_text_range()); });
    }
    std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App& app) override {
        return read(app, [](const InputBaseState& s) { return s.marked_text_range(); });
    }
    std::optional<std::string> text_for_range(ui::Utf16Range range, std::optional<ui::Utf16Range>& adjusted,
                                              ui::Window&, ui::App& app) override {
        // `adjusted` goes through by reference for the state to fill in; when the field no longer
        // exists it is left as the caller passed it.
        return read(app, [&](const InputBaseState& s) { return s.text_for_range(range, adjusted); });
    }
    // Edits go through update() instead of read(), which hands out the state as const. The result
    // is dropped, because this interface has no way to report that the field is gone.
    void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text, ui::Window& window,
                               ui::App& app) override {
        (void)m_field.update(
            app, [&](InputBaseState& s, Cx& cx) { s.replace_text_in_range(range, text, window, cx); });
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                        std::optional<ui::Utf16Range> selected, ui::Window& window,
                                        ui::App& app) override {
        (void)m_field.update(app, [&](InputBaseState& s, Cx& cx) {
            s.replace_and_mark_text_in_range(range, text, selected, window, cx);
        });
    }
    void unmark_text(ui::Window&, ui::App& app) override {
        (void)m_field.update(app, [&](InputBaseState& s, Cx& cx) { s.unmark_text(cx); });
    }
    std::optional<ui::Bounds<ui::Pixels>> bounds_for_range(ui::Utf16Range range, ui::Window&,
                                                           ui::App& app) override {
        // The stored bounds are used here: the state gets the range together with the area the
        // field was given. The point query below passes the point alone.
        return read(app, [&](const InputBaseState& s) { return s.bounds_for_range(range, m_bounds); });
    }
    std::optional<uint32_t> character_index_for_point(ui::Point<ui::Pixels> point, ui::Window&,
                                                      ui::App& app) override {
        return read(app, [&](const InputBaseState& s) { return s.character_index_for_point(point); });
    }

private:
    // Shared path of the queries. The return type is whatever `f` returns, and since the early
    // exit returns std::nullopt, each lambda passed in has to return an optional.
    template<typename F> auto read(ui::App& app, F f) -> decltype(f(std::declval<const InputBaseState&>())) {
        // The upgraded handle is held in a local, so the field stays alive until `f` has finished.
        auto field = m_field.upgrade();
        if (!field) {
            return std::nullopt;
        }
        return f(field->read(app));
    }

    ui::WeakEntity<InputBaseState> m_field;
    ui::Bounds<ui::Pixels> m_bounds;
};

// A handler that calls `method(state, window, cx)` on the field, while it exists.
template<typename A, typename F> auto handler(Cx& cx, F method) {
    // The closure owns a weak handle and a copy of `method`, so it can outlive the render that
    // made it without keeping the field alive. The Cx inside is the one update() supplies, not the
    // outer one, which is gone by then.
    return [weak = cx.weak_entity(), method](const A& action, ui::Window& window, ui::App& app) {
        (void)weak.update(app, [&](InputBaseState& self, Cx& cx) { method(self, action, window, cx); });
    };
}

} // namespace

// Builds the element from the state as it is now: which actions are registered depends on the
// disabled and read-only flags, the line mode and the field mode, so a change to any of them takes
// effect at the next render. Before the text element is added, pending language, highlighter and
// style work is brought up to date, because layout draws on it.
ui::AnyElement InputBaseState::render(ui::Window& window, Cx& cx) {
    using namespace velloc::input;
    using Step = InputBaseState::Step;
    using SelectTarget = InputBaseState::SelectTarget;
    bool multi_line = !is_single_line();
    // The focus handle belongs to the field and not to the element, so focus carries over when the
    // element is rebuilt.
    auto element = ui::div().id("input-state").key_context("Input").track_focus(focus_handle);

    // Leaving the handlers out is how a disabled or read-only field ignores these actions. Enter,
    // Escape, Undo and Redo fall under this gate as well; Copy and cursor movement are registered
    // further down, outside it.
    if (!disabled && !read_only) {
        // Each builder call consumes the element and returns it, so the result has to be assigned
        // back before `element` is used again.
        element =
            std::move(element)
                .on_action<Backspace>(
                    handler<Backspace>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.backspace(w, cx); }))
                .on_action<Delete>(
                    handler<Delete>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.delete_(w, cx); }))
                .on_action<DeleteToBeginningOfLine>(handler<DeleteToBeginningOfLine>(
                    cx, [](auto& s, auto&, auto& w, auto& cx) { s.delete_to_beginning_of_line(w, cx); }))
                .on_action<DeleteToEndOfLine>(handler<DeleteToEndOfLine>(
                    cx, [](auto& s, auto&, auto& w, auto& cx) { s.delete_to_end_of_line(w, cx); }))
                .on_action<DeleteToPreviousWordStart>(handler<DeleteToPreviousWordStart>(
                    cx, [](auto& s, auto&, auto& w, auto& cx) { s.delete_previous_word(w, cx); }))
                .on_action<DeleteToNextWordEnd>(handler<DeleteToNextWordEnd>(
                    cx, [](auto& s, auto&, auto& w, auto& cx) { s.delete_next_word(w, cx); }))
                .on_action<Enter>(
                    handler<Enter>(cx, [](auto& s, auto& a, auto& w, auto& cx) { s.enter(a, w, cx); }))
                .on_action<Escape>(
                    handler<Escape>(cx, [](auto& s, auto& a, auto& w, auto& cx) { s.escape(a, w, cx); }))
                .on_action<Paste>(
                    handler<Paste>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.paste(w, cx); }))
                .on_action<Cut>(handler<Cut>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.cut(w, cx); }))
                .on_action<Undo>(handler<Undo>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.undo(w, cx); }))
                .on_action<Redo>(handler<Redo>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.redo(w, cx); }));
        // Indenting changes the text, so it sits inside the writable gate and additionally needs a
        // multi-line field.
        if (multi_line) {
            element = std::move(element)
                          .on_action<IndentInline>(handler<IndentInline>(
                              cx, [](auto& s, auto&, auto& w, auto& cx) { s.indent_inline(w, cx); }))
                          .on_action<OutdentInline>(handler<OutdentInline>(
                              cx, [](auto& s, auto&, auto& w, auto& cx) { s.outdent_inline(w, cx); }))
                          .on_action<Indent>(handler<Indent>(
                              cx, [](auto& s, auto&, auto& w, auto& cx) { s.indent_block(w, cx); }))
                          .on_action<Outdent>(handler<Outdent>(
                              cx, [](auto& s, auto&, auto& w, auto& cx) { s.outdent_block(w, cx); }));
        }
    }

    // Makes the method for one step. The inner lambda takes its action as `const auto&`, so the
    // same factory serves MoveLeft, MoveHome and the rest, and it copies `step` because the
    // handler runs long after this call has returned.
    auto moving = [&](Step step) {
        return [step](InputBaseState& s, const auto&, ui::Window&, Cx& cx) { s.move_all_cursors(step, cx); };
    };
    // The selecting counterpart of `moving`, with the target copied in the same way.
    auto selecting = [&](SelectTarget target) {
        return [target](InputBaseState& s, const auto&, ui::Window&, Cx& cx) {
            s.select_all_cursors_to(target, cx);
        };
    };
    // Adapts a member function that takes the context alone to the (state, action, window, cx)
    // call made by handler(). Methods that need the window are wrapped in their own lambdas
    // instead.
    auto plain = [](auto method) {
        return [method](InputBaseState& s, const auto&, ui::Window&, Cx& cx) { (s.*method)(cx); };
    };
    // Horizontal movement and selection do not depend on the line mode or on the flags, so a
    // read-only field can still be navigated and selected from.
    element = std::move(element)
                  .on_action<MoveLeft>(handler<MoveLeft>(cx, moving(Step::Left)))
                  .on_action<MoveRight>(handler<MoveRight>(cx, moving(Step::Right)))
                  .on_action<selection::SelectLeft>(
                      handler<selection::SelectLeft>(cx, selecting(SelectTarget::Left)))
                  .on_action<selection::SelectRight>(
                      handler<selection::SelectRight>(cx, selecting(SelectTarget::Right)));
    // Vertical actions are left unregistered on a single-line field, which has no line above or
    // below to go to. The sign given to add_cursor_vertical is the direction: -1 for above, 1 for
    // below.
    if (multi_line) {
        element =
            std::move(element)
                .on_action<MoveUp>(
                    handler<MoveUp>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.up(w, cx); }))
                .on_action<MoveDown>(
                    handler<MoveDown>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.down(w, cx); }))
                .on_action<selection::SelectUp>(handler<selection::SelectUp>(cx, selecting(SelectTarget::Up)))
                .on_action<selection::SelectDown>(
                    handler<selection::SelectDown>(cx, selecting(SelectTarget::Down)))
                .on_action<MovePageUp>(handler<MovePageUp>(cx, plain(&InputBaseState::page_up)))
                .on_action<MovePageDown>(handler<MovePageDown>(cx, plain(&InputBaseState::page_down)))
                .on_action<AddCursorAbove>(handler<AddCursorAbove>(
                    cx, [](auto& s, auto&, auto&, auto& cx) { s.add_cursor_vertical(-1, cx); }))
                .on_action<AddCursorBelow>(handler<AddCursorBelow>(
                    cx, [](auto& s, auto&, auto&, auto& cx) { s.add_cursor_vertical(1, cx); }));
    }
    // Registered whatever the line mode and flags are, so selecting and copying keep their
    // handlers in a disabled or read-only field.
    element =
        std::move(element)
            .on_action<SelectAll>(handler<SelectAll>(cx, plain(&InputBaseState::on_action_select_all)))
            .on_action<SelectToStartOfLine>(
                handler<SelectToStartOfLine>(cx, selecting(SelectTarget::StartOfLine)))
            .on_action<SelectToEndOfLine>(handler<SelectToEndOfLine>(cx, selecting(SelectTarget::EndOfLine)))
            .on_action<SelectToPreviousWordStart>(
                handler<SelectToPreviousWordStart>(cx, selecting(SelectTarget::PreviousWord)))
            .on_action<SelectToNextWordEnd>(
                handler<SelectToNextWordEnd>(cx, selecting(SelectTarget::NextWord)))
            .on_action<MoveHome>(handler<MoveHome>(cx, moving(Step::Home)))
            .on_action<MoveEnd>(handler<MoveEnd>(cx, moving(Step::End)))
            .on_action<MoveToStart>(handler<MoveToStart>(cx, plain(&InputBaseState::move_to_start)))
            .on_action<MoveToEnd>(handler<MoveToEnd>(cx, plain(&InputBaseState::move_to_end)))
            .on_action<MoveToPreviousWord>(handler<MoveToPreviousWord>(cx, moving(Step::PreviousWord)))
            .on_action<MoveToNextWord>(handler<MoveToNextWord>(cx, moving(Step::NextWord)))
            .on_action<SelectToStart>(handler<SelectToStart>(cx, selecting(SelectTarget::Start)))
            .on_action<SelectToEnd>(handler<SelectToEnd>(cx, selecting(SelectTarget::End)))
            .on_action<ShowCharacterPalette>(handler<ShowCharacterPalette>(
                cx, [](auto& s, auto&, auto& w, auto& cx) { s.show_character_palette(w, cx); }))
            .on_action<ActivateToken>(handler<ActivateToken>(
                cx, [](auto& s, auto&, auto& w, auto& cx) { s.activate_selected_token(w, cx); }))
            .on_action<Copy>(handler<Copy>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.copy(w, cx); }))
            .on_action<Search>(
                handler<Search>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.on_action_search(w, cx); }))
            .on_action<Replace>(
                handler<Replace>(cx, [](auto& s, auto&, auto& w, auto& cx) { s.on_action_replace(w, cx); }));

    // The code editor's own actions (its mode's hook registers them).
    if (m_mode == FieldMode::Editor) {
        // These depend on the field mode alone; a textarea is multi-line too but does not get
        // them.
        element =
            std::move(element)
                .on_action<GoToDefinition>(handler<GoToDefinition>(
                    cx, [](auto& s, auto&, auto& w, auto& cx) { s.on_action_go_to_definition(w, cx); }))
                .on_action<ToggleCodeActions>(handler<ToggleCodeActions>(
                    cx, [](auto& s, auto&, auto& w, auto& cx) { s.on_action_toggle_code_actions(w, cx); }));
    }

    // Pointer listeners: presses and releases of the left and right buttons, moves and the wheel.
    auto pointer = [weak = cx.weak_entity()](auto method) {
        // The event type is left generic, so one factory covers presses, releases, moves and the
        // wheel; the member function passed in settles which event it accepts. `weak` is copied
        // into each listener.
        return [weak, method](const auto& event, ui::Window& window, ui::App& app) {
            (void)weak.update(app, [&](InputBaseState& s, Cx& cx) { (s.*method)(event, window, cx); });
        };
    };
    // A left press in the field's own padding lands on the nearest point of the text.
    auto left_press = [weak = cx.weak_entity()](const ui::MouseDownEvent& event, ui::Window& window,
                                                ui::App& app) {
        (void)weak.update(app, [&](InputBaseState& s, Cx& cx) {
            // The event arrives const, so a copy is changed. Its other data reaches on_mouse_down
            // as it came; only the position is replaced.
            ui::MouseDownEvent nearest = event;
            nearest.position = s.nearest_text_point(event.position);
            s.on_mouse_down(nearest, window, cx);
        });
    };
    // Just the left press is moved to the nearest text point. A right press reaches the same
    // on_mouse_down with the position it really had.
    element = std::move(element)
                  .on_mouse_down(ui::MouseButton::Left, std::move(left_press))
                  .on_mouse_down(ui::MouseButton::Right, pointer(&InputBaseState::on_mouse_down))
                  .on_mouse_up(ui::MouseButton::Left, pointer(&InputBaseState::on_mouse_up))
                  .on_mouse_up(ui::MouseButton::Right, pointer(&InputBaseState::on_mouse_up))
                  .on_mouse_move(pointer(&InputBaseState::on_mouse_move))
                  .on_scroll_wheel(pointer(&InputBaseState::on_scroll_wheel));

    // The crosshair follows Alt while the pointer rests: the cursor below comes from this render.
    if (multi_line && !disabled) {
        // The listener changes no state. notify() asks for another render, which reads
        // window.modifiers() again when it picks the cursor; without it a pressed or released Alt
        // would show only once something else caused a render.
        element = std::move(element).on_modifiers_changed(
            [weak = cx.weak_entity()](const ui::ModifiersChangedEvent&, ui::Window&, ui::App& app) {
                (void)weak.update(app, [](InputBaseState&, Cx& cx) { cx.notify(); });
            });
    }

    // The field fills the space its parent gives it, and text wider than that is clipped instead
    // of spilling out sideways.
    element = std::move(element).flex_1().h_full().overflow_x_hidden();
    // A single line is centred vertically in the field's height. Multi-line text starts at the top
    // inside fixed paddings, and those paddings are the area where a left press needs moving onto
    // the text.
    if (is_single_line()) {
        element = std::move(element).flex().items_center();
    } else {
        element = std::move(element)
                      .pt(ui::px(editor_paddings.top))
                      .pr(ui::px(editor_paddings.right))
                      .pb(ui::px(editor_paddings.bottom))
                      .pl(ui::px(editor_paddings.left));
    }
    // A disabled field sets no cursor of its own. The crosshair needs both a multi-line field and
    // the chord held, so a single-line field keeps the I-beam even while the chord is down.
    if (!disabled) {
        element = std::move(element).cursor(multi_line && is_multi_cursor_chord(window.modifiers())
                                                ? ui::CursorStyle::Crosshair
                                                : ui::CursorStyle::IBeam);
    }

    // Without a language service the flag stays set, so one attached later still gets its refresh
    // at the next render.
    if (lsp && language_refresh_pending) {
        // Cleared before the call, so a refresh requested while update() runs is kept for the next
        // render instead of being wiped afterwards.
        language_refresh_pending = false;
        lsp->update(m_text, window, cx);
    }
    // A new or refreshed highlighter sees the whole text before the frame is laid out.
    if (layout_mode.is_code_editor() && (highlighter_dirty || !layout_mode.highlighter())) {
        // A missing highlighter leads here even when the dirty flag is clear, so each render of a
        // code editor tries again until there is one.
        layout_mode.update_highlighter({ { 0, 0 }, &m_text, &m_text, 0, false });
        highlighter_dirty = false;
        // Comes after the update, so the fold candidates are installed once the highlighter has
        // been given the current text.
        install_fold_candidates();
    }
    // Colours follow the theme; the text area's finder marks its ranges before layout.
    text_layout.resolved_style = text_layout.editor_style.resolved(InputEditorStyle::theme_tokens(cx.app()));
    // Runs on each render of a textarea, with no dirty flag to skip it.
    if (m_mode == FieldMode::Textarea) {
        text_layout.textarea_extras.prepare_text(m_text);
    }
    // One weak handle is shared by the input handler factory, the text element and the scrollbar,
    // so none of these children owns the field that renders them.
    auto weak = cx.weak_entity();
    // A factory is passed on instead of a finished handler because the bounds are not known yet:
    // they come as an argument when it is called, and each call makes a handler for those bounds.
    InputHandlerFactory input_handler = [weak](ui::Bounds<ui::Pixels> bounds) {
        return std::make_unique<FieldInputHandler>(weak, bounds);
    };
    // Added after the preparation above, so the text element is created with the style,
    // highlighting and marks already current. The factory is moved in and must not be used after
    // this line.
    element = std::move(element).child(TextElement(weak, placeholder_text, std::move(input_handler)));
    // A single-line field gets no scrollbar element.
    if (multi_line) {
        element = std::move(element).child(EditorScrollbar(weak));
    }
    return ui::into_any_element(std::move(element));
}

} // namespace velloc

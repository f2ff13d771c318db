/*
 * Lays out, prepaints and paints a rich-text view as a per-frame element over a longer-lived
 * TextViewState. request_layout settles m_state, pushes the options into it and builds m_subtree;
 * prepaint and paint rely on both, so the three must run in that order. Prepaint also works out
 * the clip line, hitbox and touch handles that paint consumes. While the subtree prepaints or
 * paints, the state sits on a stack in GlobalState, where current_text_view finds it. Paint then
 * settles a pending reveal and enters the view in the window selection.
 */
#include "velloc/text/text_view.h"

#include <cmath>

#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/input_event.h"
#include "ui/window.h"
#include "velloc/global_state.h"
#include "velloc/input/actions.h"
#include "velloc/scrollbar.h"
#include "velloc/text_selection/text_selection.h"
#include "velloc/theme.h"

namespace velloc {

namespace {

std::string trimmed(std::string text) {
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    size_t start = 0;
    while (start < text.size() && is_space(text[start])) {
        ++start;
    }
    size_t end = text.size();
    while (end > start && is_space(text[end - 1])) {
        --end;
    }
    return text.substr(start, end - start);
}

// The view stays the current one while its subtree prepaints or paints, so that the text
// inside finds it.
template<typename F> void as_current_view(ui::App& app, const ui::Entity<TextViewState>& state, F&& f) {
    auto& stack = GlobalState::init(app).text_view_stack;
    stack.push_back(ui::AnyEntity(state));
    f();
    GlobalState::init(app).text_view_stack.pop_back();
}

} // namespace

void TextViewDefaults::install(ui::App& app) && {
    app.set_global<TextViewDefaults>(std::move(*this));
}

TextView TextView::markdown(ui::ElementId id, SharedString text) {
    return TextView(std::move(id), std::move(text), TextViewFormat::Markdown);
}

// No text differs from an empty one: request_layout then leaves the state's text alone, where an
// empty string would replace it.
TextView TextView::markdown(ui::ElementId id) {
    return TextView(std::move(id), std::nullopt, TextViewFormat::Markdown);
}

TextView TextView::html(ui::ElementId id, SharedString text) {
    return TextView(std::move(id), std::move(text), TextViewFormat::Html);
}

ui::LayoutId TextView::request_layout(ui::ElementContext& cx) {
    ui::App& app = cx.app();
    // 1. The state: handed in, or kept under the id.
    if (!m_state) {
        // An id named "notes" with index 3 gives the key "notes#3/state", and without an index
        // "notes/state". Views with the same key in the same scope would share one state.
        std::string key =
            m_id.name + (m_id.index ? "#" + std::to_string(*m_id.index) : std::string()) + "/state";
        auto format = m_format;
        std::string_view text = m_text ? m_text->view() : std::string_view();
        auto kept = cx.with_global_id(ui::ElementId(key), [&] {
            // The format and text given here count only when the state is first made. Later
            // layouts bring new text through set_element_text below, but don't pass the format
            // again.
            return cx.element_state<ui::Entity<TextViewState>>([&] {
                return app.new_entity<TextViewState>(
                    [&](ui::Context<TextViewState>& scx) { return TextViewState(format, text, scx); });
            });
        });
        m_state = *kept;
    }
    const ui::Entity<TextViewState>& state = *m_state;
    std::optional<size_t> limit = effective_line_limit();

    const TextViewState& read = state.read(app);
    // 3. The style: the element's, the defaults', or the theme's.
    const TextViewDefaults* defaults = app.try_global<TextViewDefaults>();
    TextViewStyle style;
    if (m_text_view_style) {
        style = *m_text_view_style;
    } else if (defaults && defaults->style) {
        style = *defaults->style;
    } else {
        Theme theme = Theme::global(app);
        style = TextViewStyle::from_colors(theme.tokens.colors, theme.dark);
    }
    TextViewCallbacks callbacks = m_callbacks;
    if (!callbacks.image_source) {
        callbacks.image_source = read.image_resolver();
    }
    if (!callbacks.code_highlighter && defaults) {
        callbacks.code_highlighter = defaults->code_highlighter;
    }

    // 4. Options into the state, in one update.
    state.update(app, [&](TextViewState& s, ui::Context<TextViewState>& scx) {
        s.callbacks = std::move(callbacks);
        // Extensions and motion go in before the text, because set_element_text may parse at once
        // and record fades, and needs the new values for both.
        s.set_markdown_extensions(m_extensions, scx);
        if (m_motion) {
            s.stream_fade().set_motion(*m_motion);
        }
        s.selectable = m_selectable;
        s.copy_markdown_source = m_copy_markdown_source;
        s.scrollable = m_scrollable;
        s.line_limit = limit;
        // Compared by value, since set_style raises the content version, which report_prepaint
        // takes as replaced content and answers by ending a window selection. Setting an equal
        // style each frame would do that constantly.
        if (!s.style() || !(*s.style() == style)) {
            s.set_style(std::make_shared<const TextViewStyle>(style));
        }
        if (m_text) {
            s.set_element_text(*m_text, scx);
        }
    });

    // 7. The root with its key context, focus and actions.
    ui::Div root = ui::div()
                       .id(ui::ElementId("text-view-scroll", state.entity_id()))
                       .relative()
                       .key_context("TextView")
                       .track_focus(read.focus_handle())
                       .text_color(style.text_color);
    if (m_scrollable) {
        root = std::move(root).w_full().h_full();
    }
    if (limit) {
        // The element's own text style is applied first, so the limit counts lines of the height
        // really used. A line height of 19.6 rounds to 20, and a limit of 3 then gives a maximum
        // height of 60.
        ui::TextStyle text_style = cx.text_style();
        m_element_style.text.apply_to(text_style);
        float line_height = text_style.resolved_line_height().value;
        float rounded = line_height < 0 ? -std::round(-line_height) : std::round(line_height);
        root = std::move(root).max_h(ui::px(rounded * float(*limit))).overflow_hidden();
    }
    auto weak = state.downgrade();
    root = std::move(root)
               .on_action<input::Copy>([weak](const input::Copy&, ui::Window& window, ui::App& app) {
                   // The window's selection comes first and the view's own, from select-all or a
                   // multi-click, second. If both are blank the action is propagated, so an outer
                   // handler can still take it.
                   std::string text = trimmed(TextSelection::selected_text(window, app));
                   if (text.empty()) {
                       if (auto view = weak.upgrade()) {
                           text = trimmed(view->read(app).selected_text_in(std::nullopt));
                       }
                   }
                   if (text.empty()) {
                       app.propagate();
                       return;
                   }
                   app.write_to_clipboard(ui::ClipboardItem::plain(std::move(text)));
               })
               .on_action<input::SelectAll>([weak](const input::SelectAll&, ui::Window&, ui::App& app) {
                   auto view = weak.upgrade();
                   if (!view) {
                       app.propagate();
                       return;
                   }
                   view->update(app, [](TextViewState& s, ui::Context<TextViewState>& scx) {
                       s.on_action_select_all(scx);
                   });
               })
               .child(ui::AnyView(state).into_element());
    if (m_scrollable) {
        root = std::move(root).child(
            ui::div().absolute().top(ui::px(0)).left(ui::px(0)).right(ui::px(0)).bottom(ui::px(0)).child(
                Scrollbar(scrollbar_handle(read.list_state().scroll_handle()),
                          ui::ElementId("text-view-scrollbar", state.entity_id()))));
    }
    root.style_refinement().refine(m_element_style);
    m_subtree = ui::into_any_element(std::move(root));
    return m_subtree.request_layout(cx);
}

void TextView::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    ui::App& app = cx.app();
    const ui::Entity<TextViewState>& state = *m_state;
    std::optional<size_t> limit = effective_line_limit();
    if (limit) {
        // Old spans are dropped before the subtree prepaints, so the list read further down
        // describes this frame alone.
        state.update(app, [](TextViewState& s, ui::Context<TextViewState>&) {
            std::lock_guard lock(*s.line_spans_lock());
            s.line_spans().clear();
        });
    }
    as_current_view(app, state, [&] { m_subtree.prepaint(cx); });
    m_hitbox = cx.insert_hitbox(bounds);
    m_touch_handles.clear();
    if (m_selectable) {
        m_touch_handles = state.read(app).selection_adapter().selectable().prepaint_touch_handles(cx);
    }
    m_clip_line.reset();
    if (!limit) {
        return;
    }
    float bottom = (bounds.origin.y + bounds.size.height).value;
    bool overflow = false;
    std::vector<LineSpan> spans;
    state.update(app, [&](TextViewState& s, ui::Context<TextViewState>& scx) {
        auto content = s.bounds();
        // One pixel of tolerance keeps rounding from counting as overflow: with the bottom at 60,
        // content ending at 60.8 fits and at 61.5 doesn't. Notifying only on a change keeps the
        // view from redrawing forever.
        overflow = (content.origin.y + content.size.height).value > bottom + 1.0f;
        if (overflow != s.line_limit_exceeded) {
            s.line_limit_exceeded = overflow;
            scx.notify();
        }
        std::lock_guard lock(*s.line_spans_lock());
        spans = s.line_spans();
    });
    if (overflow && !spans.empty()) {
        if (auto line = text_view::clip_line(bottom, spans)) {
            m_clip_line = ui::px(*line);
        }
    }
}

void TextView::paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    ui::App& app = cx.app();
    const ui::Entity<TextViewState>& state = *m_state;
    if (m_selectable) {
        state.read(app).selection_adapter().begin_frame();
    }
    as_current_view(app, state, [&] {
        if (m_clip_line) {
            ui::Bounds<ui::Pixels> clipped = bounds;
            clipped.size.height = *m_clip_line - bounds.origin.y;
            cx.with_content_mask(ui::ContentMask { clipped, {} }, [&] { m_subtree.paint(cx); });
        } else {
            m_subtree.paint(cx);
        }
    });
    // A plain press in the view ends its own selection (until the window selection takes this
    // over, the view clears what select-all and multi-clicks chose).
    if (m_selectable) {
        auto weak = state.downgrade();
        cx.on_mouse_event<ui::MouseDownEvent>([weak, bounds](const ui::MouseDownEvent& event,
                                                             ui::DispatchPhase phase, ui::Window&,
                                                             ui::App& app) {
            bool inside = event.position.x >= bounds.origin.x && event.position.y >= bounds.origin.y &&
                          event.position.x < bounds.origin.x + bounds.size.width &&
                          event.position.y < bounds.origin.y + bounds.size.height;
            if (phase != ui::DispatchPhase::Capture || event.click_count != 1 || !inside) {
                return;
            }
            if (auto view = weak.upgrade()) {
                view->update(app, [](TextViewState& s, ui::Context<TextViewState>& cx) {
                    if (s.all_selected() || s.multi_click() || s.multi_click_text()) {
                        s.reset_selection_and_adapter(cx.app());
                        cx.notify();
                    }
                });
            }
        });
    }
    std::optional<RevealProgress> progress;
    state.update(app, [&](TextViewState& s, ui::Context<TextViewState>&) {
        // The progress is taken out of the update so that the handler below runs when the state is
        // no longer being updated. A visible target ends the reveal here; one not visible stays
        // pending for render to retry or drop.
        if (auto& pending = s.pending_reveal()) {
            progress = pending->progress();
            if (progress->kind == RevealProgress::Kind::Visible) {
                pending.reset();
            }
        }
    });
    if (progress && progress->kind == RevealProgress::Kind::NotVisible && m_on_reveal && progress->report) {
        m_on_reveal(*progress->report, cx.window(), app);
    }
    if (m_selectable) {
        // The view joins the window selection as one participant, in paint order.
        GlobalState& global = GlobalState::init(app);
        // TextSelectionLayer sets the counter to 1 during prepaint, so the first view painted gets
        // order 1, the next 2.
        uint64_t order = global.next_text_view_order++;
        const TextViewState& s = state.read(app);
        ui::Point<ui::Pixels> offset {};
        if (m_scrollable) {
            offset = { ui::Pixels(), s.list_state().scroll_offset() };
        }
        const TextViewSelectionAdapter& adapter = s.selection_adapter();
        adapter.register_view(m_hitbox, s.bounds(), order, m_scrollable, offset, cx);
        ui::Hsla color = s.style() ? s.style()->selection_color : ui::Hsla {};
        color.a = 1;
        adapter.selectable().paint_touch_handles(m_touch_handles, color, cx);
    }
}

namespace text_view {

void handle_link_click(const std::function<void(std::string_view)>& handler, std::string_view url,
                       ui::App& app) {
    if (handler) {
        handler(url);
        return;
    }
    // Document links come from outside: only web and mail links are handed to the system.
    for (std::string_view scheme : { "http://", "https://", "mailto:" }) {
        if (url.size() >= scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), url.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
            app.open_url(url);
            return;
        }
    }
}

// Works in two passes. The first lowers the candidate to the last whole row of each span that the
// bottom edge cuts; the second moves it up to the nearest row boundary when less than a row lies
// between. The result is either more than a pixel above the bottom or none.
std::optional<float> clip_line(float bottom, const std::vector<LineSpan>& spans) {
    float candidate = bottom;
    for (const LineSpan& span : spans) {
        if (span.height <= 0 || !(span.top < bottom) || !(span.bottom > bottom + 1.0f)) {
            continue;
        }
        // A span from 0 to 100 with rows of 20 and a bottom of 50 has floor(50 / 20) = 2 whole
        // rows, so the boundary is 40. With several cut spans, such as side by side, the highest
        // boundary wins.
        float rows = std::floor((bottom - span.top) / span.height);
        float boundary = span.top + rows * span.height;
        if (boundary < bottom - 1.0f) {
            candidate = std::min(candidate, boundary);
        }
    }
    std::optional<std::pair<float, float>> best;
    for (const LineSpan& span : spans) {
        // A height of zero would keep the loop below from advancing.
        if (span.height <= 0) {
            continue;
        }
        for (float at = span.top; at <= span.bottom + 0.001f; at += span.height) {
            float boundary = std::min(at, span.bottom);
            if (boundary <= candidate + 1.0f && (!best || boundary > best->first)) {
                best = std::pair { boundary, span.height };
            }
            if (at >= span.bottom) {
                break;
            }
        }
        // Needed for spans whose height isn't a whole number of rows: a span from 0 to 50 with
        // rows of 20 steps through 0, 20 and 40, so its end at 50 is tried here.
        if (span.bottom <= candidate + 1.0f && (!best || span.bottom > best->first)) {
            best = std::pair { span.bottom, span.height };
        }
    }
    // Text ending at 40 in rows of 20, above a bottom of 50, leaves a gap of 10: less than a row,
    // so the clip moves up to 40. Text ending at 20 leaves 30, more than a row, and the candidate
    // stays.
    if (best && candidate - best->first > 1.0f && candidate - best->first < best->second) {
        candidate = best->first;
    }
    if (candidate < bottom - 1.0f) {
        return candidate;
    }
    return std::nullopt;
}

} // namespace text_view

} // namespace velloc

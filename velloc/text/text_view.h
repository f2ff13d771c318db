#pragma once

// The element that places a rich-text view in a frame: it finds or creates the view's state
// (keyed by its id), pushes its options into it (text, style, callbacks, extensions, motion,
// line limit, selectable, scrollable), and wraps the state's rendering with the "TextView" key
// context, Copy and Select All, an overlay scrollbar when it scrolls, and the clipping of a view
// limited to a number of lines. `TextViewDefaults` is an app-wide default style and link
// handler; `handle_link_click` opens web and mail links. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/elements/style_refinement.h"
#include "ui/entity.h"
#include "velloc/text/text_view_state.h"

namespace velloc {

struct TextViewDefaults {
    std::optional<TextViewStyle> style;
    // The default of the second callback slot.
    std::shared_ptr<const CodeHighlighter> code_highlighter;

    TextViewDefaults with_style(TextViewStyle value) && {
        style = std::move(value);
        return std::move(*this);
    }
    void install(ui::App& app) &&;
};

class TextView final : public ui::Element {
public:
    static TextView markdown(ui::ElementId id, SharedString text);
    // Without a text: the view shows what its state holds (with `state`, for streaming).
    static TextView markdown(ui::ElementId id);
    static TextView html(ui::ElementId id, SharedString text);

    TextView style(TextViewStyle value) && {
        m_text_view_style = std::move(value);
        return std::move(*this);
    }
    TextView motion(TextViewMotion value) && {
        m_motion = std::move(value);
        return std::move(*this);
    }
    TextView state(ui::Entity<TextViewState> value) && {
        m_state = std::move(value);
        return std::move(*this);
    }
    TextView selectable(bool value) && {
        m_selectable = value;
        return std::move(*this);
    }
    TextView scrollable(bool value) && {
        m_scrollable = value;
        return std::move(*this);
    }
    TextView copy_markdown_source(bool value) && {
        m_copy_markdown_source = value;
        return std::move(*this);
    }
    TextView line_limit(size_t lines) && {
        m_line_limit = lines;
        return std::move(*this);
    }
    TextView callbacks(TextViewCallbacks value) && {
        m_callbacks = std::move(value);
        return std::move(*this);
    }
    TextView extensions(std::shared_ptr<const MarkdownExtensions> value) && {
        m_extensions = std::move(value);
        return std::move(*this);
    }
    TextView on_reveal(std::function<void(const RevealReport&, ui::Window&, ui::App&)> value) && {
        m_on_reveal = std::move(value);
        return std::move(*this);
    }
    ui::StyleRefinement& element_style() { return m_element_style; }

    const ui::ElementId* element_id() const override { return &m_id; }
    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    TextView(ui::ElementId id, std::optional<SharedString> text, TextViewFormat format)
        : m_id(std::move(id)), m_text(std::move(text)), m_format(format) {}
    std::optional<size_t> effective_line_limit() const { return m_scrollable ? std::nullopt : m_line_limit; }

    ui::ElementId m_id;
    std::optional<SharedString> m_text;
    std::optional<ui::Entity<TextViewState>> m_state;
    std::optional<TextViewStyle> m_text_view_style;
    ui::StyleRefinement m_element_style;
    TextViewCallbacks m_callbacks;
    std::function<void(const RevealReport&, ui::Window&, ui::App&)> m_on_reveal;
    std::shared_ptr<const MarkdownExtensions> m_extensions { std::make_shared<const MarkdownExtensions>() };
    std::optional<TextViewMotion> m_motion;
    std::optional<size_t> m_line_limit;
    bool m_selectable { true };
    bool m_copy_markdown_source { false };
    bool m_scrollable { false };
    TextViewFormat m_format { TextViewFormat::Markdown };

    // Between the phases.
    ui::AnyElement m_subtree;
    std::optional<ui::Pixels> m_clip_line;
    ui::Hitbox m_hitbox {};
    std::vector<std::pair<SelectionEdge, ui::Hitbox>> m_touch_handles;
};

namespace text_view {
// With a handler, hands it the URL; else opens http, https and mailto links with the system.
void handle_link_click(const std::function<void(std::string_view)>& handler, std::string_view url,
                       ui::App& app);
// The line a view limited to lines clips at so that no row shows cut; none for no clip.
std::optional<float> clip_line(float bottom, const std::vector<LineSpan>& spans);
} // namespace text_view

} // namespace velloc

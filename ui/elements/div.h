#pragma once

// The container element: a flexbox node with a style, children, and interactivity. `h_flex`
// is a row with centred items, `v_flex` a column. A div with overflow hidden or scroll clips
// its children; with overflow scroll and an id (or a tracked `ScrollHandle`) it scrolls under
// the wheel and owns the wheel while it can scroll.

#include <memory>
#include <string>
#include <vector>

#include "ui/elements/interactive.h"
#include "ui/elements/text_element.h"

namespace ui {

class Div final : public Element, public Styled<Div>, public InteractiveElement<Div> {
public:
    Div() = default;
    // Moves what was built; the frame state is empty until the div is laid out, and a div is
    // not moved after that.
    Div(Div&& other)
        : m_refinement(std::move(other.m_refinement)), m_interactivity(std::move(other.m_interactivity)),
          m_children(std::move(other.m_children)) {}
    // Safe for `d = std::move(d).child(…)`, where the builder hands back `d` itself.
    Div& operator=(Div&& other) {
        if (this != &other) {
            m_refinement = std::move(other.m_refinement);
            m_interactivity = std::move(other.m_interactivity);
            m_children = std::move(other.m_children);
        }
        return *this;
    }

    StyleRefinement& style_refinement() { return m_refinement; }
    Interactivity& interactivity() {
        if (!m_interactivity) {
            m_interactivity = std::make_unique<Interactivity>();
        }
        return *m_interactivity;
    }

    template<IntoElement E> Div&& child(E&& element) && {
        add_child(into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }
    // A view as a child: rendered when the tree is laid out, keyed by its entity id.
    template<Render V> Div&& child(const Entity<V>& view) && {
        add_child(AnyView(view).into_element());
        return std::move(*this);
    }
    Div&& child(std::string value) && {
        add_child(AnyElement(StyledText(std::move(value))));
        return std::move(*this);
    }
    Div&& child(const char* value) && { return std::move(*this).child(std::string(value)); }
    template<typename R> Div&& children(R&& range) && {
        for (auto&& element : range) {
            add_child(into_any_element(std::move(element)));
        }
        return std::move(*this);
    }
    // Conditional building without breaking the chain.
    template<typename F> Div&& when(bool condition, F&& f) && {
        if (condition) {
            Div result = std::forward<F>(f)(std::move(*this));
            *this = std::move(result);
        }
        return std::move(*this);
    }

    const ElementId* element_id() const override {
        return m_interactivity && m_interactivity->id ? &*m_interactivity->id : nullptr;
    }
    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds<Pixels> bounds, ElementContext& cx) override;
    void paint(Bounds<Pixels> bounds, ElementContext& cx) override;

    // The style as laid out (after request_layout).
    const Style& computed_style() const { return *m_style; }

private:
    void add_child(AnyElement element) {
        // Most divs have a few children: room for four saves growing one at a time.
        if (m_children.capacity() == 0) {
            m_children.reserve(4);
        }
        m_children.push_back(std::move(element));
    }
    // What the builders set, or nothing when none of them did.
    const Interactivity& interaction() const;
    std::optional<ContentMask> overflow_mask(Bounds<Pixels> bounds, float rem) const;
    using ClickListeners = std::shared_ptr<const std::vector<ClickListener>>;
    void register_keyboard_click(DispatchTree& tree, Bounds<Pixels> bounds, const ClickListeners& clicks);
    void register_aux_click(ElementContext& cx, const std::shared_ptr<InteractiveState>& state, uint32_t id);
    void register_listeners(ElementContext& cx, Bounds<Pixels> bounds, const ClickListeners& clicks);

    StyleRefinement m_refinement;
    // Boxed: most divs only lay out and paint, and every div is built and moved each frame.
    std::unique_ptr<Interactivity> m_interactivity;
    std::vector<AnyElement> m_children;

    // Frame state. The style is made by request_layout: divs are built and moved several times
    // a frame before that, and a style is large.
    std::optional<Style> m_style;
    LayoutId m_layout_id;
    std::optional<Hitbox> m_hitbox;
    std::shared_ptr<InteractiveState> m_state;
    std::shared_ptr<ScrollHandle::State> m_scroll;
    Point<Pixels> m_scroll_offset;
    // The click listeners, moved out of the interactivity by the first paint and shared by the
    // pointer, the keyboard and assistive tools.
    ClickListeners m_clicks;
};

inline Div div() {
    return Div();
}
inline Div h_flex() {
    return div().flex().flex_row().items_center();
}
inline Div v_flex() {
    return div().flex().flex_col();
}

} // namespace ui

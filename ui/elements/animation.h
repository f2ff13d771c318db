#pragma once

// One-shot element animations. `with_animation(element, id, {duration, easing}, step)`
// rebuilds the element each frame as `step(element, progress)` with progress eased from 0 to 1.
// The start time is kept under the id, so an element rendered with a new id starts over;
// frames are requested until the end, and under reduce motion the end comes at once.

#include <cmath>
#include <functional>

#include "ui/elements/element_context.h"

namespace ui {

using Easing = std::function<float(float)>;

inline float linear(float t) {
    return t;
}
inline float ease_out_quint(float t) {
    return 1 - std::pow(1 - t, 5.0f);
}

struct Animation {
    Duration duration {};
    Easing easing { linear };
};

template<typename E, typename F> class AnimationElement final : public Element {
public:
    AnimationElement(E element, ElementId id, Animation animation, F step)
        : m_element(std::move(element)), m_id(std::move(id)), m_animation(std::move(animation)),
          m_step(std::move(step)) {}

    const ElementId* element_id() const override { return &m_id; }
    LayoutId request_layout(ElementContext& cx) override {
        Instant now = cx.now();
        Instant start = cx.with_element_state<Instant>([&](std::optional<Instant> state) {
            Instant s = state.value_or(now);
            return std::pair { s, s };
        });
        float t = 1;
        if (!cx.app().reduce_motion() && m_animation.duration.count() > 0) {
            t = std::chrono::duration<float>(now - start) /
                std::chrono::duration<float>(m_animation.duration);
        }
        t = std::clamp(t, 0.0f, 1.0f);
        if (t < 1) {
            cx.request_animation_frame();
        }
        float progress = m_animation.easing ? m_animation.easing(t) : t;
        m_child = into_any_element(m_step(std::move(*m_element), progress));
        m_element.reset();
        return m_child.request_layout(cx);
    }
    void prepaint(Bounds<Pixels>, ElementContext& cx) override { m_child.prepaint(cx); }
    void paint(Bounds<Pixels>, ElementContext& cx) override { m_child.paint(cx); }

private:
    std::optional<E> m_element;
    ElementId m_id;
    Animation m_animation;
    F m_step;
    AnyElement m_child;
};

template<typename E, typename F> auto with_animation(E element, ElementId id, Animation animation, F step) {
    return AnimationElement<E, F>(std::move(element), std::move(id), std::move(animation), std::move(step));
}

} // namespace ui

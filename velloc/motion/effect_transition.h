/*
 * Collects slide and fade effects with a duration and an easing, then wraps an element in an
 * animation that applies them. The builder methods work only on an rvalue and each returns the
 * moved object, so a transition is written as one chain ending in `apply`. On each call the
 * animation callback interpolates every effect at the given progress and sets it on the element.
 */
#pragma once

// A one-shot entrance: fades and slides an element in over a duration, as an element
// animation keyed by the given id (a new id starts it again). Under reduce motion it shows
// the end at once.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "ui/elements/animation.h"
#include "velloc/motion/easing.h"

namespace velloc {

// The value runs from `from` at progress 0 to `to` at progress 1: pixels for the slides, opacity
// for Fade.
struct TransitionEffect {
    enum class Kind : uint8_t { SlideY, SlideX, Fade };
    Kind kind;
    float from;
    float to;
};

class EffectTransition {
public:
    explicit EffectTransition(std::chrono::nanoseconds duration) : m_duration(duration) {}

    // Replaces the default or an earlier easing. It must hold a callable, since calling an empty
    // std::function throws.
    EffectTransition ease(std::function<float(float)> easing) && {
        m_easing = std::make_shared<const std::function<float(float)>>(std::move(easing));
        return std::move(*this);
    }
    EffectTransition fade(float from, float to) && {
        return std::move(*this).add({ TransitionEffect::Kind::Fade, from, to });
    }
    EffectTransition slide_x(float from, float to) && {
        return std::move(*this).add({ TransitionEffect::Kind::SlideX, from, to });
    }
    EffectTransition slide_y(float from, float to) && {
        return std::move(*this).add({ TransitionEffect::Kind::SlideY, from, to });
    }

    // `element` (any styled element) wrapped in the animation under `id`.
    template<typename E> auto apply(E element, ui::ElementId id) && {
        // Captures the shared pointer rather than `this`, because the transition is usually a
        // temporary that is gone before the animation runs.
        ui::Animation animation { std::chrono::duration_cast<ui::Duration>(m_duration),
                                  [easing = m_easing](float t) { return (*easing)(t); } };
        // The effects are copied into the callback for the same reason.
        return ui::with_animation(std::move(element), std::move(id), std::move(animation),
                                  [effects = m_effects](E e, float p) {
                                      for (const TransitionEffect& effect : effects) {
                                          // A slide from -8 to 0 at p = 0.875 gives -8 + 8 * 0.875
                                          // = -1.
                                          float v = effect.from + (effect.to - effect.from) * p;
                                          switch (effect.kind) {
                                          case TransitionEffect::Kind::SlideY:
                                              e = std::move(e).top(ui::px(v));
                                              break;
                                          case TransitionEffect::Kind::SlideX:
                                              e = std::move(e).left(ui::px(v));
                                              break;
                                          case TransitionEffect::Kind::Fade:
                                              e = std::move(e).opacity(v);
                                              break;
                                          }
                                      }
                                      return e;
                                  });
    }

    const std::vector<TransitionEffect>& effects() const { return m_effects; }

private:
    // Appends without replacing: two effects of one kind are both applied, in call order, so the
    // later is set last.
    EffectTransition add(TransitionEffect effect) && {
        m_effects.push_back(effect);
        return std::move(*this);
    }

    std::chrono::nanoseconds m_duration;
    // Starts with an easing in place, so `apply` can dereference it without a null check even when
    // `ease` was not called.
    std::shared_ptr<const std::function<float(float)>> m_easing {
        std::make_shared<const std::function<float(float)>>(ease_out_cubic)
    };
    std::vector<TransitionEffect> m_effects;
};

} // namespace velloc

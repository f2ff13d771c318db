#pragma once

// The progress indicator's accessible container: a render-once component announced as a
// progress indicator with a value in 0…100 (none while indeterminate). It draws nothing
// itself; the caller's children draw the bar or ring.

#include <optional>
#include <string>
#include <vector>

#include "ui/elements/div.h"
#include "velloc/accessibility.h"
#include "velloc/move_assign.h"

namespace velloc {

class Progress : public ui::Styled<Progress> {
public:
    explicit Progress(ui::ElementId id) : m_base(ui::div().id(std::move(id))) {}
    Progress(Progress&&) = default;
    Progress& operator=(Progress&& other) { return move_assign(*this, std::move(other)); }

    ui::StyleRefinement& style_refinement() { return m_style; }
    // Clamped to 0…100.
    Progress&& value(float percent) && {
        m_value = std::clamp(percent, 0.0f, 100.0f);
        return std::move(*this);
    }
    Progress&& indeterminate(bool value) && {
        m_indeterminate = value;
        return std::move(*this);
    }
    Progress&& aria_label(std::string label) && {
        m_aria_label = std::move(label);
        return std::move(*this);
    }
    template<ui::IntoElement E> Progress&& child(E&& element) && {
        m_children.push_back(ui::into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }

    Role role() const { return Role::ProgressIndicator; }
    float stored_value() const { return m_value; }
    // What is announced: the value, or none while indeterminate; the range is always 0…100.
    std::optional<double> numeric_value() const {
        return m_indeterminate ? std::nullopt : std::optional<double>(double(m_value));
    }
    static constexpr double min_value = 0;
    static constexpr double max_value = 100;

    ui::AnyElement into_element() &&;

private:
    ui::Div m_base;
    ui::StyleRefinement m_style;
    std::optional<std::string> m_aria_label;
    std::vector<ui::AnyElement> m_children;
    float m_value { 0 };
    bool m_indeterminate { false };
};

} // namespace velloc

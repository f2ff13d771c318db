/*
 * Uses up the builder to make one element: role and accessible values go on first, then the
 * children, and the caller's style is applied last.
 */
#include "velloc/progress.h"

#include "velloc/styled.h"
#include "velloc/ui_role.h"

namespace velloc {

ui::AnyElement Progress::into_element() && {
    m_base = std::move(m_base).role(to_ui_role(role()));
    // The range goes out together with the value, so an indeterminate indicator sets neither.
    if (auto value = numeric_value()) {
        m_base = std::move(m_base).aria_numeric_value(*value, min_value, max_value);
    }
    if (m_aria_label) {
        m_base = std::move(m_base).aria_label(*m_aria_label);
    }
    for (ui::AnyElement& child : m_children) {
        m_base = std::move(m_base).child(std::move(child));
    }
    return ui::into_any_element(refine_style(std::move(m_base), m_style));
}

} // namespace velloc

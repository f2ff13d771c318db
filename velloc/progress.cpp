#include "velloc/progress.h"

#include "velloc/styled.h"

namespace velloc {

ui::AnyElement Progress::into_element() && {
    for (ui::AnyElement& child : m_children) {
        m_base = std::move(m_base).child(std::move(child));
    }
    return ui::into_any_element(refine_style(std::move(m_base), m_style));
}

} // namespace velloc

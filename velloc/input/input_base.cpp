#include "velloc/input/input_base.h"

namespace velloc {

InputBase InputBase::make(std::string element_id) {
    InputBase shell;
    shell.m_base = ui::div().id(std::move(element_id));
    return shell;
}

std::optional<std::string> InputBase::resolved_role(std::optional<std::string> base_role) const {
    switch (m_role.kind) {
    case RoleOverride::Kind::Default:
        return std::string(text_input_role);
    case RoleOverride::Kind::Keep:
        return base_role;
    case RoleOverride::Kind::Explicit:
        return m_role.role;
    }
    return base_role;
}

ui::Div InputBase::into_div() && {
    ui::Div base = std::move(m_base);
    for (auto& child : m_children) {
        base = std::move(base).child(std::move(child));
    }
    if (m_style) {
        base = m_style(std::move(base));
    }
    if (m_focused && m_styles.focused) {
        base = m_styles.focused(std::move(base));
    }
    if (m_disabled && m_styles.disabled) {
        base = m_styles.disabled(std::move(base));
    }
    return base;
}

} // namespace velloc

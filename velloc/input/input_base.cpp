/*
 * Turns the settings gathered by the builder calls into one container, which into_div assembles by
 * consuming the shell.
 */
#include "velloc/input/input_base.h"

namespace velloc {

InputBase InputBase::make(std::string element_id) {
    InputBase shell;
    shell.m_base = ui::div().id(std::move(element_id));
    return shell;
}

std::optional<ui::Role> InputBase::resolved_role() const {
    switch (m_role.kind) {
    case RoleOverride::Kind::Default:
        return ui::Role::TextField;
    case RoleOverride::Kind::Keep:
        // With no value, into_div skips role() altogether.
        return std::nullopt;
    case RoleOverride::Kind::Explicit:
        return m_role.role;
    }
    return std::nullopt;
}

ui::Div InputBase::into_div() && {
    ui::Div base = std::move(m_base);
    // Role and children go on before the refinements, so each refinement receives a filled
    // container and can still change what was set earlier.
    if (std::optional<ui::Role> role = resolved_role()) {
        base = std::move(base).role(*role);
    }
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

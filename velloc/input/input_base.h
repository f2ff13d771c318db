#pragma once

// InputBase: the unstyled shell element around a text field. It draws nothing of its own: its
// host (the kit's wrapper) gives it a style, a refinement for the focused state and one for the
// disabled state (applied in that order, so the disabled one wins), an accessibility role and
// children. Refinements are builder chains on the shell's container.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/elements/accessibility.h"
#include "ui/elements/div.h"
#include "ui/focus.h"

namespace velloc {

using DivRefinement = std::function<ui::Div(ui::Div)>;

struct InputStyles {
    DivRefinement focused;
    DivRefinement disabled;
};

// Default gives the text-field role, Keep leaves the container's own, Explicit names one.
struct RoleOverride {
    enum class Kind { Default, Keep, Explicit };
    Kind kind { Kind::Default };
    ui::Role role { ui::Role::None };

    static RoleOverride from(std::optional<ui::Role> role) {
        return role ? RoleOverride { Kind::Explicit, *role } : RoleOverride { Kind::Keep, ui::Role::None };
    }
};

class InputBase {
public:
    static InputBase make(std::string element_id);

    InputBase style(DivRefinement refinement) && {
        m_style = std::move(refinement);
        return std::move(*this);
    }
    InputBase styles(const std::function<InputStyles(InputStyles)>& edit) && {
        m_styles = edit(std::move(m_styles));
        return std::move(*this);
    }
    InputBase track_focus(const ui::FocusHandle& handle) && {
        m_base = std::move(m_base).track_focus(handle);
        return std::move(*this);
    }
    InputBase aria_label(std::string label) && {
        m_base = std::move(m_base).aria_label(std::move(label));
        return std::move(*this);
    }
    InputBase child(ui::AnyElement element) && {
        m_children.push_back(std::move(element));
        return std::move(*this);
    }
    InputBase focused(bool on) && {
        m_focused = on;
        return std::move(*this);
    }
    InputBase disabled(bool on) && {
        m_disabled = on;
        return std::move(*this);
    }
    InputBase role(RoleOverride role) && {
        m_role = std::move(role);
        return std::move(*this);
    }

    // The accessibility role the rendered element carries; none when kept and unset.
    std::optional<ui::Role> resolved_role() const;
    // The container with children, style and state refinements applied.
    ui::Div into_div() &&;
    ui::AnyElement render(ui::Window&, ui::App&) && {
        return ui::into_any_element(std::move(*this).into_div());
    }

private:
    ui::Div m_base { ui::div() };
    DivRefinement m_style;
    InputStyles m_styles;
    std::vector<ui::AnyElement> m_children;
    bool m_focused { false };
    bool m_disabled { false };
    RoleOverride m_role;
};

} // namespace velloc

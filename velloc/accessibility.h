#pragma once

// Accessibility roles and labels of the layer's components. They are kept as metadata on the
// components (no system bridge on Linux). `RoleOverride` lets a caller keep a component's own
// role (automatic), remove it (none) or give another.

#include <cstdint>
#include <optional>
#include <string>

namespace velloc {

enum class Role : uint8_t {
    None,
    Button,
    Dialog,
    AlertDialog,
    ProgressIndicator,
    CheckBox,
    ListItem,
    Link,
    Alert,
};

class RoleOverride {
public:
    static RoleOverride automatic() { return RoleOverride(Kind::Automatic, Role::None); }
    static RoleOverride none() { return RoleOverride(Kind::Given, Role::None); }
    static RoleOverride given(Role role) { return RoleOverride(Kind::Given, role); }
    // An absent role is no role.
    static RoleOverride from(std::optional<Role> role) { return role ? given(*role) : none(); }

    bool is_automatic() const { return m_kind == Kind::Automatic; }
    // The role a component gets when its own choice is `own`.
    Role resolve(Role own) const { return is_automatic() ? own : m_role; }
    bool operator==(const RoleOverride&) const = default;

private:
    enum class Kind : uint8_t { Automatic, Given };
    RoleOverride(Kind kind, Role role) : m_kind(kind), m_role(role) {}

    Kind m_kind;
    Role m_role;
};

// Section, row and column of an item in a sectioned list or table.
struct IndexPath {
    uint32_t section { 0 };
    uint32_t row { 0 };
    uint32_t column { 0 };

    bool operator==(const IndexPath&) const = default;
    std::string to_string() const;
};

} // namespace velloc

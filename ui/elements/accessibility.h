#pragma once

// Accessibility metadata of elements: a role, a label, a value and the selected, checked and
// expanded states, and the actions an assistive tool may perform. There is no system bridge on
// Linux; the element layer keeps what each frame declares as a tree of nodes on the window, so
// tests (and a bridge, should one come) can read it and perform the actions.
//     div().id("star").role(Role::CheckBox).aria_label("Starred").aria_checked(starred)

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry/geometry.h"

namespace ui {

class App;
class Window;

enum class Role {
    None,
    Group,
    Button,
    Link,
    CheckBox,
    Tab,
    List,
    ListItem,
    Dialog,
    AlertDialog,
    Alert,
    ProgressIndicator,
    TextField,
    TextArea,
    StaticText,
    Image,
    Menu,
    MenuItem,
};

enum class AccessibilityAction {
    // The element's primary action: a button's press, a link's activation.
    Default,
    Increment,
    Decrement,
    ShowMenu,
};

using AccessibilityActionHandler = std::function<void(Window&, App&)>;

// What an element declares; every field but the role is optional.
struct Accessibility {
    Role role { Role::None };
    // A finer role where the platform names one ("AXApplicationAlert").
    std::optional<std::string> subrole;
    std::optional<std::string> label;
    std::optional<std::string> value;
    std::optional<double> numeric_value;
    std::optional<double> min_value;
    std::optional<double> max_value;
    std::optional<bool> selected;
    std::optional<bool> checked;
    std::optional<bool> expanded;
    std::vector<std::pair<AccessibilityAction, AccessibilityActionHandler>> actions;
};

// One element of a frame's accessibility tree.
struct AccessibilityNode {
    Accessibility info;
    Bounds<Pixels> bounds;
    std::optional<size_t> parent;

    bool has_action(AccessibilityAction action) const;
};

// The nodes one frame declared, in paint order (a parent before its children).
class AccessibilityTree {
public:
    void clear();
    size_t push(Accessibility info, Bounds<Pixels> bounds);
    void pop();

    const std::vector<AccessibilityNode>& nodes() const { return m_nodes; }
    // The first node with this label, for tests and lookups by name.
    const AccessibilityNode* find(std::string_view label) const;
    std::vector<const AccessibilityNode*> children(const AccessibilityNode& node) const;
    // Runs the node's handler for `action` as one update; false when it has none.
    bool perform(const AccessibilityNode& node, AccessibilityAction action, Window& window, App& app) const;

private:
    std::vector<AccessibilityNode> m_nodes;
    std::vector<size_t> m_open;
};

} // namespace ui

#pragma once

// A walk over a frame's accessibility tree as a screen reader would make it: the controls a
// person can act on, each with its role and name, and the faults of the walk — a control
// without a name, or one announced twice (inside a node of the same role and name).

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/elements/accessibility.h"

namespace quenza::test_support {

inline bool is_control(ui::Role role) {
    switch (role) {
    case ui::Role::Button:
    case ui::Role::Link:
    case ui::Role::CheckBox:
    case ui::Role::Tab:
    case ui::Role::TextField:
    case ui::Role::TextArea:
    case ui::Role::MenuItem:
        return true;
    default:
        return false;
    }
}

struct Announced {
    ui::Role role { ui::Role::None };
    std::string label;
    bool operator==(const Announced&) const = default;
};

inline std::vector<Announced> announced_controls(const ui::AccessibilityTree& tree) {
    std::vector<Announced> controls;
    for (const ui::AccessibilityNode& node : tree.nodes()) {
        if (is_control(node.info.role)) {
            controls.push_back({ node.info.role, node.info.label.value_or("") });
        }
    }
    return controls;
}

inline std::vector<std::string> announcement_faults(const ui::AccessibilityTree& tree) {
    std::vector<std::string> faults;
    const auto& nodes = tree.nodes();
    for (const ui::AccessibilityNode& node : nodes) {
        if (!is_control(node.info.role)) {
            continue;
        }
        std::string label = node.info.label.value_or("");
        if (label.empty()) {
            faults.push_back(
                fmt::format("a control of role {} has no name", static_cast<int>(node.info.role)));
        }
        for (auto parent = node.parent; parent; parent = nodes[*parent].parent) {
            const ui::AccessibilityNode& above = nodes[*parent];
            if (above.info.role == node.info.role && above.info.label == node.info.label) {
                faults.push_back(fmt::format("\"{}\" is announced twice", label));
                break;
            }
        }
    }
    return faults;
}

inline size_t count_announced(const std::vector<Announced>& controls, ui::Role role, std::string_view label) {
    size_t count = 0;
    for (const Announced& control : controls) {
        count += control.role == role && control.label == label;
    }
    return count;
}

} // namespace quenza::test_support

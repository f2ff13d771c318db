/*
 * Checks the border colour and the accessibility role that an input shell ends up with. The colour
 * test needs no window: it builds the shell and resolves its style directly. The role test draws
 * three shells in a test window, lets the pending work finish, then finds each shell's
 * accessibility node by its label.
 */
#include "velloc/input/input_base.h"

#include <gtest/gtest.h>

#include "ui/elements/element_context.h"
#include "ui/elements/view.h"
#include "ui/tests/test_app.h"

namespace velloc {
namespace {

TEST(InputBase, DisabledRefinementWinsOverFocused) {
    // The base style has a third colour, so a result equal to a state's colour proves that its
    // refinement was applied over the base.
    auto make = [] {
        return InputBase::make("field")
            .style([](ui::Div d) { return std::move(d).border_color(ui::rgb(0x111111)); })
            .styles([](InputStyles s) {
                s.focused = [](ui::Div d) { return std::move(d).border_color(ui::rgb(0x0000FF)); };
                s.disabled = [](ui::Div d) { return std::move(d).border_color(ui::rgb(0x999999)); };
                return s;
            });
    };
    ui::Div both = make().focused(true).disabled(true).into_div();
    EXPECT_EQ(both.style_refinement().resolve().border_color, ui::rgb(0x999999));
    ui::Div focused = make().focused(true).into_div();
    EXPECT_EQ(focused.style_refinement().resolve().border_color, ui::rgb(0x0000FF));
}

// Shells drawn in a window: the role each resolves is the one its element announces.
struct ShellHost {
    ui::AnyElement render(ui::Window&, ui::Context<ShellHost>&) {
        auto leaf = [] { return ui::into_any_element(ui::div().h(ui::px(20)).w(ui::px(40))); };
        return ui::into_any_element(
            ui::div()
                .size_full()
                .child(InputBase::make("default").aria_label("default").child(leaf()).into_div())
                .child(InputBase::make("keep")
                           .role(RoleOverride::from(std::nullopt))
                           .aria_label("keep")
                           .child(leaf())
                           .into_div())
                .child(InputBase::make("named")
                           .role(RoleOverride::from(ui::Role::TextArea))
                           .aria_label("named")
                           .child(leaf())
                           .into_div()));
    }
};

TEST(InputBase, RolesDefaultKeepOrNameOne) {
    ui::test::TestApp t;
    auto handle = t.open_window([&](ui::Window& w, ui::App& app) {
        ui::set_root_view(w, ui::AnyView(app.new_entity<ShellHost>([] { return ShellHost {}; })));
    });
    // The nodes come from a drawn frame, so the work queued by opening the window has to run
    // before the first lookup.
    t.platform.run_until_parked();
    auto role_of = [&](std::string_view label) -> std::optional<ui::Role> {
        for (const auto& n : ui::element_window(t.window(handle)).accessibility().nodes()) {
            if (n.info.label == label) {
                return n.info.role;
            }
        }
        return std::nullopt;
    };
    EXPECT_EQ(role_of("default"), ui::Role::TextField);
    // A shell without a role may have no node or a node whose role is None, and both pass here. A
    // label that is not found also gives nullopt, so this check alone does not prove that the
    // shell was drawn.
    EXPECT_EQ(role_of("keep").value_or(ui::Role::None), ui::Role::None);
    EXPECT_EQ(role_of("named"), ui::Role::TextArea);
}

} // namespace
} // namespace velloc

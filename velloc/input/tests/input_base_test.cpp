#include "velloc/input/input_base.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

TEST(InputBase, DisabledRefinementWinsOverFocused) {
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

TEST(InputBase, RolesDefaultKeepOrNameOne) {
    EXPECT_EQ(InputBase::make("a").resolved_role(), std::string(text_input_role));
    EXPECT_EQ(InputBase::make("b").role(RoleOverride::from(std::nullopt)).resolved_role(), std::nullopt);
    EXPECT_EQ(InputBase::make("c").role(RoleOverride::from("search")).resolved_role(), "search");
}

} // namespace
} // namespace velloc

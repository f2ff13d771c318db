/*
 * Checks the scene's final command order by painting quads whose x serves as their label and
 * turning the command list into a short string. Masks and layers appear in it as brackets, so
 * nesting and paint order are compared together. A death test covers mismatched pops.
 */
#include "ui/scene/scene.h"

#include <gtest/gtest.h>

namespace {

using ui::Bounds;
using ui::Pixels;
using ui::px;

// The x of each quad in paint order, with brackets shown as letters.
std::string order(const ui::Scene& scene) {
    std::string out;
    for (const ui::SceneCommand* command : scene.commands()) {
        if (auto* quad = std::get_if<ui::Quad>(command))
            out += std::to_string(int(quad->bounds.origin.x.value));
        else if (auto* mask = std::get_if<ui::PushContentMask>(command))
            out += "[" + std::to_string(int(mask->mask.bounds.origin.x.value));
        else if (std::holds_alternative<ui::PopContentMask>(*command))
            out += "]";
        else if (std::holds_alternative<ui::PushLayer>(*command))
            out += "(";
        else if (std::holds_alternative<ui::PopLayer>(*command))
            out += ")";
        // Added after every command, so the expected strings end in a space.
        out += " ";
    }
    return out;
}

// Black, because a transparent quad would be skipped.
ui::Quad quad_at(float x) {
    return ui::fill({ { px(x), px(0) }, { px(1), px(1) } }, ui::black());
}

TEST(Scene, DeferredSectionsPaintLastByPriorityOutsideTheEnclosingMasksAndLayers) {
    ui::Scene scene;
    scene.paint_quad(quad_at(1));
    scene.push_content_mask({ { { px(7), px(0) }, { px(50), px(50) } } });
    scene.push_deferred(2);
    scene.paint_quad(quad_at(2));
    scene.pop_deferred();
    scene.push_layer(0.5f);
    scene.push_deferred(1);
    scene.paint_quad(quad_at(3));
    scene.pop_deferred();
    scene.paint_quad(quad_at(4));
    scene.pop_layer();
    scene.pop_content_mask();
    scene.push_deferred(1);
    scene.paint_quad(quad_at(5));
    scene.pop_deferred();
    scene.paint_quad(quad_at(6));

    // Quads 3 and 5 share priority 1 and keep their order, ahead of quad 2 with priority 2. Quads
    // 2 and 3 were painted while the mask was pushed but come after its closing bracket.
    EXPECT_EQ(order(scene), "1 [7 ( 4 ) ] 6 3 5 2 ");
    EXPECT_EQ(scene.primitive_count(), 6u);
}

TEST(Scene, ClosesBracketsLeftOpenAndSkipsInvisiblePrimitives) {
    ui::Scene scene;
    // Above the allowed range, so it is stored as 1.
    scene.push_layer(2.0f);
    scene.push_content_mask({ { { px(9), px(0) }, { px(5), px(5) } } });
    scene.paint_quad(ui::fill({ {}, { px(5), px(5) } }, ui::transparent_black()));
    scene.paint_quad(quad_at(1));
    // The mask closes before the layer, the reverse of how they were opened.
    EXPECT_EQ(order(scene), "( [9 1 ] ) ");
    EXPECT_EQ(std::get<ui::PushLayer>(*scene.commands()[0]).opacity, 1.0f);
    // Also forgets the two brackets still open, so no closing pops remain.
    scene.clear();
    EXPECT_EQ(order(scene), "");
}

TEST(SceneDeathTest, PoppingTheWrongBracketAborts) {
    ui::Scene scene;
    scene.push_layer(1);
    // The layer is on top of the bracket stack, so popping a mask ends the process; the text
    // matches part of the fatal message.
    EXPECT_DEATH(scene.pop_content_mask(), "out of order");
}

} // namespace

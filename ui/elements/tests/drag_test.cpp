/*
 * Drives simulated mouse and key input through a headless window to check typed drag and drop:
 * when a press becomes a drag, where the preview is drawn, which target gets the drop and how the
 * drag ends. DragScene builds the element tree on each render and records drops, moves and the
 * grab offset. Its listeners hold a pointer to it, so it is declared before the ElementTest and
 * outlives it.
 */
#include <gtest/gtest.h>

#include "ui/elements/tests/element_fixture.h"

namespace ui {
namespace {

using test::ElementTest;

using test::at;

// Targets are matched by the payload's C++ type, so a TaskDrag passes over a target that takes
// OtherDrag, whatever the number is.
struct TaskDrag {
    int task { 0 };
};
struct OtherDrag {};

// A plain green square, so that a single pixel tells whether and where the preview was drawn.
struct Preview {
    AnyElement render(Window&, Context<Preview>&) {
        return into_any_element(div().size(px(10)).bg(rgb(0x00ff00)));
    }
};

// A source at (0,0) 20×20; an outer target (40..200 × 0..200) for TaskDrag holding an inner
// target (60..100 × 60..100) that takes OtherDrag only, and a TaskDrag target inside it.
struct DragScene {
    std::vector<std::string> drops;
    std::vector<Point<Pixels>> moves;
    std::optional<Point<Pixels>> grab_offset;

    AnyElement build() {
        // Makes a listener that records its target's name. The `const auto&` parameter lets one
        // lambda serve both payload types, and the name is captured by copy because the outer
        // parameter is gone by the time a drop comes.
        auto drop = [this](std::string name) {
            return [this, name](const auto&, Window&, App&) { drops.push_back(name); };
        };
        return into_any_element(
            div()
                .size_full()
                .relative()
                .child(div()
                           .id("source")
                           .absolute()
                           .top(px(0))
                           .left(px(0))
                           .size(px(20))
                           .bg(rgb(0x000000))
                           .on_drag(TaskDrag { 7 },
                                    [this](const TaskDrag&, Point<Pixels> offset, Window&, App& app) {
                                        // The offset is measured from the source's corner to the
                                        // press; with the source at the origin it equals the
                                        // window position of the press.
                                        grab_offset = offset;
                                        return app.new_entity<Preview>(
                                            [](Context<Preview>&) { return Preview {}; });
                                    }))
                .child(
                    div()
                        .id("outer")
                        .absolute()
                        .top(px(0))
                        .left(px(40))
                        .w(px(160))
                        .h(px(200))
                        .on_drop<TaskDrag>(drop("outer"))
                        .on_drag_move<TaskDrag>([this](const DragMoveEvent<TaskDrag>& e, Window&, App& app) {
                            EXPECT_EQ(e.drag(app).task, 7);
                            moves.push_back(e.position());
                        })
                        .child(div()
                                   .id("middle")
                                   .absolute()
                                   .top(px(60))
                                   .left(px(20))
                                   .size(px(40))
                                   .on_drop<OtherDrag>(drop("middle"))
                                   .child(div()
                                              .id("inner")
                                              .size(px(20))
                                              .drag_over<TaskDrag>([](StyleRefinement s) {
                                                  // The inner target spans 60..80 on both axes (40 +
                                                  // 20 across, 60 down), so the tests read this red at
                                                  // (75, 75).
                                                  return std::move(s).bg(rgb(0xff0000));
                                              })
                                              .on_drop<TaskDrag>(drop("inner"))))));
    }
};

TEST(DragAndDrop, ATypedPayloadDropsOnTheInnermostMatchingTarget) {
    DragScene scene;
    ElementTest e([&](Window&, App&) { return scene.build(); });
    auto& w = e.platform_window();
    App& app = e.t.app;

    w.simulate_mouse_down(at(5, 5));
    // One pixel on each axis is too short a way to count as a drag; the move to (30, 30) is long
    // enough.
    w.simulate_mouse_move(at(6, 6));
    EXPECT_FALSE(has_active_drag(app)) << "below the threshold";
    w.simulate_mouse_move(at(30, 30));
    ASSERT_TRUE(has_active_drag(app));
    // The offset comes from the press at (5, 5), not from the move that started the drag. The
    // preview's corner is therefore 30 - 5 = 25 on each axis.
    EXPECT_EQ(scene.grab_offset, at(5, 5));
    // The preview is drawn with the grab point under the pointer.
    EXPECT_EQ(active_drag_preview_bounds(app), (Bounds<Pixels> { at(25, 25), { px(10), px(10) } }));
    // The preview covers 25..35, so (28, 28) lies inside it.
    EXPECT_EQ(w.last_frame().pixel(28, 28), 0xff00ff00u);

    // Here the preview covers 60..70, which leaves (75, 75) showing the inner target's own fill.
    w.simulate_mouse_move(at(65, 65));
    EXPECT_EQ(w.last_frame().pixel(75, 75), 0xffff0000u) << "drag-over style while the drag hovers";
    EXPECT_EQ(scene.moves.back(), at(65, 65));
    size_t moves = scene.moves.size();
    // x = 10 is left of the outer target, which starts at 40, yet its move listener is still
    // called once more.
    w.simulate_mouse_move(at(10, 150));
    EXPECT_EQ(scene.moves.size(), moves + 1) << "drag moves arrive wherever the pointer is";
    EXPECT_NE(w.last_frame().pixel(75, 75), 0xffff0000u);

    // The pointer goes back over the inner target before the release. The outer one also takes
    // TaskDrag and contains this point, but gets no drop.
    w.simulate_mouse_move(at(65, 65));
    w.simulate_mouse_up(at(65, 65));
    EXPECT_EQ(scene.drops, (std::vector<std::string> { "inner" }));
    EXPECT_FALSE(has_active_drag(app));
    EXPECT_NE(w.last_frame().pixel(75, 75), 0xffff0000u) << "the highlight goes with the drag";

    // Over the middle target, which takes another type: the outer one gets it.
    scene.drops.clear();
    // (95, 95) is inside the middle target's 60..100 but past the inner one's edge at 80.
    w.simulate_drag(at(5, 5), at(95, 95));
    EXPECT_EQ(scene.drops, (std::vector<std::string> { "outer" }));

    // Released where no target is: the drag just ends.
    scene.drops.clear();
    w.simulate_drag(at(5, 5), at(20, 150));
    EXPECT_TRUE(scene.drops.empty());
    EXPECT_FALSE(has_active_drag(app));
}

TEST(DragAndDrop, EscapeStopsTheDrag) {
    DragScene scene;
    ElementTest e([&](Window&, App&) { return scene.build(); });
    auto& w = e.platform_window();
    w.simulate_mouse_down(at(5, 5));
    w.simulate_mouse_move(at(65, 65));
    ASSERT_TRUE(has_active_drag(e.t.app));
    w.simulate_keystrokes("escape");
    EXPECT_FALSE(has_active_drag(e.t.app));
    EXPECT_NE(w.last_frame().pixel(75, 75), 0xffff0000u);
    // This release is over the inner target, which would have recorded a drop had the drag still
    // been alive.
    w.simulate_mouse_up(at(65, 65));
    EXPECT_TRUE(scene.drops.empty());
}

// A payload made on demand is made once, when the press has moved far enough, from what holds
// then: frames that start no drag never make it.
TEST(DragAndDrop, APayloadMadeOnDemandIsMadeWhenTheDragStarts) {
    int made = 0;
    int task = 1;
    std::optional<int> previewed;
    ElementTest e([&](Window&, App&) {
        return into_any_element(div().size_full().child(div().id("source").size(px(20)).on_drag_with(
            [&](Window&, App&) {
                ++made;
                return TaskDrag { task };
            },
            [&](const TaskDrag& drag, Point<Pixels>, Window&, App& app) {
                previewed = drag.task;
                return app.new_entity<Preview>([](Context<Preview>&) { return Preview {}; });
            })));
    });
    auto& w = e.platform_window();
    App& app = e.t.app;
    // With the frame drawn by the constructor this makes at least three frames, none of which may
    // call the payload function.
    e.redraw();
    e.redraw();
    EXPECT_EQ(made, 0);
    // Set after the frames above were built: a payload made during those renders would hold 1, so
    // the 9 seen below shows when it was made.
    task = 9;
    w.simulate_mouse_down(at(5, 5));
    w.simulate_mouse_move(at(6, 6));
    EXPECT_EQ(made, 0) << "below the threshold";
    w.simulate_mouse_move(at(30, 30));
    ASSERT_TRUE(has_active_drag(app));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(previewed, 9);
    // The payload kept by the active drag holds the same value that the preview builder was given.
    EXPECT_EQ(active_drag_payload<TaskDrag>(app)->task, 9);
    // Further moves and the release use the payload already made, so the count stays at 1.
    w.simulate_mouse_move(at(60, 60));
    w.simulate_mouse_up(at(60, 60));
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(has_active_drag(app));
}

} // namespace
} // namespace ui

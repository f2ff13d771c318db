/*
 * Builds small paths through chained builder calls and checks the verbs, points and bounds that
 * come out, or that the build fails. Arc results are judged mainly by their bounds, which show the
 * side and the centre the curve turned about. Tables of cases cover the refused paths and the arc
 * flags.
 */
#include "ui/scene/path.h"

#include <gtest/gtest.h>

namespace {

using ui::PathBuilder;
using ui::PathCommand;
using ui::Pixels;
using ui::Point;
using ui::px;
using Verb = PathCommand::Verb;

// Reduces a path to its verbs, so that one comparison checks both the number and the order of
// commands.
std::vector<Verb> verbs(const ui::Path& path) {
    std::vector<Verb> out;
    for (const PathCommand& c : path.commands)
        out.push_back(c.verb);
    return out;
}

// The move to (0, 0) gives way to the one at (1, 1), the line to (1, 1) has no length, and the
// second line to (5, 1) repeats a point. The second close and the last move draw nothing, which
// leaves four commands.
TEST(PathBuilder, DropsRepeatedPointsAndEmptySubPaths) {
    auto path = PathBuilder::fill()
                    .move_to({ px(0), px(0) })
                    .move_to({ px(1), px(1) })
                    .line_to({ px(1), px(1) })
                    .line_to({ px(5), px(1) })
                    .line_to({ px(5), px(1) })
                    .line_to({ px(5), px(5) })
                    .close()
                    .close()
                    .move_to({ px(9), px(9) })
                    .build();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(verbs(*path), (std::vector<Verb> { Verb::Move, Verb::Line, Verb::Line, Verb::Close }));
    // The dropped moves to (0, 0) and (9, 9) must not widen the bounds either.
    EXPECT_EQ(path->bounds, ui::Bounds<Pixels>::from_corners({ px(1), px(1) }, { px(5), px(5) }));
}

TEST(PathBuilder, RefusesPathsThatDrawNothing) {
    struct Case {
        const char* name;
        PathBuilder builder;
    };
    // The chained calls return a reference to a temporary builder, so each case moves it into the
    // table before the temporary ends. One NaN coordinate is enough to refuse a path, and a real
    // line is still refused when its stroke width is zero.
    Case cases[] = {
        { "empty", PathBuilder::fill() },
        { "moves only", std::move(PathBuilder::fill().move_to({ px(1), px(2) }).move_to({ px(3), px(4) })) },
        { "a point",
          std::move(PathBuilder::fill().move_to({ px(1), px(2) }).line_to({ px(1), px(2) }).close()) },
        { "not a number",
          std::move(PathBuilder::fill().move_to({ px(0), px(0) }).line_to({ px(NAN), px(2) })) },
        { "zero stroke",
          std::move(PathBuilder::stroke(px(0)).move_to({ px(0), px(0) }).line_to({ px(1), px(2) })) },
    };
    for (Case& c : cases)
        EXPECT_FALSE(c.builder.build().has_value()) << c.name;
}

// The end points are 20 apart, the full diameter for radius 10, so the centre is (10, 0) and only
// the direction picks the side.
TEST(PathBuilder, ArcsEndExactlyAndBulgeToTheChosenSide) {
    struct Case {
        bool large_arc;
        bool clockwise;
        // A clockwise half circle from left to right bulges up (y grows downwards).
        float expected_top;
        float expected_bottom;
    };
    const Case cases[] = {
        { false, true, -10, 0 },
        { false, false, 0, 10 },
    };
    for (const Case& c : cases) {
        auto path = PathBuilder::stroke(px(1))
                        .move_to({ px(0), px(0) })
                        .arc_to(px(10), c.large_arc, c.clockwise, { px(20), px(0) })
                        .build();
        ASSERT_TRUE(path.has_value());
        const PathCommand& last = path->commands.back();
        EXPECT_EQ(last.verb, Verb::Cubic);
        // Compared exactly, without a tolerance: the last curve must end on the point the caller
        // gave, not on one rounded by the arc's arithmetic.
        EXPECT_EQ(last.points[2], (Point<Pixels> { px(20), px(0) }));
        // The quarter-circle Béziers' control points reach the circle's extremes and no further.
        EXPECT_NEAR(path->bounds.top().value, c.expected_top, 0.01f);
        EXPECT_NEAR(path->bounds.bottom().value, c.expected_bottom, 0.01f);
    }
}

// Two circles of radius 10 pass through (10, 0) and (20, 10), with centres (10, 10) and (20, 0).
// The first two cases use the first centre, for its quarter and its remaining three quarters. The
// third turns about (20, 0), yet its quarter fills the same box as the first.
TEST(PathBuilder, QuarterArcsTurnAboutTheRightCentre) {
    struct Case {
        bool large_arc;
        bool clockwise;
        // Bounds of the arc from the top of a radius-10 circle about (10, 10) to its right.
        float left, top, right, bottom;
    };
    const Case cases[] = {
        { false, true, 10, 0, 20, 10 },
        { true, false, 0, 0, 20, 20 },
        { false, false, 10, 0, 20, 10 },
    };
    for (const Case& c : cases) {
        auto path = PathBuilder::fill()
                        .move_to({ px(10), px(0) })
                        .arc_to(px(10), c.large_arc, c.clockwise, { px(20), px(10) })
                        .build();
        ASSERT_TRUE(path.has_value());
        EXPECT_NEAR(path->bounds.left().value, c.left, 0.01f) << c.large_arc << c.clockwise;
        EXPECT_NEAR(path->bounds.top().value, c.top, 0.01f) << c.large_arc << c.clockwise;
        EXPECT_NEAR(path->bounds.right().value, c.right, 0.01f) << c.large_arc << c.clockwise;
        EXPECT_NEAR(path->bounds.bottom().value, c.bottom, 0.01f) << c.large_arc << c.clockwise;
    }
}

TEST(PathBuilder, TranslateMovesEarlierAndLaterPoints) {
    auto path = PathBuilder::fill()
                    .move_to({ px(0), px(0) })
                    .line_to({ px(10), px(0) })
                    .translate({ px(5), px(7) })
                    .line_to({ px(10), px(10) })
                    .build();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->commands[0].points[0], (Point<Pixels> { px(5), px(7) }));
    // Translating adds no command, so index 2 is the line added afterwards: (10, 10) plus (5, 7)
    // gives (15, 17).
    EXPECT_EQ(path->commands[2].points[0], (Point<Pixels> { px(15), px(17) }));
}

} // namespace

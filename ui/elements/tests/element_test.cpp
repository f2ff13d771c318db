/*
 * Checks the element system through whole frames in a headless window: pixels, state kept between
 * frames, nested views, measuring, text wrapping, overlays and animations. Many build closures
 * capture the test's locals by reference, so a test can change an input, redraw and read what the
 * frames recorded. Where a test needs an ElementContext it uses a canvas, whose first callback
 * runs in prepaint and whose second runs in paint.
 */
#include <gtest/gtest.h>

#include "ui/elements/anchored.h"
#include "ui/elements/animation.h"
#include "ui/elements/canvas.h"
#include "ui/elements/deferred.h"
#include "ui/elements/tests/element_fixture.h"

namespace ui {
namespace {

using test::ElementTest;

TEST(Elements, RendersNestedDivsIntoTheWindowPixels) {
    ElementTest e([](Window&, App&) {
        return into_any_element(
            div().size_full().bg(rgb(0xffffff)).child(div().w(px(20)).h(px(10)).bg(rgb(0xff0000))));
    });
    const PixelBuffer& frame = e.platform_window().last_frame();
    // (5, 5) is inside the 20×10 child and (30, 5) is past its right edge. Pixels read as alpha,
    // red, green, blue, so an opaque 0xff0000 comes back as 0xffff0000.
    EXPECT_EQ(frame.pixel(5, 5), 0xffff0000u);
    EXPECT_EQ(frame.pixel(30, 5), 0xffffffffu);
}

// Element state lives while an element with the same global id renders in consecutive frames.
TEST(Elements, ElementStateIsKeptOnlyWhileRenderedInConsecutiveFrames) {
    bool show = true;
    std::vector<int> seen;
    ElementTest e([&](Window&, App&) {
        // Built in every frame but put into the tree only while show is true; when it is left out,
        // its callback doesn't run and its state isn't asked for.
        auto counter = canvas(
            [&](Bounds<Pixels>, ElementContext& cx) {
                cx.with_global_id("counter", [&] {
                    // The callback gets the previous value, or nothing the first time, and returns
                    // a pair: the result of the call, then the state to keep.
                    seen.push_back(cx.with_element_state<int>([](std::optional<int> n) {
                        int next = n.value_or(0) + 1;
                        return std::pair { next, next };
                    }));
                });
            },
            [](Bounds<Pixels>, ElementContext&) {});
        return into_any_element(
            div().id("root").when(show, [&](Div d) { return std::move(d).child(std::move(counter)); }));
    });
    e.redraw();
    show = false;
    e.redraw();
    show = true;
    e.redraw();
    // Two frames in a row count 1 and 2. The hidden frame records nothing and drops the state, so
    // the next one starts again at 1.
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 1 }));
}

// State asked for again later in the same frame carries on from the first ask, and the last
// value of the frame is what the next frame starts from; a state type that cannot be assigned
// is kept as well.
TEST(Elements, StateAskedForTwiceInAFrameCarriesOn) {
    // The const member removes assignment, so the stored value can be replaced only by
    // constructing a new one.
    struct Fixed {
        const int value;
    };
    std::vector<int> seen;
    std::vector<int> fixed;
    // Runs in both prepaint and paint, so each frame asks twice. The int and the Fixed share the
    // id "counter" but are separate states, told apart by type.
    auto bump = [&](ElementContext& cx) {
        cx.with_global_id("counter", [&] {
            seen.push_back(cx.with_element_state<int>([](std::optional<int> n) {
                int next = n.value_or(0) + 1;
                return std::pair { next, next };
            }));
            fixed.push_back(cx.with_element_state<Fixed>([](std::optional<Fixed> f) {
                int next = f ? f->value * 2 : 1;
                return std::pair { next, Fixed { next } };
            }));
        });
    };
    ElementTest e([&](Window&, App&) {
        return into_any_element(
            div().id("root").child(canvas([&](Bounds<Pixels>, ElementContext& cx) { bump(cx); },
                                          [&](Bounds<Pixels>, ElementContext& cx) { bump(cx); })));
    });
    e.redraw();
    // Two frames with two asks each: the count reaches 4 and the doubling runs 1, 2, 4, 8. Had
    // paint's value been lost between frames, the second frame would have started from an older
    // one.
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(fixed, (std::vector<int> { 1, 2, 4, 8 }));
}

// One element keeps state of several kinds: a scrolling list that also takes clicks keeps its
// press between frames next to its scroll offset.
TEST(Elements, AnElementKeepsStateOfEachKindItAsksFor) {
    int clicks = 0;
    ElementTest e([&](Window&, App&) {
        // The 500 px child is taller than the 200 px window, so the list really scrolls and has an
        // offset to keep as well as the press.
        return into_any_element(div()
                                    .id("list")
                                    .size_full()
                                    .overflow_y_scroll()
                                    .on_click([&](const ClickEvent&, Window&, App&) { ++clicks; })
                                    .child(div().w(px(10)).h(px(500))));
    });
    e.platform_window().simulate_mouse_down({ px(5), px(5) });
    // A whole frame passes between press and release. The click counts only if the press is
    // remembered across it.
    e.redraw();
    e.platform_window().simulate_mouse_up({ px(5), px(5) });
    EXPECT_EQ(clicks, 1);
}

// The statement runs in a child process, so its abort doesn't end the test run, and the pattern is
// matched against what it prints to stderr. The window is created inside the statement because the
// constructor draws the first frame, where the failure happens.
TEST(ElementsDeathTest, NestedElementStateOfOneElementStopsTheProgram) {
    EXPECT_DEATH(
        {
            ElementTest e([&](Window&, App&) {
                return into_any_element(canvas(
                    [&](Bounds<Pixels>, ElementContext& cx) {
                        cx.with_global_id("counter", [&] {
                            cx.with_element_state<int>([&](std::optional<int>) {
                                // Asks for the same id and the same type while the outer callback
                                // still has the state out, which is the case that must stop the
                                // program.
                                cx.with_element_state<int>([](std::optional<int>) {
                                    return std::pair { 0, 0 };
                                });
                                return std::pair { 0, 0 };
                            });
                        });
                    },
                    [](Bounds<Pixels>, ElementContext&) {}));
            });
        },
        "already in use");
}

TEST(Elements, KeyedStateEntitySurvivesFramesAndIdsAreScopedByParent) {
    std::vector<EntityId> ids;
    ElementTest e([&](Window& w, App&) {
        // The name and the number together make the key, so two states of one type under "list"
        // stay separate.
        auto a = use_keyed_state<int>(w, ElementId("list", 1), [] { return 0; });
        auto b = use_keyed_state<int>(w, ElementId("list", 2), [] { return 0; });
        ids.push_back(a.entity_id());
        ids.push_back(b.entity_id());
        return into_any_element(div());
    });
    e.redraw();
    // Each frame adds two ids. Entries 0 and 2 are the first key in frames one and two, and
    // entries 1 and 3 are the second key.
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(ids[0], ids[2]);
    EXPECT_EQ(ids[1], ids[3]);
}

struct Counter {
    int renders = 0;
    AnyElement render(Window& window, Context<Counter>&) {
        ++renders;
        // Checked during the render itself, since the inherited style is in force only while the
        // parent is being drawn.
        EXPECT_EQ(text_style(window).font_size, px(20)) << "text style inherited from the parent view";
        return into_any_element(div().size(px(10)).bg(rgb(0x00ff00)));
    }
};

TEST(Elements, ViewsNestAsChildrenAndInheritTheTextStyle) {
    std::optional<Entity<Counter>> counter;
    ElementTest e([&](Window&, App& app) {
        if (!counter) {
            counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter {}; });
        }
        return into_any_element(div().size_full().text_size(px(20)).p(px(5)).child(*counter));
    });
    // The 5 px padding puts the 10 px child at 5..15 on both axes, so (7, 7) is inside it.
    EXPECT_EQ(e.platform_window().last_frame().pixel(7, 7), 0xff00ff00u);
    EXPECT_EQ(counter->read(e.t.app).renders, 1);
    // Nothing in the counter changes; the notify alone has to cause the second render. The count
    // is read after the platform has run its pending work.
    counter->update(e.t.app, [](Counter&, Context<Counter>& cx) { cx.notify(); });
    e.t.platform.run_until_parked();
    EXPECT_EQ(counter->read(e.t.app).renders, 2) << "a child view's notify redraws the window";
}

TEST(Elements, LayoutAsRootMeasuresAtMaxContentInsidePrepaint) {
    Size<Pixels> measured;
    Bounds<Pixels> placed;
    ElementTest e([&](Window&, App&) {
        return into_any_element(div().size_full().child(canvas(
            [&](Bounds<Pixels>, ElementContext& cx) {
                // This tree is not a child of the canvas: the callback lays it out and places it
                // by hand. It has to be measured before prepaint_at, which only gives the measured
                // box its position.
                auto inner = into_any_element(
                    div().flex_row().child(div().w(px(30)).h(px(5))).child(div().w(px(12)).h(px(9))));
                measured = inner.layout_as_root(
                    { AvailableSpace::max_content(), AvailableSpace::max_content() }, cx);
                inner.prepaint_at({ px(50), px(60) }, cx);
                placed = inner.bounds();
                // The value returned from prepaint is what paint receives as its int& argument.
                return 0;
            },
            [](Bounds<Pixels>, int&, ElementContext&) {})));
    });
    // The row is as wide as its children together, 30 + 12 = 42, and as tall as the taller one, 9.
    EXPECT_EQ(measured, (Size<Pixels> { px(42), px(9) }));
    EXPECT_EQ(placed, (Bounds<Pixels> { { px(50), px(60) }, { px(42), px(9) } }));
}

// Layout measures a text at min-content, max-content and at the width it gets, all in one
// frame; every answer must match the text laid out on its own at that width.
TEST(Elements, TextMeasuresTheSameAtEveryWidthAFrameAsksFor) {
    enum class Wrap { Normal, Nowrap, Truncate };
    struct Case {
        const char* text;
        Wrap wrap;
        float width;
    };
    const Case cases[] = {
        { "Wrapped words run onto more rows\nthen a short one\nand a third", Wrap::Normal, 70 },
        { "Short\nthen a second line far wider than the box", Wrap::Normal, 70 },
        { "Fits", Wrap::Normal, 150 },
        { "A first line far too long for the box\nshort\nanother line that is cut", Wrap::Truncate, 60 },
        { "A first line far too long\nshort", Wrap::Nowrap, 60 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Size<Pixels> fixed, widest, narrowest;
        std::vector<TextRow> at_width, unwrapped;
        std::optional<Pixels> narrowest_expected;
        ElementTest e([&](Window&, App&) {
            return into_any_element(div().size_full().child(canvas(
                [&](Bounds<Pixels>, ElementContext& cx) {
                    // Every measured copy gets the same font size and line height. They must match
                    // the TextStyle filled in below, or the two sides would be measuring different
                    // text.
                    auto styled = [&](Div d) {
                        d = std::move(d).text_size(px(10)).line_height(px(14));
                        if (c.wrap == Wrap::Nowrap) {
                            d = std::move(d).whitespace_nowrap();
                        } else if (c.wrap == Wrap::Truncate) {
                            d = std::move(d).truncate();
                        }
                        return into_any_element(std::move(d).child(c.text));
                    };
                    const Size<AvailableSpace> max { AvailableSpace::max_content(), AvailableSpace::max_content() };
                    fixed = styled(div().w(px(c.width))).layout_as_root(max, cx);
                    widest = styled(div()).layout_as_root(max, cx);
                    narrowest = styled(div()).layout_as_root(
                        { AvailableSpace::min_content(), AvailableSpace::max_content() }, cx);

                    // The expected rows come from calling the text layout directly, with no
                    // element involved, once at the case's width and once with no width limit.
                    TextStyle style = cx.text_style();
                    style.font_size = px(10);
                    style.line_height = TextLength { false, 14 };
                    // Truncated text is laid out without wrapping as well; the ellipsis flag is
                    // what sets it apart from plain nowrap.
                    style.white_space = c.wrap == Wrap::Normal ? WhiteSpace::Normal : WhiteSpace::Nowrap;
                    style.ellipsis = c.wrap == Wrap::Truncate;
                    at_width = layout_text_rows(cx.text_system(), c.text, style, nullptr, px(c.width));
                    unwrapped = layout_text_rows(cx.text_system(), c.text, style, nullptr, std::nullopt);
                    return 0;
                },
                [](Bounds<Pixels>, int&, ElementContext&) {})));
        });
        // The width of the widest row, rounded up to a whole pixel because the measured sizes are:
        // 41.2 would be compared as 42.
        auto widest_of = [](const std::vector<TextRow>& rows) {
            Pixels w;
            for (const TextRow& row : rows) {
                w = std::max(w, row.line.width());
            }
            return w.ceil();
        };
        // The width is the one asked for, and the height follows from the number of rows: three
        // rows of 14 px give 42.
        EXPECT_EQ(fixed, (Size<Pixels> { px(c.width), px(14) * float(at_width.size()) }));
        EXPECT_EQ(widest, (Size<Pixels> { widest_of(unwrapped), px(14) * float(unwrapped.size()) }));
        if (c.wrap == Wrap::Truncate) {
            EXPECT_EQ(narrowest.width, px(0)) << "cut text shrinks to nothing";
        } else if (c.wrap == Wrap::Nowrap) {
            EXPECT_EQ(narrowest.width, widest_of(unwrapped)) << "unwrapped lines are as narrow as it gets";
        } else if (std::string_view(c.text).find(' ') != std::string_view::npos) {
            // Narrower means more rows, so the text has to grow in height as it loses width.
            EXPECT_LT(narrowest.width, widest.width) << "wrapping text narrows to its longest word";
            EXPECT_GT(narrowest.height, widest.height);
        } else {
            // Only "Fits" comes here: it may wrap but has no space to break at, so both
            // measurements agree.
            EXPECT_EQ(narrowest, widest) << "one word is as narrow as it gets";
        }
    }
}

TEST(Elements, AnchoredContentStaysInsideTheWindow) {
    ElementTest e([&](Window&, App&) {
        // Placed down and to the right of its anchor, the 50×40 popup would span 180..230 ×
        // 190..230 and leave the 200 px window on both axes.
        return into_any_element(div().size_full().bg(white()).child(
            anchored()
                .position({ px(180), px(190) })
                .child(div().id("popup").w(px(50)).h(px(40)).bg(rgb(0x0000ff)))));
    });
    const PixelBuffer& frame = e.platform_window().last_frame();
    // Flipped to the other side of the anchor on both axes: it spans 130..180 × 150..190.
    EXPECT_EQ(frame.pixel(131, 151), 0xff0000ffu);
    EXPECT_EQ(frame.pixel(179, 189), 0xff0000ffu);
    // The points checked above are just inside two opposite corners. These lie just outside: left
    // of the popup, above it, and past the anchor, where it would have been without the flip.
    EXPECT_EQ(frame.pixel(128, 151), 0xffffffffu);
    EXPECT_EQ(frame.pixel(131, 148), 0xffffffffu);
    EXPECT_EQ(frame.pixel(181, 191), 0xffffffffu);
}

TEST(Elements, DeferredContentPaintsOnTopInPriorityOrder) {
    ElementTest e([&](Window&, App&) {
        // Three squares in the same place, so the pixel shows whichever was painted last. In tree
        // order that would be red, but deferred content comes after it, and priority 5 paints over
        // priority 1 although it was added first.
        auto box = [](Hsla c) { return div().absolute().top(px(0)).left(px(0)).size(px(20)).bg(c); };
        return into_any_element(div()
                                    .size_full()
                                    .relative()
                                    .child(deferred(box(rgb(0x00ff00))).with_priority(5))
                                    .child(deferred(box(rgb(0x0000ff))).with_priority(1))
                                    .child(box(rgb(0xff0000))));
    });
    EXPECT_EQ(e.platform_window().last_frame().pixel(5, 5), 0xff00ff00u);
}

TEST(Elements, AnimationsRunToTheEndRestartOnANewIdAndJumpUnderReduceMotion) {
    int generation = 0;
    std::vector<float> progress;
    ElementTest e([&](Window&, App&) {
        // The generation is part of the id, so raising it makes this a new animation that starts
        // from zero.
        return into_any_element(with_animation(div(), ElementId("fade", generation),
                                               Animation { std::chrono::milliseconds(100), linear },
                                               [&](Div d, float p) {
                                                   progress.push_back(p);
                                                   return std::move(d).opacity(p);
                                               }));
    });
    EXPECT_EQ(progress.back(), 0.0f);
    // The test moves the clock by hand. 50 of 100 ms on a linear curve is half way.
    e.t.platform.advance_clock(std::chrono::milliseconds(50));
    e.t.platform.run_until_parked();
    EXPECT_NEAR(progress.back(), 0.5f, 0.01f);
    // 110 ms have now passed, more than the duration, and progress stops at exactly 1 instead of
    // reaching 1.1.
    e.t.platform.advance_clock(std::chrono::milliseconds(60));
    e.t.platform.run_until_parked();
    EXPECT_EQ(progress.back(), 1.0f);
    // An animation that has ended must stop asking for frames, so more time on the clock adds no
    // entry.
    size_t frames = progress.size();
    e.t.platform.advance_clock(std::chrono::milliseconds(50));
    e.t.platform.run_until_parked();
    EXPECT_EQ(progress.size(), frames) << "no frames are requested after the end";

    generation = 1;
    e.redraw();
    EXPECT_EQ(progress.back(), 0.0f);

    e.t.app.set_reduce_motion(true);
    // A new id again, so that the value read below comes from an animation's first frame: with
    // reduced motion it is 1 at once, where the earlier ones began at 0.
    generation = 2;
    e.redraw();
    EXPECT_EQ(progress.back(), 1.0f);
}

} // namespace
} // namespace ui

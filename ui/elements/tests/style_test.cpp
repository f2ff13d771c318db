/*
 * Checks how style refinements combine, compare and take effect. A refinement is a set of optional
 * style fields: builders fill some in, refine lays one over another, and resolve yields a full
 * Style with defaults in the gaps. The tests up to the flex shorthands work on these values alone,
 * mostly through tables of named cases. The hover test then drives a headless window with a
 * simulated mouse and reads the painted card back from the scene, so it covers the path from
 * refinement to quad.
 */
#include <gtest/gtest.h>

#include "ui/elements/style_refinement.h"
#include "ui/elements/tests/element_fixture.h"

namespace ui {
namespace {

Hsla red() {
    return rgb(0xff0000);
}
Hsla green() {
    return rgb(0x00ff00);
}
Hsla blue() {
    return rgb(0x0000ff);
}

// The blank starting point of the case tables. Builders are chained on it, so one expression shows
// which fields a case sets.
StyleRefinement none() {
    return {};
}

// Refining works per leaf field, not per group. With p(4) below and pl(9) on top, the left side
// becomes 9 and the other three stay 4; corners and overflow axes split the same way. A shadow
// list counts as one field, so two shadows refined by one leave one, not three.
TEST(StyleRefinement, RefineLetsTheSetFieldsOfTheLaterOneWin) {
    struct Case {
        const char* name;
        StyleRefinement a;
        StyleRefinement b;
        StyleRefinement expected;
    };
    std::vector<Case> cases = {
        { "empty over empty", none(), none(), none() },
        { "empty keeps everything", none().p(px(4)).bg(red()), none(), none().p(px(4)).bg(red()) },
        { "over empty takes everything", none(), none().flex().text_size(px(12)),
          none().flex().text_size(px(12)) },
        { "same field: later wins", none().bg(red()), none().bg(blue()), none().bg(blue()) },
        { "per side", none().p(px(4)), none().pl(px(9)), none().pt(px(4)).pr(px(4)).pb(px(4)).pl(px(9)) },
        { "per axis", none().overflow_hidden(), none().overflow_y_scroll(),
          none().overflow_x_hidden().overflow_y_scroll() },
        { "per corner", none().rounded(px(6)), none().rounded_tl(px(0)),
          none().rounded_tl(px(0)).rounded_tr(px(6)).rounded_br(px(6)).rounded_bl(px(6)) },
        { "text fields one by one", none().text_color(red()).text_size(px(20)), none().text_color(green()),
          none().text_size(px(20)).text_color(green()) },
        { "unrelated fields merge", none().w(px(10)).italic(), none().h(px(20)).cursor_pointer(),
          none().w(px(10)).h(px(20)).italic().cursor_pointer() },
        { "shadows are replaced as a whole",
          none().shadow({ BoxShadow { black(), {}, px(4) }, BoxShadow { red(), {}, px(2) } }),
          none().shadow({ BoxShadow { blue() } }), none().shadow({ BoxShadow { blue() } }) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refine(c.a, c.b), c.expected) << c.name;
        // The member form changes its own object and the cases are const, so it runs on a copy.
        StyleRefinement in_place = c.a;
        in_place.refine(c.b);
        EXPECT_EQ(in_place, c.expected) << c.name << " (in place)";
    }
}

// Equality is about what was set, not how it would look. flex_row on its own differs from an empty
// refinement although it names the default, and 16 px differs from 1 rem because lengths compare
// with their unit, without conversion.
TEST(StyleRefinement, EqualityComparesEveryField) {
    struct Case {
        const char* name;
        StyleRefinement a;
        StyleRefinement b;
        bool equal;
    };
    std::vector<Case> cases = {
        { "both empty", none(), none(), true },
        { "same builders", none().flex().p(px(8)).bg(red()), none().flex().p(px(8)).bg(red()), true },
        { "order of builders on distinct fields", none().p(px(8)).bg(red()), none().bg(red()).p(px(8)),
          true },
        { "set to the default is still set", none().flex_row(), none(), false },
        { "different value", none().p(px(8)), none().p(px(9)), false },
        { "px against rems", none().w(px(16)), none().w(rems(1)), false },
        { "one side differs", none().p(px(8)), none().p(px(8)).pb(px(7)), false },
        { "text field", none().whitespace_nowrap(), none().whitespace_normal(), false },
        { "text field set against unset", none().text_ellipsis(), none(), false },
        { "gradient stops", none().bg(linear_gradient(90, { red(), 0 }, { blue(), 1 })),
          none().bg(linear_gradient(90, { red(), 0 }, { blue(), 0.5f })), false },
        { "opacity", none().opacity(0.5f), none().opacity(0.5f), true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // The swapped comparison catches an operator that walks the set fields of one operand
        // only, which would miss a field set just in the other.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name << " (swapped)";
    }
}

TEST(StyleRefinement, BuildersSetInspectableFields) {
    // truncate writes both overflow axes as well as the two text fields, so it replaces the scroll
    // that overflow_y_scroll put on y just before. With those two calls swapped, y would end up as
    // scroll.
    StyleRefinement r = none().flex().flex_col().overflow_y_scroll().truncate().p_x(px(6)).self_center();
    EXPECT_EQ(r.layout.display, LayoutDisplay::Flex);
    EXPECT_EQ(r.layout.overflow.x, Overflow::Hidden) << "truncate clips both axes";
    EXPECT_EQ(r.layout.overflow.y, Overflow::Hidden) << "a later builder wins over an earlier one";
    EXPECT_EQ(r.text.white_space, WhiteSpace::Nowrap);
    EXPECT_EQ(r.text.ellipsis, true);
    EXPECT_EQ(r.layout.padding.left, Length::px(6));
    EXPECT_FALSE(r.layout.padding.top) << "p_x leaves the vertical padding unset";
    EXPECT_FALSE(r.paint.background);
    EXPECT_FALSE(r.text.color);

    // Resolving removes the difference between unset and default: padding.top, unset above, reads
    // as a plain 0 px from here on.
    Style style = r.resolve();
    EXPECT_EQ(style.layout.flex_direction, FlexDirection::Column);
    EXPECT_TRUE(style.layout.has_align_self);
    EXPECT_EQ(style.layout.align_self, AlignItems::Center);
    EXPECT_EQ(style.layout.padding.top, Length::px(0)) << "unset fields keep the default";
    // apply_text lays the set text fields over an existing TextStyle. The ellipsis arrives, while
    // the font size, which no builder touched, keeps the value of a fresh TextStyle.
    TextStyle text;
    style.apply_text(text);
    EXPECT_TRUE(text.ellipsis);
    EXPECT_EQ(text.font_size, TextStyle {}.font_size);
}

// Each flex shorthand sets grow, shrink and basis together, so the last one wins all three.
TEST(StyleRefinement, FlexShorthandsSetAllThreeFactors) {
    // Each case starts from another shorthand, so a factor the later one failed to write would
    // show. flex_none leaves 0, 0, auto, and flex_1 after it must turn that into 1, 1, 0%.
    struct Case {
        const char* name;
        StyleRefinement refinement;
        float grow, shrink;
        Length basis;
    };
    const Case cases[] = {
        { "flex_1 after flex_none", none().flex_none().flex_1(), 1, 1, Length::percent(0) },
        { "flex_none after flex_1", none().flex_1().flex_none(), 0, 0, Length::auto_() },
        { "flex_auto after flex_1", none().flex_1().flex_auto(), 1, 1, Length::auto_() },
        { "flex_initial after flex_1", none().flex_1().flex_initial(), 0, 1, Length::auto_() },
    };
    for (const Case& c : cases) {
        Style style = c.refinement.resolve();
        EXPECT_EQ(style.layout.flex_grow, c.grow) << c.name;
        EXPECT_EQ(style.layout.flex_shrink, c.shrink) << c.name;
        EXPECT_EQ(style.layout.flex_basis, c.basis) << c.name;
    }
}

// The quad the element painted last, found by its bounds.
std::optional<Quad> quad_at(Window& window, Bounds<Pixels> bounds) {
    // A later match replaces an earlier one. The quad is copied out, so a result can be kept and
    // compared after the window has drawn again; it is empty when no quad has exactly these
    // bounds.
    std::optional<Quad> found;
    for (const SceneCommand* command : element_window(window).scene().commands()) {
        if (const Quad* quad = std::get_if<Quad>(command); quad && quad->bounds == bounds) {
            found = *quad;
        }
    }
    return found;
}

// The card spans 0 to 100 on both axes, so the pointer at 150,150 is off it and at 50,50 is on it.
TEST(StyleRefinement, HoverChangesOnlyTheFieldsItsRefinementSets) {
    test::ElementTest e([](Window&, App&) {
        return into_any_element(div().size_full().child(
            div()
                .id("card")
                .size(px(100))
                .p(px(10))
                .bg(red())
                .border_1()
                .border_color(blue())
                .rounded(px(6))
                .opacity(1)
                .text_size(px(20))
                .hover([](StyleRefinement s) { return std::move(s).bg(green()).rounded_tl(px(0)); })
                .child(div().size(px(20)))));
    });
    Bounds<Pixels> card { {}, { px(100), px(100) } };
    e.platform_window().simulate_mouse_move({ px(150), px(150) });
    std::optional<Quad> before = quad_at(e.window(), card);
    // A fatal assertion, because the optional is dereferenced further down.
    ASSERT_TRUE(before);

    e.platform_window().simulate_mouse_move({ px(50), px(50) });
    std::optional<Quad> hovered = quad_at(e.window(), card);
    ASSERT_TRUE(hovered);
    EXPECT_EQ(hovered->background, solid_background(green()));
    EXPECT_EQ(hovered->corner_radii.top_left, px(0));
    // Starting from the unhovered quad and replacing the two hover fields lets the full set of
    // radii be compared: the other three corners must keep their 6 px instead of dropping to an
    // unset value.
    Quad expected = *before;
    expected.background = solid_background(green());
    expected.corner_radii.top_left = px(0);
    EXPECT_EQ(hovered->border_widths, expected.border_widths);
    EXPECT_EQ(hovered->border_color, expected.border_color);
    EXPECT_EQ(hovered->corner_radii, expected.corner_radii);
    EXPECT_EQ(hovered->bounds, expected.bounds);

    // Moving off the card must bring back the first colours and radii, so hovering may not write
    // into the base style.
    e.platform_window().simulate_mouse_move({ px(150), px(160) });
    std::optional<Quad> after = quad_at(e.window(), card);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->background, before->background);
    EXPECT_EQ(after->corner_radii, before->corner_radii);
}

} // namespace
} // namespace ui

// Compares our engine with the boxes headless Chromium computed for the same trees
// (fixtures/cases.json, regenerated into fixtures/expected.json by generate_fixtures.js).

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ui/layout/layout_engine.h"

namespace {

using nlohmann::json;
using ui::Length;

std::string trim(std::string s) {
    size_t b = s.find_first_not_of(" \t\n");
    size_t e = s.find_last_not_of(" \t\n");
    // Text that is all blanks gives an empty string; otherwise both positions exist and the range
    // includes the last non-blank character.
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Turns one CSS value into a Length. A plain number and one with a px suffix both become pixels,
// while a keyword other than auto makes std::stof throw, so callers must deal with words such as
// none first.
Length parse_length(const std::string& v) {
    if (v == "auto")
        return Length::auto_();
    // std::stof stops at the first character that is not part of the number, so the unit needs no
    // stripping: "50%" reads as 50 and "1.5rem" as 1.5.
    float number = std::stof(v);
    if (v.ends_with("%"))
        return Length::percent(number);
    if (v.ends_with("rem"))
        return Length::rem(number);
    return Length::px(number);
}

// CSS shorthand order: top, right, bottom, left with the usual repetition.
ui::Edges<Length> parse_edges(const std::string& v) {
    auto parts = words(v);
    std::vector<Length> l;
    for (auto& p : parts)
        l.push_back(parse_length(p));
    // Expects one to four values. For example, "4px 8px" gives 4 to top and bottom and 8 to right
    // and left.
    switch (l.size()) {
    case 1:
        return { l[0], l[0], l[0], l[0] };
    case 2:
        return { l[0], l[1], l[0], l[1] };
    case 3:
        // With three values the second serves both right and left.
        return { l[0], l[1], l[2], l[1] };
    default:
        return { l[0], l[1], l[2], l[3] };
    }
}

// An unknown keyword makes at() throw std::out_of_range, so a misspelt fixture cannot slip through
// with a default. The word normal maps to FlexStart here, but to Stretch in the two alignment
// tables below.
ui::JustifyContent parse_justify(const std::string& v) {
    static const std::map<std::string, ui::JustifyContent> table {
        { "flex-start", ui::JustifyContent::FlexStart },
        { "flex-end", ui::JustifyContent::FlexEnd },
        { "start", ui::JustifyContent::Start },
        { "end", ui::JustifyContent::End },
        { "center", ui::JustifyContent::Center },
        { "space-between", ui::JustifyContent::SpaceBetween },
        { "space-around", ui::JustifyContent::SpaceAround },
        { "space-evenly", ui::JustifyContent::SpaceEvenly },
        { "normal", ui::JustifyContent::FlexStart },
    };
    return table.at(v);
}

// The word auto is not in the table, so the align-self branch of parse_style has to catch it
// before calling this.
ui::AlignItems parse_align(const std::string& v) {
    static const std::map<std::string, ui::AlignItems> table {
        { "flex-start", ui::AlignItems::FlexStart }, { "flex-end", ui::AlignItems::FlexEnd },
        { "start", ui::AlignItems::Start },          { "end", ui::AlignItems::End },
        { "center", ui::AlignItems::Center },        { "stretch", ui::AlignItems::Stretch },
        { "normal", ui::AlignItems::Stretch },
    };
    return table.at(v);
}

ui::AlignContent parse_align_content(const std::string& v) {
    static const std::map<std::string, ui::AlignContent> table {
        { "flex-start", ui::AlignContent::FlexStart },
        { "flex-end", ui::AlignContent::FlexEnd },
        { "start", ui::AlignContent::Start },
        { "end", ui::AlignContent::End },
        { "center", ui::AlignContent::Center },
        { "stretch", ui::AlignContent::Stretch },
        { "space-between", ui::AlignContent::SpaceBetween },
        { "space-around", ui::AlignContent::SpaceAround },
        { "space-evenly", ui::AlignContent::SpaceEvenly },
        { "normal", ui::AlignContent::Stretch },
    };
    return table.at(v);
}

// The engine has only three overflow modes, so clip is folded into Hidden and auto into Scroll.
// Unlike the keyword tables, this accepts an unknown word and treats it as Visible.
ui::Overflow parse_overflow(const std::string& v) {
    if (v == "hidden" || v == "clip")
        return ui::Overflow::Hidden;
    if (v == "scroll" || v == "auto")
        return ui::Overflow::Scroll;
    return ui::Overflow::Visible;
}

// Translates the CSS declarations a fixture uses into our style.
ui::LayoutStyle parse_style(const std::string& css) {
    // Starts from the engine's defaults and applies the declarations in order, so later ones win:
    // "padding: 4px; padding-left: 10px" ends with 10 on the left and 4 on the other sides.
    ui::LayoutStyle s;
    std::istringstream in(css);
    for (std::string decl; std::getline(in, decl, ';');) {
        size_t colon = decl.find(':');
        // Pieces without a colon are skipped, such as the blank left after a closing semicolon.
        if (colon == std::string::npos)
            continue;
        std::string prop = trim(decl.substr(0, colon));
        std::string v = trim(decl.substr(colon + 1));
        // The maximum sizes check for none themselves, because parse_length finds no number in it;
        // they store Auto instead.
        if (prop == "width")
            s.size.width = parse_length(v);
        else if (prop == "height")
            s.size.height = parse_length(v);
        else if (prop == "min-width")
            s.min_size.width = parse_length(v);
        else if (prop == "min-height")
            s.min_size.height = parse_length(v);
        else if (prop == "max-width")
            s.max_size.width = v == "none" ? Length::auto_() : parse_length(v);
        else if (prop == "max-height")
            s.max_size.height = v == "none" ? Length::auto_() : parse_length(v);
        else if (prop == "display")
            s.display = v == "none" ? ui::LayoutDisplay::None : ui::LayoutDisplay::Flex;
        else if (prop == "position")
            s.position = v == "absolute" ? ui::Position::Absolute : ui::Position::Relative;
        else if (prop == "flex-direction")
            s.flex_direction = v == "row"           ? ui::FlexDirection::Row
                               : v == "row-reverse" ? ui::FlexDirection::RowReverse
                               : v == "column"      ? ui::FlexDirection::Column
                                                    : ui::FlexDirection::ColumnReverse;
        else if (prop == "flex-wrap")
            s.flex_wrap = v == "wrap"           ? ui::FlexWrap::Wrap
                          : v == "wrap-reverse" ? ui::FlexWrap::WrapReverse
                                                : ui::FlexWrap::NoWrap;
        else if (prop == "flex-grow")
            s.flex_grow = std::stof(v);
        else if (prop == "flex-shrink")
            s.flex_shrink = std::stof(v);
        else if (prop == "flex-basis")
            s.flex_basis = parse_length(v);
        else if (prop == "flex") {
            auto parts = words(v);
            if (v == "none") {
                // The keyword none stands for 0 0 auto, an item that neither grows nor shrinks.
                s.flex_grow = 0;
                s.flex_shrink = 0;
                s.flex_basis = Length::auto_();
            } else if (v == "auto") {
                s.flex_grow = 1;
                s.flex_shrink = 1;
                s.flex_basis = Length::auto_();
            } else {
                // A missing shrink factor becomes 1 and a missing basis 0 px, not the style's
                // default of auto. So "flex: 2" means 2 1 0px, and the item's share of the space
                // starts from zero instead of from its own size.
                s.flex_grow = std::stof(parts[0]);
                s.flex_shrink = parts.size() > 1 ? std::stof(parts[1]) : 1;
                s.flex_basis = parts.size() > 2 ? parse_length(parts[2]) : Length::px(0);
            }
        } else if (prop == "justify-content")
            s.justify_content = parse_justify(v);
        else if (prop == "align-items")
            s.align_items = parse_align(v);
        else if (prop == "align-self") {
            // With auto the flag stays false and the parent's align_items applies; it also undoes
            // an earlier align-self in the same string.
            s.has_align_self = v != "auto";
            if (s.has_align_self)
                s.align_self = parse_align(v);
        } else if (prop == "align-content")
            s.align_content = parse_align_content(v);
        else if (prop == "gap") {
            auto parts = words(v);
            // CSS puts the row gap first, and the gap between rows is the height: "10px 20px" sets
            // height 10 and width 20. A single value serves both.
            s.gap.height = parse_length(parts[0]);
            s.gap.width = parse_length(parts.size() > 1 ? parts[1] : parts[0]);
        } else if (prop == "row-gap")
            s.gap.height = parse_length(v);
        else if (prop == "column-gap")
            s.gap.width = parse_length(v);
        else if (prop == "padding")
            s.padding = parse_edges(v);
        else if (prop == "padding-top")
            s.padding.top = parse_length(v);
        else if (prop == "padding-right")
            s.padding.right = parse_length(v);
        else if (prop == "padding-bottom")
            s.padding.bottom = parse_length(v);
        else if (prop == "padding-left")
            s.padding.left = parse_length(v);
        else if (prop == "margin")
            s.margin = parse_edges(v);
        else if (prop == "margin-top")
            s.margin.top = parse_length(v);
        else if (prop == "margin-right")
            s.margin.right = parse_length(v);
        else if (prop == "margin-bottom")
            s.margin.bottom = parse_length(v);
        else if (prop == "margin-left")
            s.margin.left = parse_length(v);
        else if (prop == "border-width")
            s.border = parse_edges(v);
        else if (prop == "border-top-width")
            s.border.top = parse_length(v);
        else if (prop == "border-right-width")
            s.border.right = parse_length(v);
        else if (prop == "border-bottom-width")
            s.border.bottom = parse_length(v);
        else if (prop == "border-left-width")
            s.border.left = parse_length(v);
        else if (prop == "inset")
            s.inset = parse_edges(v);
        else if (prop == "top")
            s.inset.top = parse_length(v);
        else if (prop == "right")
            s.inset.right = parse_length(v);
        else if (prop == "bottom")
            s.inset.bottom = parse_length(v);
        else if (prop == "left")
            s.inset.left = parse_length(v);
        else if (prop == "overflow")
            s.overflow = { parse_overflow(v), parse_overflow(v) };
        else if (prop == "overflow-x")
            s.overflow.x = parse_overflow(v);
        else if (prop == "overflow-y")
            s.overflow.y = parse_overflow(v);
        else
            ADD_FAILURE() << "unsupported declaration in fixture: " << decl;
    }
    // An unsupported property has recorded a test failure by now without ending the loop, so one
    // run reports all of them for this node.
    return s;
}

// Words of fixed widths on lines of fixed height, wrapped greedily like inline blocks.
ui::MeasureFn text_measure(std::vector<float> widths, float line) {
    // The callback holds its own copy of the widths, because the engine calls it during layout,
    // after the vector built from the JSON is gone.
    return [widths, line](ui::Size<std::optional<ui::Pixels>> known, ui::Size<ui::AvailableSpace> available) {
        // Without words there is no line either, so the height is zero and not one line.
        if (widths.empty())
            return ui::Size<ui::Pixels> {};
        // The limit stays infinite under max-content, which puts all words on one line. A known
        // width comes before the available space, and min-content sets the limit to 0 so that each
        // word gets its own line.
        float limit = std::numeric_limits<float>::infinity();
        if (known.width)
            limit = known.width->value;
        else if (available.width.kind == ui::AvailableSpace::Kind::MinContent)
            limit = 0;
        else if (available.width.is_definite())
            limit = available.width.value;
        float widest = 0;
        float current = 0;
        int lines = 1;
        for (float w : widths) {
            // The check for a non-empty line keeps a word wider than the limit from opening a
            // blank line before itself. With widths 30, 50, 40 and a limit of 85, the first two
            // make 80 and the third would make 120, so it wraps: two lines, 80 wide.
            if (current > 0 && current + w > limit) {
                ++lines;
                current = 0;
            }
            current += w;
            widest = std::max(widest, current);
        }
        // Reports the widest line, not the limit, so wrapped text can be narrower than the space
        // it was given.
        return ui::Size<ui::Pixels> { ui::px(widest), ui::px(line * float(lines)) };
    };
}

// A replaced box with an intrinsic size that keeps its aspect ratio when one side is known.
ui::MeasureFn aspect_measure(float width, float height) {
    return [width, height](ui::Size<std::optional<ui::Pixels>> known, ui::Size<ui::AvailableSpace>) {
        // The width is checked first, so when both sides are known the given height is ignored and
        // derived again. A 200x100 box with a known width of 50 returns 50x25. The available space
        // plays no part.
        if (known.width)
            return ui::Size<ui::Pixels> { *known.width, ui::px(known.width->value * height / width) };
        if (known.height)
            return ui::Size<ui::Pixels> { ui::px(known.height->value * width / height), *known.height };
        return ui::Size<ui::Pixels> { ui::px(width), ui::px(height) };
    };
}

// Builds the node tree from the bottom up, since a container needs its children's ids, yet records
// the ids in document order with each parent ahead of its children. For a root holding A, which
// holds B, followed by C, the order is root, A, B, C, although B is created first and the root
// last.
ui::LayoutId build(ui::LayoutEngine& engine, const json& spec, std::vector<ui::LayoutId>& order) {
    ui::LayoutStyle style = parse_style(spec.value("s", ""));
    // The place is remembered as an index because the recursive calls append to the same vector,
    // and growing it would invalidate a reference to the element.
    size_t slot = order.size();
    order.emplace_back();
    ui::LayoutId id;
    // Nodes with text or aspect are leaves: children listed beside either key are not built, and
    // text wins if both are present.
    if (spec.contains("text")) {
        id = engine.request_measured_layout(
            style, text_measure(spec["text"].get<std::vector<float>>(), spec["line"]));
    } else if (spec.contains("aspect")) {
        id = engine.request_measured_layout(style, aspect_measure(spec["aspect"][0], spec["aspect"][1]));
    } else {
        std::vector<ui::LayoutId> children;
        // A node without children listed gets an empty array and becomes an empty container.
        for (const json& child : spec.value("c", json::array()))
            children.push_back(build(engine, child, order));
        id = engine.request_layout(style, children);
    }
    order[slot] = id;
    return id;
}

json load(const std::string& name) {
    // Without the environment variable, the path is relative to the working directory, so the test
    // must then run from the source root.
    const char* root = std::getenv("QUENZA_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/ui/layout/tests/fixtures/" + name);
    // ASSERT_TRUE needs a function returning void, so this only records the failure. Parsing the
    // unreadable stream then throws, which ends the test.
    EXPECT_TRUE(in.good()) << "missing fixture file " << name;
    return json::parse(in);
}

TEST(LayoutFixtures, BoxesMatchChromium) {
    json cases = load("cases.json");
    json expected = load("expected.json");
    ASSERT_EQ(cases.size(), expected.size()) << "expected.json is stale: run generate_fixtures.js";
    constexpr float tolerance = 0.01f;
    // One engine serves all the fixtures and is cleared before each, so state that survives a
    // clear would show up as a wrong box in a later fixture.
    ui::LayoutEngine engine;
    for (const json& fixture : cases) {
        const std::string name = fixture["name"];
        SCOPED_TRACE(name);
        // Equal counts do not prove equal names, and looking up a missing name in a non-const json
        // object would insert a null entry.
        ASSERT_TRUE(expected.contains(name));
        engine.clear();
        std::vector<ui::LayoutId> order;
        ui::LayoutId root = build(engine, fixture["root"], order);
        engine.compute_layout(
            root, { ui::AvailableSpace::definite(ui::px(1000)), ui::AvailableSpace::max_content() });
        const json& boxes = expected[name];
        // Boxes are matched to nodes purely by index, so the recorded order must be the one build
        // produces, and the counts must agree before the loop reads them.
        ASSERT_EQ(boxes.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const ui::NodeLayout& got = engine.layout(order[i]);
            const json& want = boxes[i];
            const ui::Bounds<ui::Pixels>& b = got.bounds;
            // Same order as the first four recorded numbers: x, y, width, height. Entries 4 and 5
            // hold the scroll width and height.
            float box[4] = { b.origin.x.value, b.origin.y.value, b.size.width.value, b.size.height.value };
            bool same = true;
            // The root's position is where its wrapper puts it; only its size counts.
            for (int k = i == 0 ? 2 : 0; k < 4; ++k)
                same = same && std::fabs(box[k] - want[k].get<float>()) <= tolerance;
            // A mismatch does not stop the loop, so one run lists each wrong box of the fixture.
            EXPECT_TRUE(same) << name << " node " << i << ": got [" << box[0] << ", " << box[1] << ", "
                              << box[2] << ", " << box[3] << "], Chromium " << want.dump();
            // Only the horizontal overflow is consulted; where it is Visible, the recorded scroll
            // sizes are not read at all.
            if (engine.style(order[i]).overflow.x != ui::Overflow::Visible) {
                // Chromium rounds scroll sizes to whole pixels.
                EXPECT_NEAR(got.content_size.width.value, want[4].get<float>(), 0.5f)
                    << name << " node " << i;
                EXPECT_NEAR(got.content_size.height.value, want[5].get<float>(), 0.5f)
                    << name << " node " << i;
            }
        }
    }
}

} // namespace

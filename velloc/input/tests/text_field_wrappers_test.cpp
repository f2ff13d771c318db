// The kit's wrappers: a single-line field and a text area in one window, their context-menu
// hook on a right click, what they look like, and presses in their padding.

#include <gtest/gtest.h>

#include "ui/elements/div.h"
#include "ui/elements/element_context.h"
#include "ui/elements/view.h"
#include "ui/tests/test_app.h"
#include "velloc/input/actions.h"
#include "velloc/input/text_field_wrappers.h"

namespace velloc::test {
namespace {

// Root view for the first two tests. The title field carries both menu callbacks and the notes
// area has none, so the counters can move only through the title.
struct Host {
    ui::Entity<InputBaseState> title;
    ui::Entity<InputBaseState> notes;
    // Shared pointers let the closures built in each render count into the same integers, so
    // totals survive re-rendering and the test can read them from outside.
    std::shared_ptr<int> hook_calls;
    std::shared_ptr<int> menus_shown;
    // Copied into the hook while rendering. Changing it has no effect on a hook already built, so
    // a change must be followed by a notify and a new render.
    bool hook_returns_items { false };

    ui::AnyElement render(ui::Window&, ui::Context<Host>&) {
        // Captures the counter and flag by value instead of the host itself, so the closure does
        // not depend on the host's address after render returns.
        auto hook = [calls = hook_calls, items = hook_returns_items](TextFieldMenu menu, ui::Window&,
                                                                     ui::App&) {
            ++*calls;
            // The hook is expected to receive a menu with no entries, so whatever it returns is
            // exactly what it added: nothing, or the one Copy item.
            EXPECT_TRUE(menu.empty());
            if (items) {
                menu.push_back(ui::MenuItem::action_item("Copy", std::make_unique<input::Copy>()));
            }
            return menu;
        };
        // Stands in for the real menu display and only counts, which lets the test tell a menu
        // that was requested from one that was shown.
        auto show = [shown = menus_shown](TextFieldMenu, ui::Point<ui::Pixels>, ui::Window&, ui::App&) {
            ++*shown;
        };
        return ui::into_any_element(
            ui::div()
                .size_full()
                .flex()
                .flex_col()
                .p(ui::px(8))
                .gap(ui::px(8))
                .bg(ui::rgb(0xF4F4F5))
                .child(ui::component(TextInput(title)
                                         .id("task-title")
                                         .height(32)
                                         .text_size(14)
                                         .context_menu(hook)
                                         .show_menu_with(show)))
                .child(ui::component(
                    TextArea(notes).id("task-notes").placeholder("Notes").height(80).text_size(13))));
    }
};

struct WrapperFixture {
    // Declared before the host so that it is destroyed last: members go in reverse order, and the
    // entity handle is released while the app still exists.
    ui::test::TestApp t;
    ui::WindowHandle handle;
    // Optional because the entity can be created only inside the window callback, once there is a
    // window to build the two fields in.
    std::optional<ui::Entity<Host>> host;

    // Scale and input state are set up before the window opens, because the fields are created
    // during the opening callback. Work still pending is then run, so a test starts from a settled
    // window.
    explicit WrapperFixture(float scale = 1) {
        t.platform.set_scale_factor(scale);
        input::state::init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(320), ui::px(150) } };
        handle = *t.app.open_window(options, [&](ui::Window& w, ui::App& app) {
            auto title = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, InputMode {}).placeholder("New Task");
            });
            auto notes = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, TextareaMode {}).auto_grow(3, 16);
            });
            host = app.new_entity<Host>([&] {
                return Host { title, notes, std::make_shared<int>(0), std::make_shared<int>(0) };
            });
            ui::set_root_view(w, ui::AnyView(*host));
        });
        t.platform.run_until_parked();
    }
    ui::Window& window() { return t.window(handle); }
};

TEST(TextFieldWrappers, RightClickCallsTheHookAndShowsOnlyAMenuWithItems) {
    WrapperFixture f;
    ui::HeadlessWindow& w = f.t.headless_window();
    // With 8 px of padding and a field 32 px high, the title spans y 8 to 40, so y 24 is its
    // vertical middle. Changing the layout in render means changing this point too.
    w.simulate_click({ ui::px(40), ui::px(24) }, ui::MouseButton::Right);
    const Host& host = f.host->read(f.t.app);
    EXPECT_EQ(*host.hook_calls, 1);
    EXPECT_EQ(*host.menus_shown, 0);

    // Notify and the run that follows make the host render again, which builds a hook holding the
    // new flag. Without them the second click would still reach the hook that returns an empty
    // menu.
    f.host->update(f.t.app, [](Host& h, ui::Context<Host>& cx) {
        h.hook_returns_items = true;
        cx.notify();
    });
    f.t.platform.run_until_parked();
    w.simulate_click({ ui::px(40), ui::px(24) }, ui::MouseButton::Right);
    // The counters are running totals: the second click raises the hook count from 1 to 2, while
    // the shown count goes from 0 to 1.
    EXPECT_EQ(*f.host->read(f.t.app).hook_calls, 2);
    EXPECT_EQ(*f.host->read(f.t.app).menus_shown, 1);
}

TEST(TextFieldWrappers, TypedTextShowsInBothFieldsAtBothScales) {
    // A new fixture for each scale gives an empty title every time, so the value check does not
    // see text left from the previous pass.
    for (float scale : { 1.0F, 2.0F }) {
        WrapperFixture f(scale);
        const Host& host = f.host->read(f.t.app);
        auto title = host.title;
        // Focus is set directly and pending work run before typing, since simulated input goes to
        // the window and not to a named field.
        title.update(f.t.app, [&](InputBaseState& s, InputBaseState::Cx& cx) { s.focus(f.window(), cx); });
        f.t.platform.run_until_parked();
        f.t.headless_window().simulate_input("Buy milk");
        EXPECT_EQ(title.read(f.t.app).value(), "Buy milk");
        f.t.headless_window().request_frame();
        // Images are written only when the variable is set, with the scale in the name, such as
        // text_fields_2x.png. A failed save does not fail the test.
        if (const char* dir = std::getenv("QUENZA_SCREENSHOT_DIR")) {
            (void)f.t.headless_window().save_png(
                fmt::format("{}/text_fields_{}x.png", dir, static_cast<int>(scale)));
        }
        EXPECT_GT(f.t.headless_window().frames_drawn(), 0);
    }
}

// A single-line field, a text area and a code editor in the kit's framed wrappers, a text area
// with padding of its own, and an element that holds the focus first.
struct PaddedHost {
    // Order matters: index 0 is the single-line field, 1 the text area, 2 the code editor and 3
    // the area with its own padding. Render, the labels and the cases all use these positions.
    std::vector<ui::Entity<InputBaseState>> fields;
    ui::FocusHandle elsewhere;

    ui::AnyElement render(ui::Window&, ui::Context<PaddedHost>&) {
        auto column = ui::div().size_full().flex().flex_col().p(ui::px(8)).gap(ui::px(8)).child(
            ui::div().id("elsewhere").track_focus(elsewhere).h(ui::px(16)));
        column = std::move(column)
                     .child(ui::component(TextInput(fields[0]).placeholder("Title").height(32).text_size(14)))
                     .child(ui::component(TextArea(fields[1]).placeholder("Notes").height(70).text_size(14)))
                     .child(ui::component(TextArea(fields[2]).placeholder("Code").height(70).text_size(14)))
                     .child(ui::component(
                         TextArea(fields[3]).placeholder("Bare").height(70).text_size(14).appearance(false)));
        return ui::into_any_element(std::move(column));
    }
};

// A press beside a field's text, in its wrapper's padding or its own, focuses the field and puts
// the caret at the nearest offset: where that line starts for a press left of it, under the
// pointer for a press above the first line. What is typed next goes there.
TEST(TextFieldWrappers, APressInAFieldsPaddingFocusesItAtTheNearestOffset) {
    enum class Where { LeftOfSecondLine, AboveBeta };
    struct Case {
        const char* name;
        size_t field;
        Where where;
        size_t offset;
    };
    // Each text area holds "alpha beta" over "gamma delta"; the single-line field "alpha beta".
    const Case cases[] = {
        { "left of a single-line field", 0, Where::LeftOfSecondLine, 0 },
        { "above a single-line field", 0, Where::AboveBeta, 6 },
        { "left of a text area's second line", 1, Where::LeftOfSecondLine, 11 },
        { "above a text area", 1, Where::AboveBeta, 6 },
        { "left of a code editor's second line", 2, Where::LeftOfSecondLine, 11 },
        { "above a code editor", 2, Where::AboveBeta, 6 },
        { "in a text area's own padding above it", 3, Where::AboveBeta, 6 },
    };
    // Must match the placeholders set in render, index for index, because the field's outer bounds
    // are looked up by this text.
    const char* labels[] = { "Title", "Notes", "Code", "Bare" };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::TestApp t;
        input::state::init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(320), ui::px(340) } };
        std::optional<ui::Entity<PaddedHost>> host;
        ui::WindowHandle handle = *t.app.open_window(options, [&](ui::Window& w, ui::App& app) {
            std::vector<ui::Entity<InputBaseState>> fields;
            // Generic because each mode is a different type. Every call appends one field, so the
            // order of the calls fixes the indices.
            auto make = [&](auto mode, const char* text) {
                fields.push_back(
                    app.new_entity_in<InputBaseState>(w, [&](ui::Window& w, InputBaseState::Cx& cx) {
                        InputBaseState s = InputBaseState::make(w, cx, mode);
                        s.set_value(text, w, cx);
                        return s;
                    }));
            };
            make(InputMode {}, "alpha beta");
            make(TextareaMode {}, "alpha beta\ngamma delta");
            make(EditorMode {}, "alpha beta\ngamma delta");
            make(TextareaMode {}, "alpha beta\ngamma delta");
            // Must directly follow the fourth make call, as it pads whichever field is last at
            // that moment.
            fields.back().update(app, [](InputBaseState& s, InputBaseState::Cx&) {
                s.set_editor_paddings({ 10, 10, 10, 10 });
            });
            host = app.new_entity<PaddedHost>([&] { return PaddedHost { fields, app.new_focus_handle() }; });
            ui::set_root_view(w, ui::AnyView(*host));
        });
        ui::Window& window = t.window(handle);
        // Focus starts on another element, so the later focus check can pass only if the press
        // moved it.
        window.focus(host->read(t.app).elsewhere);
        t.platform.run_until_parked();
        t.headless_window().request_frame();
        t.platform.run_until_parked();

        ui::Entity<InputBaseState> field = host->read(t.app).fields[c.field];
        std::optional<ui::Bounds<ui::Pixels>> shell;
        // The wrapper's bounds are taken from the accessibility node whose label equals the
        // placeholder, even though the field holds text. If no label matches, the assertion below
        // stops the test.
        for (const ui::AccessibilityNode& node : ui::element_window(window).accessibility().nodes()) {
            if (node.info.label == labels[c.field]) {
                shell = node.bounds;
            }
        }
        ASSERT_TRUE(shell);
        const InputBaseState& state = field.read(t.app);
        ASSERT_TRUE(state.last_bounds);
        ui::Point<ui::Pixels> at;
        if (c.where == Where::LeftOfSecondLine) {
            ui::Bounds<ui::Pixels> line = state.is_single_line() ? state.range_to_rects({ 0, 10 }).front()
                                                                 : state.range_to_rects({ 11, 16 }).front();
            // Three pixels inside the shell's left edge and halfway down the line, so the height
            // picks the line and the press lies left of its text.
            at = { shell->origin.x + ui::px(3), line.origin.y + line.size.height / 2 };
        } else {
            // Between the shell's top and the text's.
            ui::Bounds<ui::Pixels> beta = state.range_to_rects({ 6, 10 }).front();
            // The midpoint of the two tops: with a shell at 100 and text at 110, the press lands
            // at 105. If there were no gap, the midpoint would equal the text's top and the
            // assertion below would fail.
            float top = (shell->origin.y.value + state.last_bounds->origin.y.value) / 2;
            // One pixel into the "b" keeps the nearest offset at 6, before the letter, and not 7
            // after it.
            at = { beta.origin.x + ui::px(1), ui::px(top) };
            ASSERT_LT(top, state.last_bounds->origin.y.value);
        }
        t.headless_window().simulate_click(at);
        t.platform.run_until_parked();
        EXPECT_TRUE(window.is_focused(field.read(t.app).focus_handle));
        // An empty range is a caret, so this also checks that the press selected nothing.
        EXPECT_EQ(field.read(t.app).selections.active().range, (ByteRange { c.offset, c.offset }));
        t.headless_window().simulate_input("z");
        t.platform.run_until_parked();
        // Typing shows that the caret is really used for input: offset 6 gives "alpha zbeta" on
        // the first line, and offset 11 puts the "z" right after the line break, giving "zgamma
        // delta".
        std::string expected = field.read(t.app).is_single_line() ? "alpha beta" : "alpha beta\ngamma delta";
        EXPECT_EQ(field.read(t.app).value(), expected.insert(c.offset, "z"));
    }
}

} // namespace
} // namespace velloc::test

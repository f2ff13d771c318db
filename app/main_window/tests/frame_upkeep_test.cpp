// What the main window brings up to date on every frame, seen through frames and input: the view
// is remembered in the preferences, a fired ping is acknowledged once the cursor leaves its task,
// Task > "Started" follows the selection, a heading whose group left fades while the rows below
// wait and then glide up, and the records of new rows are let go.

#include "app/main_window/tests/main_window_fixture.h"
#include "app/preferences.h"

namespace quenza {
namespace {

using namespace std::chrono_literals;

class FrameUpkeepTest : public MainWindowTest {
public:
    void with_preferences() {
        auto preferences = Preferences::open(dir.file("tasks.sqlite3"));
        ASSERT_TRUE(preferences);
        app.set_global(std::move(*preferences));
    }
    std::optional<std::string> remembered() { return app.global<Preferences>().value("navigation.view"); }
    float top(std::string_view label) {
        auto bounds = labelled(label);
        EXPECT_TRUE(bounds) << label;
        return bounds ? bounds->origin.y : -1;
    }
    bool started_checked() {
        for (const ui::Menu& menu : app.menus()) {
            for (const ui::MenuItem& item : menu.items) {
                if (item.label == "Started") {
                    return item.checked;
                }
            }
        }
        ADD_FAILURE() << "no Started item";
        return false;
    }
};

TEST_F(FrameUpkeepTest, TheShownViewIsRememberedAndOpensAgain) {
    auto work = project("Work");
    task("Write the report", work, store::ListChoice::Next);
    with_preferences();
    open();
    click_on("Next");
    EXPECT_EQ(remembered(), "next,next");
    click_on("Work");
    std::string sid = q().store.project(work)->sid;
    EXPECT_EQ(remembered(), "project:" + sid + ",next");

    // A second window over the same preferences opens on the project.
    ui::WindowOptions options;
    std::optional<ui::Entity<Quenza>> second;
    auto handle = kit::open_window<Quenza>(app, options, [&](ui::Window& window, ui::App& app) {
        second = app.new_entity_in<Quenza>(window, [&](ui::Window& window, Cx& cx) {
            return Quenza::create(*Store::open(dir.file("tasks.sqlite3")), window, cx);
        });
        return *second;
    });
    ASSERT_TRUE(handle);
    settle();
    EXPECT_EQ(second->read(app).list_kind, (View { ListKind::Project, work }));
}

TEST_F(FrameUpkeepTest, AFiredPingIsAcknowledgedWhenTheCursorLeavesItsTask) {
    auto first = task("Call the bank");
    auto second = task("Pay the rent");
    ASSERT_TRUE(seed->ping_many({ first, second }, std::nullopt));
    open();
    click_on("Pings");
    ASSERT_EQ(q().list_kind.kind, ListKind::Pings);
    click_on("Pay the rent");
    EXPECT_TRUE(q().store.task(second)->pinged);
    keys("down");
    EXPECT_FALSE(q().store.task(second)->pinged);
    EXPECT_TRUE(q().store.task(first)->pinged);
}

TEST_F(FrameUpkeepTest, TaskStartedInTheMenusFollowsTheSelection) {
    auto started = task("Draft the talk");
    task("Book the room");
    ASSERT_TRUE(seed->toggle_started_many({ started }));
    open();
    app.set_menus(app::menus(false));
    click_on("Now");
    click_on("Draft the talk");
    EXPECT_TRUE(started_checked());
    click_on("Book the room");
    EXPECT_FALSE(started_checked());
    click_on("Book the room");
    keys("s");
    EXPECT_TRUE(started_checked());
}

TEST_F(FrameUpkeepTest, AHeadingWhoseGroupLeftFadesWhileTheRowsBelowWaitThenGlideUp) {
    auto home = project("Home");
    auto work = project("Work");
    task("Call the plumber", home);
    task("Write the report", work);
    open();
    click_on("Now");
    float report_top = top("Write the report");
    click_on("Call the plumber");
    keys("e");
    ASSERT_EQ(q().heading_exits.size(), 1u);
    shot("heading-fading@1x");
    // While the heading fades the rows stay where they stood.
    EXPECT_NEAR(top("Write the report"), report_top, 0.5);
    platform.advance_clock(100ms);
    settle();
    EXPECT_NEAR(top("Write the report"), report_top, 0.5);
    // Then they glide up into the room the group left.
    platform.advance_clock(160ms);
    settle();
    float gliding = top("Write the report");
    EXPECT_LT(gliding, report_top - 1);
    platform.advance_clock(200ms);
    settle();
    EXPECT_LT(top("Write the report"), gliding);
    EXPECT_TRUE(q().heading_exits.empty());
    EXPECT_FALSE(q().sync_motion);
}

TEST_F(FrameUpkeepTest, TheRecordOfANewRowIsLetGoOnceItHasOpened) {
    task("Walk the dog");
    open();
    click_on("Now");
    keys("cmd-n");
    type("water");
    keys("enter");
    ASSERT_TRUE(titled("water"));
    EXPECT_EQ(q().created_tasks.size(), 1u);
    platform.advance_clock(300ms);
    settle();
    EXPECT_TRUE(q().created_tasks.empty());
}

} // namespace
} // namespace quenza

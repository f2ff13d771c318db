// Archive and Trash rows in the real main window: an archived row has its own two-item menu,
// cannot be dragged and gives the start click no meaning; a Trash row opens on a press to show what a
// purge would destroy, and its link line opens the link. Saved at scale 1 and 2 when
// QUENZA_SCREENSHOT_DIR is set.

#include "app/main_window/tests/main_window_fixture.h"
#include <cmath>

#include "ui/elements/drag.h"

namespace quenza {
namespace {

class DatedRowsTest : public MainWindowTest {
public:
    std::int64_t archived(std::string_view title, std::optional<std::int64_t> project = {}) {
        auto id = task(title, project);
        EXPECT_TRUE(seed->toggle_many({ id }));
        return id;
    }
};

TEST_F(DatedRowsTest, AnArchivedRowHasItsOwnMenuAndCannotBeDragged) {
    auto home = project("Home");
    auto receipt = archived("Filed the receipt", home);
    auto passport = archived("Renewed the passport");
    ASSERT_TRUE(seed->toggle_flagged_many({ passport }));
    open();
    click_on("Archive");
    shot("archive@1x");
    right_click_on("Filed the receipt");
    EXPECT_EQ(popup_labels(), (std::vector<std::string> { "Edit", "Delete" }));
    keys("escape");

    auto row = labelled("Filed the receipt");
    ASSERT_TRUE(row);
    auto* w = platform.last_window();
    ui::Point<ui::Pixels> from { ui::px(row->origin.x + 120), ui::px(row->origin.y + 10) };
    w->simulate_mouse_down(from);
    w->simulate_mouse_move({ from.x, from.y + ui::px(20) });
    w->simulate_mouse_move({ from.x, from.y + ui::px(60) });
    EXPECT_FALSE(ui::has_active_drag(app));
    EXPECT_TRUE(q().dragged_ids.empty());
    w->simulate_mouse_up({ from.x, from.y + ui::px(60) });
    settle();
    EXPECT_TRUE(q().store.task(receipt)->completed);
}

TEST_F(DatedRowsTest, AStartClickOnAnArchivedRowOnlySelectsIt) {
    auto receipt = archived("Filed the receipt");
    open();
    click_on("Archive");
    click_on("Filed the receipt", { .alt = true, .platform = true });
    EXPECT_EQ(q().selected_tasks, std::vector<TaskId> { receipt });
    EXPECT_FALSE(q().store.task(receipt)->started);
}

TEST_F(DatedRowsTest, UntickingAnArchivedRowRestoresItAndADoubleClickOpensItsCard) {
    auto receipt = archived("Filed the receipt");
    auto passport = archived("Renewed the passport");
    open();
    click_on("Archive");
    click_on("Renewed the passport", {}, 2);
    EXPECT_EQ(q().editing_task, passport);
    keys("escape");
    // The check box sits after the row's padding.
    click_on("Filed the receipt", {}, 1, ui::MouseButton::Left, 9 + 6);
    EXPECT_FALSE(q().store.task(receipt)->completed);
}

// An archived task's card shows the start of long notes: its notes panel is held to 63 px,
// where the same card in a live list grows with its notes.
TEST_F(DatedRowsTest, AnArchivedCardHoldsLongNotesToThreeLines) {
    std::string notes;
    for (int line = 1; line <= 12; ++line) {
        notes += fmt::format("Line {} of the receipt notes\n", line);
    }
    auto receipt = seed->create_with_notes("Filed the receipt", notes, std::nullopt, store::ListChoice::Now);
    ASSERT_TRUE(receipt);
    ASSERT_TRUE(seed->toggle_many({ *receipt }));
    open();
    auto card_height = [&] {
        click_on("Filed the receipt", {}, 2);
        EXPECT_EQ(q().editing_task, *receipt);
        platform.advance_clock(std::chrono::milliseconds(400));
        settle();
        auto card = labelled("Filed the receipt", true);
        EXPECT_TRUE(card);
        return card ? card->size.height : 0.0F;
    };
    click_on("Archive");
    float archived = card_height();
    shot("archive-card@1x");
    keys("escape");
    click_on("Filed the receipt", {}, 1, ui::MouseButton::Left, 9 + 6);
    ASSERT_FALSE(q().store.task(*receipt)->completed);
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Now }, w, cx); });
    float live = card_height();
    // Title line, 4 px and at most 63 px of notes, inside the card's padding.
    EXPECT_LE(archived, 29 + 4 + 63 + 24);
    EXPECT_GE(archived, 29 + 4 + 60);
    EXPECT_GT(live, archived + 100);
}

void trash_rows(DatedRowsTest& t, float scale) {
    auto garden = t.project("Garden");
    t.seed->create_with_notes("Buy seeds", "from https://seeds.example/spring, early", garden,
                              store::ListChoice::Now);
    t.seed->create_with_notes("Dig the beds", "", garden, store::ListChoice::Now);
    auto bill = t.task("Old gas bill");
    ASSERT_TRUE(t.seed->delete_project(garden));
    ASSERT_TRUE(t.seed->delete_many({ bill }));
    t.open(scale);
    t.click_on("Trash");
    ASSERT_EQ(t.q().list_kind.kind, ListKind::Trash);
    auto suffix = fmt::format("@{}x", static_cast<int>(scale));
    t.shot("trash-collapsed" + suffix);
    EXPECT_FALSE(t.labelled("Open first link ↗"));
    auto collapsed = t.labelled("Garden", true);
    ASSERT_TRUE(collapsed);

    // A press opens the project: its tasks and their notes show before anything is purged.
    t.click_on("Garden", {}, 1, ui::MouseButton::Left, 60);
    EXPECT_EQ(t.q().trash_target, TrashItem::project(garden));
    auto expanded = t.labelled("Garden", true);
    ASSERT_TRUE(expanded);
    EXPECT_GT(expanded->size.height, collapsed->size.height + 40);
    t.shot("trash-expanded" + suffix);
    // The opened, selected row is one block of the selection colour down to its last line, in
    // device pixels at the window's scale.
    auto device = [&](float x, float y) {
        return t.platform.last_window()->last_frame().color(static_cast<int>(x * scale),
                                                            static_cast<int>(y * scale));
    };
    ui::Rgba selected = Palette::current(t.app).selected.to_rgba();
    ui::Rgba background = Palette::current(t.app).background.to_rgba();
    auto near = [](ui::Rgba a, ui::Rgba b) {
        return std::abs(a.r - b.r) < 0.03F && std::abs(a.g - b.g) < 0.03F && std::abs(a.b - b.b) < 0.03F;
    };
    float inside_x = expanded->origin.x + 3;
    EXPECT_TRUE(near(device(inside_x, expanded->origin.y + 10), selected));
    EXPECT_TRUE(near(device(inside_x, expanded->origin.y + expanded->size.height - 10), selected));
    EXPECT_TRUE(near(device(inside_x, expanded->origin.y + expanded->size.height + 4), background));

    // A Command-click extends the selection and leaves the opened row open.
    t.click_on("Old gas bill", { .platform = true });
    EXPECT_EQ(t.q().trash_target, TrashItem::project(garden));
    EXPECT_EQ(t.q().selected_trash.size(), 2u);

    t.click_on("Open first link ↗");
    EXPECT_EQ(t.platform.opened_urls(), (std::vector<std::string> { "https://seeds.example/spring" }));
    EXPECT_EQ(t.q().selected_trash, (std::vector<TrashItem> { TrashItem::project(garden) }));
}

TEST_F(DatedRowsTest, ATrashRowOpensOnAPressToShowWhatAPurgeWouldDestroy) {
    trash_rows(*this, 1);
}

TEST_F(DatedRowsTest, TrashRowsAtScaleTwo) {
    trash_rows(*this, 2);
}

} // namespace
} // namespace quenza

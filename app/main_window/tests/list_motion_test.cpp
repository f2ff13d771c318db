// The task list's motion frame by frame on the virtual clock: Archive and Trash rows sliding and
// gliding after rows above them went, rows a sync adds dropping in, and a heading whose group
// left fading where it stood while the rows below wait. Rows are found by their accessibility
// labels, which carry their laid-out bounds.
// With QUENZA_SCREENSHOT_DIR set, Archive and Trash mid-glide are saved at scale 1 and 2.

#include <cmath>

#include "app/main_window/tests/main_window_fixture.h"
#include "base/sqlite.h"
#include "ui/elements/animation.h"

namespace quenza {
namespace {

using namespace std::chrono_literals;

class ListMotionTest : public MainWindowTest {
public:
    void at(ui::Duration elapsed) {
        platform.advance_clock(elapsed);
        settle();
    }
    // The list's row (the last element in paint order with that label, after the sidebar's).
    float top(std::string_view label) {
        auto bounds = labelled(label, true);
        EXPECT_TRUE(bounds) << label;
        return bounds ? bounds->origin.y : -1;
    }
    std::int64_t archived(std::string_view title) {
        auto id = task(title);
        EXPECT_TRUE(seed->toggle_many({ id }));
        return id;
    }
    // What another device's change does once the worker pulled it: the rows in the file, the
    // flag that asks for a reread, and the tick's refresh.
    void pulled(const std::string& sql) {
        auto worker = base::sqlite::Connection::open(dir.file("tasks.sqlite3"));
        ASSERT_TRUE(worker);
        ASSERT_TRUE(worker->execute(sql + "; INSERT INTO sync_meta VALUES('needs_reconcile', '1') "
                                          "ON CONFLICT(key) DO UPDATE SET value = '1'"));
        act([&](Quenza& q, ui::Window& w, Cx& cx) { q.refresh_from_sync(dir.file("tasks.sqlite3"), w, cx); });
    }
    // The device pixels of `bounds` in the last frame, row by row.
    std::vector<ui::Rgba> pixels(ui::Bounds<float> bounds) {
        std::vector<ui::Rgba> colours;
        const ui::PixelBuffer& frame = platform.last_window()->last_frame();
        for (int y = int(bounds.origin.y); y < int(bounds.origin.y + bounds.size.height); ++y) {
            for (int x = int(bounds.origin.x); x < int(bounds.origin.x + bounds.size.width); ++x) {
                colours.push_back(frame.color(x, y));
            }
        }
        return colours;
    }
    // Whether anything but the list's background is drawn in `bounds`.
    bool inked(ui::Bounds<float> bounds) {
        ui::Rgba background = Palette::current(app).background.to_rgba();
        return std::ranges::any_of(pixels(bounds), [&](ui::Rgba c) {
            return std::abs(c.r - background.r) + std::abs(c.g - background.g) +
                       std::abs(c.b - background.b) >
                   0.05F;
        });
    }
};

// A row moving from where it stood (`from`) to where it comes to rest (`to`).
struct Slide {
    std::string_view label;
    float to;
    float from;
};

// Each row glides from its old top to its new one over 160 ms with the list's easing, drawn
// frame by frame from the moment the list changed.
void expect_slide_up(ListMotionTest& t, std::initializer_list<Slide> slides, const std::string& shot) {
    const struct {
        ui::Duration elapsed;
        float p;
    } frames[] = {
        { 0ms, 0 }, { 40ms, ui::ease_out_quint(0.25F) }, { 40ms, ui::ease_out_quint(0.5F) }, { 200ms, 1 }
    };
    for (const auto& frame : frames) {
        t.at(frame.elapsed);
        SCOPED_TRACE(frame.p);
        if (frame.p > 0 && frame.p < 0.9F) {
            t.shot(shot);
        }
        for (const Slide& slide : slides) {
            EXPECT_NEAR(t.top(slide.label), slide.to + (slide.from - slide.to) * (1 - frame.p), 0.05)
                << slide.label;
        }
    }
}

// Three archived tasks of one day; the top one deleted: the two below slide up a row.
void archive_slide(ListMotionTest& t, float scale) {
    t.archived("Filed the receipt");
    t.archived("Renewed the passport");
    t.archived("Paid the rent");
    t.open(scale);
    t.click_on("Archive");
    float rent = t.top("Paid the rent");
    float passport = t.top("Renewed the passport");
    float receipt = t.top("Filed the receipt");
    t.click_on("Paid the rent");
    t.keys("backspace");
    ASSERT_FALSE(t.labelled("Paid the rent", true));
    expect_slide_up(
        t, { { "Renewed the passport", rent, passport }, { "Filed the receipt", passport, receipt } },
        fmt::format("archive-slide@{}x", static_cast<int>(scale)));
}

TEST_F(ListMotionTest, ArchiveRowsSlideUpWhenARowAboveThemIsDeleted) {
    archive_slide(*this, 1);
}

TEST_F(ListMotionTest, ArchiveRowsSlideAtScaleTwo) {
    archive_slide(*this, 2);
}

// Today's only archived task deleted: its date heading fades where it stood while yesterday's
// rows hold still for 180 ms, then they glide up over 160 ms.
void archive_heading_exit(ListMotionTest& t, float scale) {
    t.archived("Filed the receipt");
    auto passport = t.archived("Renewed the passport");
    auto rent = t.archived("Paid the rent");
    ASSERT_TRUE(t.seed->connection().execute(fmt::format(
        "UPDATE tasks SET completed_at = completed_at - 86400 WHERE id IN ({}, {})", passport, rent)));
    t.open(scale);
    t.click_on("Archive");
    float before = t.top("Paid the rent");
    t.click_on("Filed the receipt");
    t.keys("backspace");
    ASSERT_FALSE(t.labelled("Filed the receipt", true));
    EXPECT_NEAR(t.top("Paid the rent"), before, 0.05);
    t.at(100ms);
    EXPECT_NEAR(t.top("Paid the rent"), before, 0.05);
    t.at(120ms);
    t.shot(fmt::format("archive-glide@{}x", static_cast<int>(scale)));
    float halfway = t.top("Paid the rent");
    t.at(500ms);
    float after = t.top("Paid the rent");
    ASSERT_LT(after, before - 20);
    EXPECT_NEAR(halfway, after + (before - after) * (1 - ui::ease_out_quint(0.25F)), 0.05);
}

TEST_F(ListMotionTest, ArchiveRowsWaitForALeavingDateHeadingThenGlide) {
    archive_heading_exit(*this, 1);
}

TEST_F(ListMotionTest, ArchiveRowsWaitAndGlideAtScaleTwo) {
    archive_heading_exit(*this, 2);
}

// Another device restores the newest Trash item: the items below glide up from where they were.
void trash_glide(ListMotionTest& t, float scale) {
    auto bill = t.task("Old gas bill");
    auto kettle = t.task("Broken kettle");
    auto poster = t.task("Torn poster");
    for (auto id : { bill, kettle, poster }) {
        ASSERT_TRUE(t.seed->delete_many({ id }));
    }
    t.open(scale);
    t.click_on("Trash");
    float poster_top = t.top("Torn poster");
    float kettle_top = t.top("Broken kettle");
    float bill_top = t.top("Old gas bill");
    t.pulled(fmt::format("UPDATE tasks SET deleted = NULL, deleted_at = NULL WHERE id = {}", poster));
    ASSERT_FALSE(t.labelled("Torn poster", true));
    expect_slide_up(t,
                    { { "Broken kettle", poster_top, kettle_top }, { "Old gas bill", kettle_top, bill_top } },
                    fmt::format("trash-glide@{}x", static_cast<int>(scale)));
}

TEST_F(ListMotionTest, TrashRowsGlideAfterASyncTookOneAway) {
    trash_glide(*this, 1);
}

TEST_F(ListMotionTest, TrashRowsGlideAtScaleTwo) {
    trash_glide(*this, 2);
}

// A row another device added drops in from 6 px above its place while it fades in.
TEST_F(ListMotionTest, ARowASyncAddsDropsInAndFadesIn) {
    task("Call the bank");
    task("Book the dentist");
    open();
    click_on("Now");
    pulled("INSERT INTO tasks(title, list, inbox, all_rank, project_rank) VALUES('Water the plants', 0, 0, "
           "-5, -5)");
    auto first = labelled("Water the plants", true);
    ASSERT_TRUE(first);
    EXPECT_FALSE(inked({ { first->origin.x, first->origin.y + 8 }, { first->size.width, 12 } }))
        << "the row starts fully transparent";
    at(400ms);
    auto last = labelled("Water the plants", true);
    ASSERT_TRUE(last);
    EXPECT_NEAR(first->origin.y, last->origin.y - 6, 0.05);
    EXPECT_TRUE(inked({ { last->origin.x, last->origin.y + 8 }, { last->size.width, 12 } }));
}

// When the last task of a group leaves the list, the group's heading keeps drawing where it
// stood, pixel for pixel, in the first frame of its fade.
void heading_stays(ListMotionTest& t, bool loose_first, const char* leaving, const char* heading) {
    auto home = t.project("Home");
    auto shed = t.project("Shed");
    if (loose_first) {
        t.task("Buy stamps");
    }
    t.task("Fix the gate", home);
    t.task("Oil the mower", shed);
    t.open();
    t.click_on("Now");
    t.click_on(leaving);
    auto bounds = t.labelled(heading, true);
    ASSERT_TRUE(bounds);
    std::vector<ui::Rgba> before = t.pixels(*bounds);
    // "e" moves the selected task to the Next list.
    t.keys("e");
    ASSERT_FALSE(t.labelled(leaving, true));
    EXPECT_TRUE(t.pixels(*bounds) == before);
    t.at(400ms);
    EXPECT_EQ(std::ranges::count(t.drawn_list(), "# " + std::string(heading)), 0);
}

TEST_F(ListMotionTest, ALaterGroupsHeadingFadesWhereItStood) {
    heading_stays(*this, true, "Oil the mower", "Shed");
}

TEST_F(ListMotionTest, TheFirstGroupsHeadingFadesWhereItStood) {
    heading_stays(*this, false, "Fix the gate", "Home");
}

} // namespace
} // namespace quenza

// The view restored from and remembered in "navigation.view", and "sidebar.width".

#include "app/main_view/tests/main_view_fixture.h"

#include "app/preferences.h"

namespace quenza::test {
namespace {

// Views are closed and opened again on the same database here, without start_over, so that stored
// preferences outlive the view that reads them.
class NavigationTest : public MainViewTest {
public:
    // Opens the preferences once, on the same file as the tasks, and keeps them as an app global.
    // The tests call this before open_view, so the view finds them when it is created.
    Preferences& preferences() {
        if (!app.has_global<Preferences>()) {
            auto opened = Preferences::open(database());
            EXPECT_TRUE(opened);
            app.set_global(std::move(*opened));
        }
        return app.global<Preferences>();
    }
    // Does by hand the two steps that remember the view, settling the list value first so that
    // remember_view sees the final state.
    void frame() {
        act([](Quenza& self, ui::Window&, Cx& cx) {
            self.settle_list_value();
            self.remember_view(cx);
        });
    }
};

TEST_F(NavigationTest, StoredViewsAreRestoredOrIgnored) {
    auto p = project("Home");
    auto gone = project("Gone");
    ok(seed().delete_project(gone));
    // The stored text names a project by its sid, while the view holds its numeric id, so both are
    // needed for the table.
    std::string home_sid = seed().project(p)->sid;
    std::string gone_sid = seed().project(gone)->sid;
    struct Case {
        std::string stored;
        View view;
        store::ListChoice list;
        bool notes;
    };
    using store::ListChoice;
    const View now { ListKind::Now, {} };
    // Values that can't be used, such as a deleted project, an extra part or a capital letter,
    // fall back to Now without notes. The second part counts only where the view has a choice:
    // "inbox,next" still gives the Inbox list, while "started,next" gives Next.
    std::vector<Case> cases {
        { "inbox,notes", { ListKind::Inbox, {} }, ListChoice::Inbox, true },
        { "inbox,next", { ListKind::Inbox, {} }, ListChoice::Inbox, false },
        { "now,next", now, ListChoice::Now, false },
        { "started,next", { ListKind::Started, {} }, ListChoice::Next, false },
        { "project:" + home_sid + ",notes", { ListKind::Project, p }, ListChoice::Now, true },
        { "project:" + home_sid + ",next", { ListKind::Project, p }, ListChoice::Next, false },
        { "project:" + gone_sid + ",now", now, ListChoice::Now, false },
        { "project:,now", now, ListChoice::Now, false },
        { "trash,notes", now, ListChoice::Now, false },
        { "unassigned,notes", now, ListChoice::Now, false },
        { "trash", now, ListChoice::Now, false },
        { "trash,", now, ListChoice::Now, false },
        { "trash,now,now", now, ListChoice::Now, false },
        { "Trash,now", now, ListChoice::Now, false },
    };
    preferences();
    ok(seed().autosave_project_notes(p, "home notes"));
    open_view();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ok(preferences().set_value("navigation.view", c.stored));
        // The old view is dropped before the next one opens, and the new one reads the value just
        // stored.
        view.reset();
        open_view();
        EXPECT_EQ(q().list_kind, c.view);
        EXPECT_EQ(q().list, c.list);
        EXPECT_EQ(q().notes_shown, c.notes);
        if (c.notes && c.view.kind == ListKind::Project) {
            EXPECT_EQ(field_value(&Quenza::list_notes), "home notes");
        }
    }
}

TEST_F(NavigationTest, TheViewIsWrittenWhenItChanges) {
    auto p = project("Home");
    std::string sid = seed().project(p)->sid;
    preferences();
    ok(preferences().set_value("navigation.view", "now,now"));
    open_view();
    // Changes the value behind the view's back, so that a write by the next frame can be told from
    // no write at all.
    ok(preferences().set_value("navigation.view", "stale"));
    frame();
    EXPECT_EQ(preferences().value("navigation.view"), "now,now") << "the first frame always writes";

    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_scope({ ListKind::Project, p }, w, cx);
        self.select_scope({ ListKind::Now, {} }, w, cx);
    });
    // A marker value again: the view has changed twice since the last frame but ended where it
    // was, so remember_view must write nothing.
    ok(preferences().set_value("navigation.view", "untouched"));
    frame();
    EXPECT_EQ(preferences().value("navigation.view"), "untouched") << "there and back within one frame";

    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_scope({ ListKind::Project, p }, w, cx);
        self.select_list(store::ListChoice::Next, w, cx);
    });
    frame();
    EXPECT_EQ(preferences().value("navigation.view"), "project:" + sid + ",next");
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Inbox, {} }, w, cx); });
    frame();
    // The project was showing Next, yet the Inbox is written with "now": the list chosen there
    // isn't carried over.
    EXPECT_EQ(preferences().value("navigation.view"), "inbox,now");
}

TEST_F(NavigationTest, SidebarWidthIsReadUnbounded) {
    struct Case {
        std::optional<std::string> stored;
        float width;
    };
    // Text that isn't wholly a finite number gives the default of 216, whereas 1000 is kept as
    // read. The case without a value has to come first, since later cases store one and nothing
    // removes it.
    std::vector<Case> cases {
        { std::nullopt, 216 }, { "250.5", 250.5F }, { "1000", 1000 }, { "wide", 216 },
        { "12px", 216 },       { "nan", 216 },      { "inf", 216 },   { "-inf", 216 },
    };
    preferences();
    for (const auto& c : cases) {
        if (c.stored) {
            ok(preferences().set_value("sidebar.width", *c.stored));
        }
        view.reset();
        open_view();
        EXPECT_EQ(q().sidebar_width, c.width) << c.stored.value_or("none");
        // The limits apply to sidebar_width_shown alone: with 1000 stored, sidebar_width stays
        // 1000 while the shown width is at most 420.
        frame();
        EXPECT_GE(q().sidebar_width_shown, 190) << c.stored.value_or("none");
        EXPECT_LE(q().sidebar_width_shown, 420) << c.stored.value_or("none");
    }
}

} // namespace
} // namespace quenza::test

/*
 * Runs a whole main view in a test, without a screen, over a database file in a temp folder. A
 * test first writes through seed() and its helpers; open_view then closes that store, opens the
 * file again and gives the new store to the view. From there act and field change the view or one
 * of its text fields and let the platform finish queued work, while q(), rows() and the title
 * helpers read the outcome. Helpers that read through q() need an open view. start_over lets a
 * table of cases repeat this on a new file.
 */
#pragma once

// A real main view on the headless platform over a real task database in a temp folder,
// with helpers to build the database first, act on the view and read rows back as text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/main_view/design_metrics.h"
#include "app/main_view/quenza.h"
#include "tests/support/temp_dir.h"
#include "ui/platform/headless_platform.h"
#include "velloc/input/actions.h"

namespace quenza::test {

using store::Store;

class MainViewTest : public testing::Test {
public:
    MainViewTest() {
        // Fixes the process's time zone, so that local dates come out the same on every machine;
        // tzset makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
    }

    // The store the fixture builds before the view takes it.
    Store& seed() {
        if (!m_seed) {
            auto opened = Store::open(database());
            if (!opened) {
                ADD_FAILURE() << fmt::format("{:#}", opened.error());
                std::abort();
            }
            m_seed.emplace(std::move(*opened));
            // The clock reads unix_time on each call, so a test can move time by assigning to it.
            // It captures this, which ties the store to the fixture's lifetime.
            m_seed->set_clock([this] { return unix_time; });
        }
        return *m_seed;
    }

    std::int64_t task(std::string_view title, std::optional<std::int64_t> project = {},
                      store::ListChoice list = store::ListChoice::Now) {
        // A failed create is reported as a test failure and gives id 0, so seeding goes on.
        auto id = seed().create_with_notes(title, "", project, list);
        EXPECT_TRUE(id) << (id ? "" : id.error().message());
        return id.value_or(0);
    }
    std::int64_t project(std::string_view name, std::optional<std::int64_t> parent = {}) {
        auto id = seed().create_subproject(name, parent);
        EXPECT_TRUE(id) << (id ? "" : id.error().message());
        return id.value_or(0);
    }
    void ok(const base::Result<void>& result) {
        EXPECT_TRUE(result) << (result ? "" : result.error().message());
    }

    // Hands the seeded store (or a fresh one) to a new main view.
    void open_view() {
        // Read back from the file, so changes made beside the store count too.
        m_seed.reset();
        // This is a new Store object, so it needs the clock set again. Whatever was set on the
        // seed store beyond the file is gone.
        Store store = *Store::open(database());
        store.set_clock([this] { return unix_time; });
        auto handle = app.open_window({});
        ASSERT_TRUE(handle);
        window_handle = *handle;
        platform.run_until_parked();
        ui::Window& w = *app.window(window_handle);
        view.emplace(app.new_entity_in<Quenza>(
            w, [&](ui::Window& win, Cx& cx) { return Quenza::create(std::move(store), win, cx); }));
        platform.run_until_parked();
    }

    ui::Window& window() { return *app.window(window_handle); }
    const Quenza& q() { return view->read(app); }
    // Runs f inside the view's update, then lets the platform work until nothing is ready to run,
    // so what f queued for now is done on return. Later timers wait for the clock to be advanced.
    template<typename F> void act(F&& f) {
        view->update(app, [&](Quenza& self, Cx& cx) { f(self, window(), cx); });
        platform.run_until_parked();
    }
    template<typename F> void field(ui::Entity<TextField> Quenza::*which, F&& f) {
        // The handle is copied out first, so the field is updated on its own and not from within
        // an update of the view.
        ui::Entity<TextField> entity = q().*which;
        entity.update(app, [&](TextField& state, ui::Context<TextField>& cx) { f(state, window(), cx); });
        platform.run_until_parked();
    }
    // Typing: `text` replaces the field's selection, as the platform's text input does.
    void type_into(ui::Entity<TextField> Quenza::*which, std::string_view text) {
        field(which, [&](TextField& f, ui::Window& w, ui::Context<TextField>& cx) {
            f.replace_text_in_range(std::nullopt, text, w, cx);
        });
    }
    // The whole text selected and typed over.
    void retype(ui::Entity<TextField> Quenza::*which, std::string_view text) {
        field(which, [&](TextField& f, ui::Window& w, ui::Context<TextField>& cx) {
            f.set_selected_range(0, f.text().len(), cx);
            f.replace_text_in_range(std::nullopt, text, w, cx);
        });
    }
    void press_enter(ui::Entity<TextField> Quenza::*which) {
        field(which, [&](TextField& f, ui::Window& w, ui::Context<TextField>& cx) {
            f.enter(velloc::input::Enter(false, false), w, cx);
        });
    }
    std::string field_value(ui::Entity<TextField> Quenza::*which) { return (q().*which).read(app).value(); }

    // Tasks are searched before projects, so a title shared by both gives the task. An unknown
    // title fails the test and gives 0.
    std::int64_t id_of(std::string_view title) {
        for (const auto& task : q().store.tasks()) {
            if (task.title == title) {
                return task.id;
            }
        }
        for (const auto& project : q().store.projects()) {
            if (project.title == title) {
                return project.id;
            }
        }
        ADD_FAILURE() << "no task or project titled " << title;
        return 0;
    }
    const store::Task& task_named(std::string_view title) { return *q().store.task(id_of(title)); }

    // The rows of the current view in position order: task titles, "# project" headings,
    // "@ date" headings and "P project" Trash rows.
    std::vector<std::string> rows() {
        auto positions = q().list_positions(app);
        std::vector<std::pair<float, std::string>> ordered;
        for (const auto& [item, y] : positions) {
            std::string text;
            switch (item.kind) {
            case ListItem::Kind::Task:
                text = q().store.task(item.id)->title;
                break;
            case ListItem::Kind::Heading:
                text = "# " + q().store.project(item.id)->title;
                break;
            case ListItem::Kind::Date:
                text = item.date ? fmt::format("@ {}-{:02}-{:02}", item.date->year, item.date->month,
                                               item.date->day)
                                 : "@ none";
                break;
            case ListItem::Kind::TrashedProject:
                text = "P " + q().store.project(item.id)->title;
                break;
            }
            ordered.push_back({ y, text });
        }
        // Orders by y alone; rows at the same y keep the order list_positions gave them.
        std::stable_sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<std::string> texts;
        for (auto& entry : ordered) {
            texts.push_back(entry.second);
        }
        return texts;
    }
    std::vector<std::string> visible_titles() {
        std::vector<std::string> titles;
        for (const auto* task : q().visible_tasks()) {
            titles.push_back(task->title);
        }
        return titles;
    }
    std::vector<std::string> selected_titles() {
        std::vector<std::string> titles;
        for (auto id : q().selected_tasks) {
            titles.push_back(q().store.task(id)->title);
        }
        return titles;
    }

    // The name follows the counter: tasks-0.sqlite3 at first, tasks-1.sqlite3 after one
    // start_over.
    std::string database() const { return dir.file(fmt::format("tasks-{}.sqlite3", m_database_generation)); }
    // Starts over on a new database, for tables of cases.
    void start_over() {
        // The view goes first, along with the store it took, then the seed store. Only the counter
        // changes after that, and the next seed() or open_view uses a new file.
        view.reset();
        m_seed.reset();
        ++m_database_generation;
    }

    // Members are destroyed in reverse order, so the declarations matter: seed store and view go
    // before the app, the app before the platform, and the folder with the database files last.
    test_support::TempDir dir;
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::WindowHandle window_handle;
    // Empty until open_view, and again after start_over; q() and act dereference it unchecked.
    std::optional<ui::Entity<Quenza>> view;
    // 2026-03-10 12:00 UTC.
    std::int64_t unix_time { 1773144000 };

private:
    std::optional<Store> m_seed;
    int m_database_generation { 0 };
};

} // namespace quenza::test

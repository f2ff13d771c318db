// An idle main window over a large store: once it has settled, the main loop wakes only for the
// one-second tick and no frame is drawn, also after a tooltip, a toast or row motion has run.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>

#include "app/cloud_state.h"
#include "app/main_window/tests/main_window_fixture.h"
#include "app/tick.h"
#include "kit/overlays.h"
#include "kit/toast.h"
#include "ui/elements/element_context.h"

namespace quenza::app {
namespace {

using namespace std::chrono_literals;

class IdleTest : public MainWindowTest {
public:
    IdleTest() { app.set_global(CloudState { cloud::Cloud::offline(dir.file("tasks.sqlite3")) }); }

    // Open tasks written straight into the table, a few with pings due in an hour.
    void seed_tasks(int count) {
        auto& connection = seed->connection();
        auto transaction = connection.begin();
        ASSERT_TRUE(transaction);
        auto insert = connection.prepare(
            "INSERT INTO tasks (title, list, all_rank, project_rank, ping_at) VALUES (?1, ?2, ?3, ?3, ?4)");
        ASSERT_TRUE(insert);
        const auto later = static_cast<std::int64_t>(std::time(nullptr)) + 3600;
        for (int i = 0; i < count; ++i) {
            insert->reset();
            std::optional<std::int64_t> ping;
            if (i % 1000 == 0) {
                ping = later + i;
            }
            ASSERT_TRUE(insert->bind_all(fmt::format("Task {}", i), i % 2, std::int64_t(i + 1), ping));
            ASSERT_TRUE(insert->run());
        }
        ASSERT_TRUE(transaction->commit());
    }

    void start_ticking() { Tick::start(app, Tick(dir.file("tasks.sqlite3"), window_handle, *view, sign_in)); }

    struct Watched {
        int wakes { 0 };
        int frames { 0 };
    };
    // Lets `span` of virtual time pass, stopping at every instant a timer is due.
    Watched watch(std::chrono::seconds span) {
        auto& dispatcher = platform.headless_dispatcher();
        const ui::Instant end = dispatcher.now() + span;
        const int frames = platform.last_window()->frames_drawn();
        Watched watched;
        // A timer that keeps re-arming at once would never let the clock reach `end`.
        while (auto next = dispatcher.next_timer()) {
            if (*next > end || watched.wakes > 10'000) {
                break;
            }
            platform.advance_clock(*next - dispatcher.now());
            platform.run_until_parked();
            ++watched.wakes;
        }
        platform.advance_clock(end - dispatcher.now());
        platform.run_until_parked();
        watched.frames = platform.last_window()->frames_drawn() - frames;
        return watched;
    }

    std::optional<ui::Bounds<ui::Pixels>> labelled(std::string_view label) {
        const ui::AccessibilityNode* node = ui::element_window(window()).accessibility().find(label);
        if (!node) {
            return std::nullopt;
        }
        return node->bounds;
    }

    bridge::BrowserSignIn browser { bridge::BrowserSignIn::Hooks {
        [](std::function<void()>) {}, [](const std::string&, std::function<void(bool)>) {} } };
    bridge::SignInBridge sign_in { browser };
};

TEST_F(IdleTest, AnIdleWindowWakesOnlyForTheTickAndDrawsNothing) {
    seed_tasks(100'000);
    open();
    start_ticking();
    act([](Quenza& q, ui::Window& w, Cx& cx) {
        w.focus(q.list_focus);
        q.first(w, cx);
    });
    ui::HeadlessWindow& shown = *platform.last_window();

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        { "nothing", [] {} },
        { "a tooltip shown and hidden",
          [&] {
              auto warning = labelled(*app.global<CloudState>().cloud.last_error());
              ASSERT_TRUE(warning);
              shown.simulate_mouse_move({ warning->origin.x + ui::px(14), warning->origin.y + ui::px(14) });
              platform.advance_clock(800ms);
              settle();
              shown.simulate_mouse_move({ ui::px(400), ui::px(300) });
          } },
        { "a toast shown and gone",
          [&] {
              auto overlays = kit::WindowOverlays::of(window(), app);
              ASSERT_TRUE(overlays);
              auto toasts = overlays->read(app).toasts();
              toasts.update(app, [](kit::ToastManager& m, ui::Context<kit::ToastManager>& cx) {
                  m.push({ "Saved", "" }, 1s, cx);
              });
              settle();
          } },
        { "the selection moved down and back", [&] { keys("down up"); } },
        { "another view slid in",
          [&] {
              act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Next }, w, cx); });
          } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        // Whatever the step started (a tooltip's delay, a toast's time, row motion) is over
        // well within these seconds.
        watch(4s);
        Watched idle = watch(5s);
        EXPECT_LE(idle.wakes, 5);
        EXPECT_EQ(idle.frames, 0);
    }
}

} // namespace
} // namespace quenza::app

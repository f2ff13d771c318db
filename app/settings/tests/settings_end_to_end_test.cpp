// The account road from the settings window, over real HTTP against the fake hosted service:
// the real cloud worker, the real browser bridge launching a stand-in browser (an `xdg-open`
// script first on PATH that follows the authorization redirect and starts a second `quenza`
// with the callback URL), the single-instance socket that hands it back, and the tick that
// carries out the hand-off into the account's database. The test only clicks and watches.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/bridge/browser_launcher.h"
#include "app/bridge/browser_sign_in.h"
#include "app/bridge/sign_in_bridge.h"
#include "app/bridge/single_instance.h"
#include "app/main_view/quenza.h"
#include "app/settings/tests/settings_fixture.h"
#include "app/tick.h"
#include "base/sqlite.h"
#include "core/cloud/account_files.h"
#include "core/cloud/tests/forwarding_secrets.h"
#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/fake_sync_service.h"
#include "tests/support/temp_dir.h"

#ifndef QUENZA_BINARY
#define QUENZA_BINARY "quenza"
#endif

namespace quenza::settings {
namespace {

constexpr const char* agent_id = "0a1b2c3d-0000-4000-8000-000000000001";
constexpr const char* editor_id = "0a1b2c3d-0000-4000-8000-000000000002";

class SettingsEndToEnd : public test::SettingsFixture, public testing::Test {
public:
    void SetUp() override {
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The stand-in browser: fetch the authorization page, take its redirect, and start a
        // second instance with the callback URL, as the desktop would.
        auto bin = dir.path() / "bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin / "xdg-open")
            << "#!/bin/sh\n"
               "callback=$(curl -s -o /dev/null -w '%{redirect_url}' \"$1\") || exit 1\n"
               "exec \"$QUENZA_BINARY\" \"$callback\"\n";
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
        setenv("QUENZA_BINARY", QUENZA_BINARY, 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        auto runtime = dir.path() / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

        service.on_token_issued = [this](const std::string& token, const std::string& account) {
            sync.add_account(account, token);
        };
        service.apps = { { agent_id, "Agent", "2024-05-01T10:00:00Z" },
                         { editor_id, "Editor", std::nullopt } };
        service.register_routes(sync.server());
        // What reached the apps endpoints, whole: method, target with any query, and body.
        sync.server().set_logger([this](const httplib::Request& request, const httplib::Response&) {
            if (request.path.starts_with("/api/v1/apps/")) {
                std::lock_guard lock(logged_mutex);
                app_requests.push_back(request.method + " " + request.target + " [" + request.body + "]");
            }
        });
        sync.start();

        auto guest = store::Store::open(database());
        ASSERT_TRUE(guest) << guest.error().chain();
        ASSERT_TRUE(guest->create_with_notes("Buy milk", "", std::nullopt, store::ListChoice::Inbox));

        cloud::WorkerOptions options;
        options.origin = sync.origin();
        auto forwarding = std::make_unique<cloud::ForwardingSecrets>(secrets);
        forwarded_secrets = forwarding.get();
        options.secrets = std::move(forwarding);
        options.open_replica = cloud::default_replica_opener();
        cloud::Cloud handle = cloud::Cloud::start(database(), std::move(options));
        worker = handle;
        start_app(handle);

        // The main window with the main view on the guest database.
        ui::WindowOptions window_options;
        window_options.title = "The Quenza";
        auto opened = kit::open_window<Quenza>(app, window_options, [&](ui::Window& window, ui::App& app) {
            view = app.new_entity_in<Quenza>(window, [&](ui::Window& window, Cx& cx) {
                return Quenza::create(std::move(*guest), window, cx);
            });
            return *view;
        });
        ASSERT_TRUE(opened);
        main = *opened;
        main_window = platform.last_window();

        browser = std::make_unique<bridge::BrowserSignIn>(bridge::BrowserSignIn::Hooks {
            [this](std::function<void()> request) {
                app.defer([request = std::move(request)](ui::App&) { request(); });
            },
            [this](const std::string& url, std::function<void(bool)> done) {
                bridge::open_in_browser(
                    url,
                    [this](std::function<void()> call) {
                        app.post([call = std::move(call)](ui::App&) { call(); });
                    },
                    std::move(done));
            },
        });
        sign_in = std::make_unique<bridge::SignInBridge>(*browser);
        app.update_global<Bridges>([this](Bridges& bridges, ui::App&) {
            bridges.authentication_cancel = [this](ui::App&) { browser->cancel(); };
        });
        auto socket = bridge::instance_socket_path(runtime.string());
        ASSERT_TRUE(socket);
        auto listening = bridge::InstanceListener::listen(*socket, [this](std::string url) {
            app.post([this, url = std::move(url)](ui::App&) {
                if (!browser->take_callback(url)) {
                    worker->send(cloud::command::OpenUrl { url });
                }
            });
        });
        ASSERT_TRUE(listening) << listening.error().chain();
        listener = std::move(*listening);
        tick.emplace(database(), main, *view, *sign_in);
        settle();
    }

    void TearDown() override {
        listener.reset();
        if (worker) {
            worker->shutdown();
        }
        setenv("PATH", saved_path.c_str(), 1);
    }

    std::filesystem::path database() const { return dir.path() / "tasks.sqlite3"; }

    // Runs the one-second tick (without waiting a second) and the loop until `done` holds, for
    // at most 30 seconds of real time: the worker, the service and the browser run for real.
    template<typename F> bool tick_until(F done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            tick->run_once(app, refresh);
            settle();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    cloud::Status status() { return worker->snapshot(); }

    // Opens the settings window from the main window and signs in through the browser.
    void sign_in_from_settings() {
        main_window->simulate_keystrokes("cmd-,");
        settle();
        ASSERT_TRUE(settings_window());
        ASSERT_TRUE(tick_until([&] { return shows("Sign in with Google"); })) << status().message;
        ASSERT_TRUE(click("Sign in with Google"));
        ASSERT_TRUE(tick_until([&] {
            return shows("Signed in as ada@example.com") &&
                   shows("Cloud is up to date. Local editing is always available.");
        })) << status().message;
    }

    test_support::TempDir dir;
    std::string saved_path;
    test_support::FakeSyncService sync { test_support::FakeSyncService::Start::Later };
    test_support::FakeCloud service;
    cloud::MemorySecretStore secrets;
    // The worker's handle on `secrets`, which it owns.
    cloud::ForwardingSecrets* forwarded_secrets { nullptr };
    std::optional<cloud::Cloud> worker;
    ui::WindowHandle main;
    ui::HeadlessWindow* main_window { nullptr };
    std::optional<ui::Entity<Quenza>> view;
    std::unique_ptr<bridge::BrowserSignIn> browser;
    std::unique_ptr<bridge::SignInBridge> sign_in;
    std::unique_ptr<bridge::InstanceListener> listener;
    std::optional<app::Tick> tick;
    std::mutex logged_mutex;
    std::vector<std::string> app_requests;
};

TEST_F(SettingsEndToEnd, SignInSeeAppsRevokeOneAndSignOut) {
    main_window->simulate_keystrokes("cmd-,");
    settle();
    ASSERT_TRUE(settings_window());
    ASSERT_TRUE(tick_until([&] { return shows("Sign in with Google"); })) << status().message;
    EXPECT_TRUE(shows("Not signed in. All content is saved locally."));
    EXPECT_TRUE(shows("Retry / Refresh"));
    EXPECT_FALSE(shows("Sign Out"));
    shot("settings-signed-out");

    // The browser round trip ends in the hand-off: the main view moves to the account's file.
    ASSERT_TRUE(click("Sign in with Google"));
    auto account_file = cloud::account_database(database(), "acct-1");
    ASSERT_TRUE(tick_until([&] {
        return shows("Signed in as ada@example.com") &&
               shows("Cloud is up to date. Local editing is always available.");
    })) << status().message;
    EXPECT_EQ(view->read(app).store.path(), account_file);
    EXPECT_TRUE(secrets.data);
    EXPECT_TRUE(shows("Sign Out"));
    EXPECT_FALSE(shows("Sign in with Google"));
    bool guest_task_synced = false;
    for (const auto& item : sync.items("acct-1")) {
        guest_task_synced |= item.kind == "task" && item.fields.value("title", "") == "Buy milk";
    }
    EXPECT_TRUE(guest_task_synced);

    ASSERT_TRUE(click("MCP"));
    ASSERT_TRUE(tick_until([&] { return shows("Editor"); })) << status().message;
    EXPECT_TRUE(shows("Authorized apps \u00B7 live server list"));
    EXPECT_TRUE(shows("Agent"));
    EXPECT_TRUE(shows("Last authorized: 2024-05-01T10:00:00Z"));
    EXPECT_TRUE(shows("Last authorized: Unknown"));
    shot("settings-signed-in-apps");

    // Revoking the first row sends only its id, and the row goes once the service agreed.
    ASSERT_TRUE(click("Revoke", 0));
    ASSERT_TRUE(tick_until([&] { return !shows("Agent"); })) << status().message;
    EXPECT_TRUE(shows("Editor"));
    {
        std::lock_guard lock(service.mutex);
        EXPECT_EQ(service.apps.size(), 1u);
        EXPECT_EQ(service.count(std::string("/api/v1/apps/") + agent_id), 1u);
        EXPECT_EQ(service.count(std::string("/api/v1/apps/") + editor_id), 0u);
    }
    {
        std::lock_guard lock(logged_mutex);
        EXPECT_EQ(app_requests,
                  std::vector<std::string> { std::string("DELETE /api/v1/apps/") + agent_id + " []" });
    }

    // A failed download shows in the status line; the account stays.
    ASSERT_TRUE(click("Cloud"));
    sync.inject(test_support::faults::status(500, test_support::Endpoint::Pull));
    ASSERT_TRUE(click("Retry / Refresh"));
    ASSERT_TRUE(tick_until([&] {
        return shows("Sync download returned HTTP 500. Local editing remains available.");
    })) << status().message;
    EXPECT_TRUE(shows("Signed in as ada@example.com"));
    shot("settings-sync-error");

    // The status line changes before the worker revokes the session and removes the secret.
    int removes = forwarded_secrets->removes();
    ASSERT_TRUE(click("Sign Out"));
    ASSERT_TRUE(tick_until([&] {
        return shows("Signed out. Local data is retained.") && forwarded_secrets->removes() > removes;
    })) << status().message;
    EXPECT_TRUE(shows("Sign in with Google"));
    EXPECT_FALSE(shows("Sign Out"));
    EXPECT_FALSE(secrets.data);
    EXPECT_EQ(service.logouts(), 1);
    ASSERT_TRUE(click("MCP"));
    EXPECT_FALSE(shows("Editor"));
    std::lock_guard lock(service.mutex);
    EXPECT_TRUE(service.refusals.empty()) << service.refusals.front();
}

} // namespace
} // namespace quenza::settings

namespace quenza::settings {
namespace {

TEST_F(SettingsEndToEnd, ARefusedRenewalAsksToSignInAgainAndKeepsTheStaleList) {
    {
        // Sessions this short are renewed on every pass.
        std::lock_guard lock(service.mutex);
        service.expires_in = 30;
    }
    sign_in_from_settings();
    if (HasFatalFailure()) {
        return;
    }
    service.revoke_refresh_tokens();
    ASSERT_TRUE(click("Retry / Refresh"));
    ASSERT_TRUE(tick_until([&] { return shows("Sign-in required for ada@example.com"); }))
        << status().message;
    EXPECT_TRUE(shows("Sign Out"));
    EXPECT_TRUE(shows("Sign In Again"));
    EXPECT_TRUE(shows("Retry / Refresh"));
    EXPECT_FALSE(shows("Sign in with Google"));
    shot("settings-sign-in-again");

    ASSERT_TRUE(click("MCP"));
    EXPECT_TRUE(shows("Offline / stale \u2014 authorization changes are not confirmed."));
    EXPECT_TRUE(shows("Agent"));
    EXPECT_TRUE(shows("Revoke"));
    shot("settings-stale-apps");
}

} // namespace
} // namespace quenza::settings

namespace quenza::settings {
namespace {

// The main window drawn and acted on while the worker holds a pending hand-off: what the user
// is in the middle of holds the hand-off back until it is done, and nothing typed is lost.
class HandOffWhileBusy : public SettingsEndToEnd {
public:
    void frame() {
        settle();
        main_window->request_frame();
        settle();
    }
    std::optional<ui::Point<ui::Pixels>> centre_of(std::string_view label) {
        std::optional<ui::Point<ui::Pixels>> centre;
        (void)main.update(app, [&](ui::Window& window, ui::App&) {
            for (const auto& node : ui::element_window(window).accessibility().nodes()) {
                if (node.info.label == label) {
                    centre = node.bounds.center();
                    break;
                }
            }
        });
        return centre;
    }
    // Signs in as far as the hand-off, playing the browser, without running the tick.
    void reach_handoff() {
        auto attempt = cloud::Attempt::random();
        worker->send(cloud::command::StartSignIn { attempt });
        ASSERT_TRUE(wait_for([&] { return status().authorization.has_value(); })) << status().message;
        // Taken out as the tick would, so the browser bridge starts no browser of its own.
        auto taken = worker->take_authorization();
        ASSERT_TRUE(taken.authorization);
        auto callback = test_support::follow_authorization(taken.authorization->second);
        worker->send(cloud::command::SignInCallback { attempt, callback });
        ASSERT_TRUE(wait_for([&] { return status().handoff.has_value(); })) << status().message;
    }
    template<typename F> bool wait_for(F done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void tick_once() {
        tick->run_once(app, refresh);
        frame();
    }
    const Quenza& q() { return view->read(app); }
};

TEST_F(HandOffWhileBusy, WaitsForADropAndForATitleThatCanBeSaved) {
    frame();
    auto inbox = centre_of("Inbox");
    ASSERT_TRUE(inbox);
    main_window->simulate_click(*inbox);
    frame();
    reach_handoff();
    if (HasFatalFailure()) {
        return;
    }

    // A row held and moved is a drag; the hand-off waits for the drop.
    auto row = centre_of("Buy milk");
    ASSERT_TRUE(row);
    main_window->simulate_mouse_down(*row);
    for (int step = 1; step <= 4; ++step) {
        main_window->simulate_mouse_move({ row->x, ui::px(row->y.value + 6.0F * float(step)) });
        frame();
    }
    ASSERT_FALSE(q().dragged_ids.empty());
    tick_once();
    tick_once();
    EXPECT_EQ(q().store.path(), database());
    EXPECT_TRUE(status().handoff);
    main_window->simulate_mouse_up(*row);
    frame();

    // An open card whose typing cannot be saved (another connection holds the database's
    // write lock) holds it too, with the save error shown.
    main_window->simulate_click(*row, ui::MouseButton::Left, 1);
    main_window->simulate_click(*row, ui::MouseButton::Left, 2);
    frame();
    ASSERT_TRUE(q().editing_task);
    main_window->simulate_keystrokes("cmd-a o a t space m i l k");
    frame();
    auto locker = base::sqlite::Connection::open(database());
    ASSERT_TRUE(locker);
    ASSERT_TRUE(locker->execute("BEGIN IMMEDIATE"));
    tick_once();
    EXPECT_TRUE(q().error);
    EXPECT_TRUE(q().editing_task);
    EXPECT_EQ(q().store.path(), database());
    EXPECT_TRUE(status().handoff);

    // Once the title can be saved, the next tick saves it and moves everything over.
    ASSERT_TRUE(locker->execute("COMMIT"));
    tick_once();
    EXPECT_EQ(q().store.path(), cloud::account_database(database(), "acct-1"));
    EXPECT_FALSE(status().handoff);
    EXPECT_FALSE(q().editing_task);
    bool carried = false;
    for (const store::Task& task : q().store.tasks()) {
        carried |= task.title == "oat milk";
    }
    EXPECT_TRUE(carried);
}

} // namespace
} // namespace quenza::settings

#include "app/launch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/actions.h"
#include "app/bindings.h"
#include "app/bridge/browser_launcher.h"
#include "app/bridge/instance_claim.h"
#include "app/bridge/single_instance.h"
#include "app/cloud_state.h"
#include "app/design/design.h"
#include "app/main_view/quenza.h"
#include "app/main_view/store_opener.h"
#include "app/main_window/main_window.h"
#include "app/main_window/purge_alert.h"
#include "app/preferences.h"
#include "app/quitting.h"
#include "app/release_notes.h"
#include "app/settings/settings.h"
#include "app/theme/app_assets.h"
#include "app/theme/apply_palette.h"
#include "app/theme/window_bounds.h"
#include "app/tick.h"
#include "core/cloud/account_files.h"
#include "kit/button.h"
#include "kit/dialog.h"
#include "kit/init.h"
#include "kit/popup_menu.h"
#include "kit/theme.h"
#include "ui/assets/asset_source.h"
#include "ui/assets/svg_icon.h"
#include "ui/elements/img.h"
#include "ui/elements/svg_element.h"
#include "ui/platform/sdl/sdl_platform.h"
#include "ui/text/font_preparation.h"

#ifndef QUENZA_ASSETS_DIR
#define QUENZA_ASSETS_DIR "assets"
#endif
#ifndef QUENZA_INSTALLED_ASSETS_DIR
#define QUENZA_INSTALLED_ASSETS_DIR ""
#endif
#ifndef QUENZA_VERSION
#define QUENZA_VERSION ""
#endif
#ifndef QUENZA_BUILD
#define QUENZA_BUILD 0
#endif

namespace quenza::app {

namespace {

constexpr const char* app_name = "The Quenza";

std::filesystem::path assets_folder() {
    // An installed copy wins; a build run from its tree reads the sources' folder.
    std::filesystem::path installed = QUENZA_INSTALLED_ASSETS_DIR;
    std::error_code error;
    if (!installed.empty() && std::filesystem::is_directory(installed / "icons", error) &&
        std::filesystem::is_regular_file(installed / "icons" / "app.png", error)) {
        return installed;
    }
    return QUENZA_ASSETS_DIR;
}

void show_message(ui::Window& window, ui::App& app, std::string title, std::string text) {
    kit::open_dialog(window, app, [title, text](kit::Dialog d, ui::Window&, ui::App&) {
        return std::move(d)
            .w(ui::px(340))
            .child(ui::div().font_weight(600).text_size(ui::px(15)).child(title))
            .child(ui::div().text_size(ui::px(13)).child(text))
            .footer(ui::div().flex().flex_row().justify_end().child(
                kit::Button("dialog-ok")
                    .label("OK")
                    .primary()
                    .on_click([](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                        kit::close_dialog(w, app);
                    })));
    });
}

void show_about(ui::Window& window, ui::App& app) {
    kit::open_dialog(window, app, [](kit::Dialog d, ui::Window&, ui::App&) {
        return std::move(d)
            .w(ui::px(300))
            .items_center()
            .child(ui::img(ui::ImageSource::from_asset("icons/app.png")).size(ui::px(64)))
            .child(ui::div().font_weight(600).text_size(ui::px(15)).child(app_name))
            .child(ui::div().text_size(ui::px(13)).child(fmt::format("Version {}", QUENZA_VERSION)))
            .footer(ui::div().flex().flex_row().justify_center().child(
                kit::Button("about-ok")
                    .label("OK")
                    .primary()
                    .on_click([](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                        kit::close_dialog(w, app);
                    })));
    });
}

// The window the application-level actions act in: the focused one, else the first.
template<typename F> void in_front_window(ui::App& app, F f) {
    auto windows = app.windows();
    if (windows.empty()) {
        return;
    }
    (void)windows.front().update(app, [&](ui::Window& window, ui::App& app) { f(window, app); });
}

// Brings the main window to the front, or the window left when it is closed.
void come_forward(ui::App& app, ui::WindowHandle main_window) {
    auto activate = [](ui::Window& window, ui::App&) { window.activate_window(); };
    if (!main_window.update(app, activate)) {
        in_front_window(app, activate);
    }
}

// Where the app on `database` is found. The default database keeps the socket name the
// desktop's sign-in callbacks reach: it starts the program for them without QUENZA_DATABASE.
bridge::InstancePlace instance_place(const Environment& environment, const std::filesystem::path& database) {
    bridge::InstancePlace place { bridge::instance_key(database), std::nullopt };
    std::filesystem::path default_key;
    if (auto default_database = default_database_path(environment)) {
        default_key = bridge::instance_key(*default_database);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (auto socket =
            bridge::instance_socket_path(runtime ? std::optional<std::string>(runtime) : std::nullopt,
                                         bridge::instance_socket_name(place.key, default_key))) {
        place.socket = std::move(*socket);
    }
    return place;
}

struct LoadedAssets {
    base::Result<std::unique_ptr<theme::AppAssets>> assets;
    base::Result<ui::IconPixels> icon { std::unexpected(base::Error("no assets")) };
};

// The built-in icons and the window's icon, decoded. Window managers show the icon at 256 px
// at most: the picture installed at that size decodes without scaling the 1024 px one.
LoadedAssets load_assets() {
    LoadedAssets loaded {
        theme::AppAssets::load_from(assets_folder(),
                                    std::make_unique<ui::DirectoryAssetSource>(assets_folder())),
    };
    if (loaded.assets) {
        auto window_icon = (*loaded.assets)->load("icon.png");
        loaded.icon = window_icon ? ui::decode_window_icon(*window_icon)
                                  : ui::decode_window_icon(*(*loaded.assets)->built_in("icons/app.png"));
    }
    return loaded;
}

struct Running {
    std::filesystem::path database;
    UserDefaults defaults { UserDefaults::for_user() };
    std::unique_ptr<bridge::BrowserSignIn> browser;
    std::unique_ptr<bridge::SignInBridge> sign_in;
    ui::WindowHandle main_window;
    ui::WeakEntity<Quenza> main_view;
    std::shared_ptr<Quitting> quitting;
};

// The worker starts before the app exists and must not reach it once the app is gone: it
// posts "store changed" through whatever is installed here, under the lock.
// A change the worker made before the window took the whole store is passed on when the hook
// is installed: the whole read may have been taken before that change.
struct StoreChanged {
    std::mutex mutex;
    std::function<void()> post;
    bool missed { false };

    void operator()() {
        std::lock_guard lock(mutex);
        if (post) {
            post();
        } else {
            missed = true;
        }
    }
    void install(std::function<void()> f) {
        std::lock_guard lock(mutex);
        post = std::move(f);
        if (post && std::exchange(missed, false)) {
            post();
        }
    }
};

// How long quitting waits for the worker to end; a request in flight is cancelled, so
// only a long database write can take this long.
constexpr auto worker_stop_wait = std::chrono::seconds(5);
// The longest the worker waits for the first frame.
constexpr auto worker_latest_begin = std::chrono::seconds(2);
// The desktop entry's name and the window's class and app id.
constexpr const char* app_id = "com.ostrel.thequenza";

// What the main window's first frame draws text in with the default design: the header's
// title, the kit's text and the secondary text. A design preference that differs only makes
// those fonts load at first use.
std::vector<ui::PreparedFont> first_frame_fonts() {
    const Metrics metrics;
    const kit::Theme theme;
    ui::Font title = ui::font(theme.font_family);
    title.weight = metrics.header_font_weight;
    return {
        { title, ui::px(metrics.header_font_size) },
        { ui::font(theme.font_family), ui::px(theme.font_size) },
        { ui::font(theme.font_family), ui::px(metrics.secondary_font_size) },
    };
}

} // namespace

base::Result<void> run_application(const Environment& environment,
                                   const std::vector<std::string>& arguments) {
    std::optional<std::string> opened_url;
    if (!arguments.empty()) {
        opened_url = arguments.front();
    }
    auto database = TRY(database_path(environment));
    TRY(create_database_folder(database));
    // One app per database: this start either owns it from here to its end, or hands over to
    // the app that does and ends.
    const bridge::InstancePlace place = instance_place(environment, database);
    std::optional<bridge::InstanceLock> database_lock = TRY(bridge::claim_instance(place, opened_url));
    if (!database_lock) {
        return {};
    }
    std::unique_ptr<bridge::InstanceListener> listener;
    if (place.socket) {
        if (auto listening = bridge::InstanceListener::listen(*place.socket)) {
            listener = std::move(*listening);
        }
    }

    // SDL reads the X11 class when its video starts, before any window opens: the class names
    // the app's desktop entry to docks and window managers. Set before any thread starts, as
    // threads read the environment.
    setenv("SDL_VIDEO_X11_WMCLASS", app_id, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", app_id, 0);
    bool offline = std::getenv("QUENZA_OFFLINE") != nullptr;
    // Only the store that is shown is opened: a signed-in account's own database, or the default.
    const std::filesystem::path shown = offline ? database : cloud::local_database(database);
    // Where no session bus is named, SDL's video start has libdbus launch one by a fork, which
    // hangs for good when another thread held an allocator lock at that moment: the window
    // system then comes up before any thread starts.
    std::optional<base::Result<std::unique_ptr<ui::SdlPlatform>>> opened_platform;
    if (ui::SdlPlatform::may_launch_session_bus()) {
        opened_platform = ui::SdlPlatform::create();
    }
    // Otherwise the window system comes up while a thread reads the preferences, which name the
    // view whose rows the first frame shows, and starts the store's opener: it reads first what
    // the first frame shows, and every task once that frame is on the screen. The assets and the
    // fonts load meanwhile too.
    auto opening = std::async(std::launch::async, [&database, &shown] {
        auto preferences = Preferences::open(database);
        std::optional<std::string> navigation;
        if (preferences) {
            navigation = preferences->value("navigation.view");
        }
        auto opener = std::make_shared<StoreOpener>(shown, std::move(navigation));
        return std::pair(std::move(preferences), std::move(opener));
    });
    auto assets_loading = std::async(std::launch::async, load_assets);
    ui::prepare_text(first_frame_fonts());
    if (!opened_platform) {
        opened_platform = ui::SdlPlatform::create();
    }
    auto [opened_preferences, opener] = opening.get();
    const std::string opening_context = fmt::format("opening {}", shown.string());
    // When the preferences or the window system failed, the store's own failure, if any, is
    // the one reported. Otherwise the part is taken just before the window opens: the app's
    // set-up runs while the opener reads it.
    if (!opened_preferences || !*opened_platform) {
        TRY(base::with_context(opener->take_part(), opening_context));
    }
    auto preferences = TRY(std::move(opened_preferences));
    auto store_changed = std::make_shared<StoreChanged>();
    cloud::WorkerOptions worker_options;
    worker_options.on_store_changed = [store_changed] { (*store_changed)(); };
    // The worker begins once the first frame is on screen (see below): what it wakes, HTTP, TLS
    // and the keyring, takes time and memory the first frame does not need.
    cloud::Cloud cloud =
        offline ? cloud::Cloud::offline(database) : cloud::Cloud::waiting(database, std::move(worker_options));

    auto platform = TRY(std::move(*opened_platform));
    ui::App app(*platform);
    ui::SdlPlatform* sdl = platform.get();
    auto running = std::make_shared<Running>();
    running->database = database;
    running->browser = std::make_unique<bridge::BrowserSignIn>(bridge::BrowserSignIn::Hooks {
        [&app](std::function<void()> request) {
            app.defer([request = std::move(request)](ui::App&) { request(); });
        },
        [&app](const std::string& url, std::function<void(bool)> done) {
            bridge::open_in_browser(
                url,
                [&app](std::function<void()> call) {
                    app.post([call = std::move(call)](ui::App&) { call(); });
                },
                std::move(done));
        },
    });
    running->sign_in = std::make_unique<bridge::SignInBridge>(*running->browser);

    // URLs the desktop opens for the app, straight or through a second instance.
    sdl->on_open_urls([cloud, running](std::vector<std::string> urls) {
        for (std::string& url : urls) {
            if (!running->browser->take_callback(url)) {
                cloud.send(cloud::command::OpenUrl { std::move(url) });
            }
        }
    });
    // Another start on this database: its window comes to the front, with the URL it was given.
    if (listener) {
        listener->set_handlers(
            [sdl, &app, running](std::string url) {
                sdl->deliver_open_urls({ std::move(url) });
                app.post([running](ui::App& app) { come_forward(app, running->main_window); });
            },
            [&app, running] {
                app.post([running](ui::App& app) { come_forward(app, running->main_window); });
            });
    }

    // Icons rasterised once are read back at later starts, which then never load librsvg.
    if (auto cache = cache_folder(environment)) {
        ui::set_icon_mask_folder(*cache / "icons");
    }

    auto preferences_cell = std::make_shared<std::optional<Preferences>>(std::move(preferences));
    // A failed read of every task ends the app as a failed open does.
    std::optional<base::Error> read_failure;
    app.run([&, preferences_cell, running, cloud, opened_url](ui::App&) {
        kit::init(app);
        kit::PopupMenus::register_plugin(app);
        auto loaded = assets_loading.get();
        // The installed assets always hold the built-in icons; without them the installation
        // is broken.
        if (!loaded.assets) {
            base::fatal(fmt::format("Could not load the app icon: {:#}", loaded.assets.error()));
        }
        std::shared_ptr<theme::AppAssets> assets = std::move(*loaded.assets);
        ui::set_asset_source(app, assets);
        if (!loaded.icon) {
            base::fatal(fmt::format("Could not load the app icon: {:#}", loaded.icon.error()));
        }
        sdl->set_window_icon(std::move(*loaded.icon));
        app.set_global(std::move(**preferences_cell));
        design::init(app);
        theme::apply_palette(app);
        app.set_global(CloudState { cloud });
        app.bind_keys(default_bindings());
        settings::init(app, settings::Bridges {
                                .show_about = [](ui::App& app) { in_front_window(app, show_about); },
                                .updates_unavailable =
                                    [](ui::App& app) {
                                        in_front_window(app, [](ui::Window& window, ui::App& app) {
                                            show_message(
                                                window, app, "Updates are unavailable",
                                                "Updates to The Quenza come with your system's packages.");
                                        });
                                    },
                                .authentication_cancel = [running](ui::App&) { running->browser->cancel(); },
                            });
        running->quitting = Quitting::install(app, [running](ui::App& app) {
            running->browser->cancel();
            app.quit();
        });
        // A signal quits as Ctrl+Q does: what the window holds is stored first.
        sdl->on_quit_request([&app, running] { app.update([&] { running->quitting->request(app); }); });
        app.on_action<actions::Hide>([sdl](const actions::Hide&, ui::App&) { sdl->hide(); });
        app.set_menus(menus(false));

        // A store that cannot be opened ends the app before any window shows.
        auto part = base::with_context(opener->take_part(), opening_context);
        if (!part) {
            read_failure = std::move(part).error();
            app.quit();
            return;
        }
        ui::WindowOptions options;
        options.bounds = app.global<Preferences>().window_bounds("main", app.displays());
        bool reopen_maximized = app.global<Preferences>().window_maximized("main");
        options.min_size = { ui::px(560), ui::px(360) };
        // The header is the title bar, as the sidebar's strip beside it, wherever the window
        // manager lets the app draw the frame.
        options.decorations = ui::WindowDecorations::Client;
        options.title = app_name;
        options.app_id = app_id;
        std::optional<ui::Entity<Quenza>> view;
        auto opened = kit::open_window<Quenza>(app, options, [&](ui::Window& window, ui::App& app) {
            view = app.new_entity_in<Quenza>(window, [&](ui::Window& window, Cx& cx) {
                Quenza quenza =
                    Quenza::create_loading(std::move(part->store), std::move(part->first), window, cx);
                quenza.purge_dialog = std::make_shared<KitPurgeDialog>();
                return quenza;
            });
            return *view;
        });
        if (!opened) {
            base::fatal(fmt::format("Could not create the main window: {:#}", opened.error()));
        }
        // The task list holds the keyboard from the start, so its keys work before any click.
        (void)opened->update(app, [&](ui::Window& window, ui::App& app) {
            window.focus(view->read(app).list_focus);
            // Every move and resize is remembered, except in full screen. The bounds it opens with
            // are the first: a window maximised before it ever moved is restored to them.
            theme::remember_opened_window_bounds(
                "main", window, app, options.bounds ? options.bounds->size : ui::default_window_size)
                .detach();
            // The interface stays light: a desktop turning dark puts the kit back on the palette.
            window
                .observe_window_appearance([](ui::Window& window, ui::App& app) {
                    kit::Theme::sync_system_appearance(window, app);
                    theme::apply_palette(app);
                })
                .detach();
        });
        // The frame after the first one: the first has been presented by then. A window that
        // never draws (hidden from the start) gets its worker a little later all the same.
        (void)opened->update(app, [&](ui::Window& window, ui::App&) {
            window.on_next_frame([cloud](ui::Window& window, ui::App&) {
                window.on_next_frame([cloud](ui::Window&, ui::App&) { cloud.begin(); });
            });
        });
        app.spawn_after(worker_latest_begin, [cloud](ui::App&) { cloud.begin(); }).detach();
        running->main_window = *opened;
        running->main_view = view->downgrade();
        running->quitting->set_main(app, running->main_window, running->main_view, app_name);
        // The whole store is read once the first frame is on the screen.
        (void)opened->update(app, [&](ui::Window& window, ui::App&) {
            window.on_next_frame([opener](ui::Window&, ui::App& app) {
                app.post([opener](ui::App&) { opener->read_whole(); });
            });
        });
        // What reads or replaces the store starts once the whole store is in.
        opener->when_read([&, entity = *view] {
            app.post([&, entity](ui::App& app) {
                auto whole = opener->take_whole();
                if (!whole) {
                    read_failure = base::with_context(std::move(whole), opening_context).error();
                    app.quit();
                    return;
                }
                hand_over(app, running->main_window, running->main_view, std::move(*whole));
                // What the last run could not store before it quit.
                store_kept_typing(app, running->main_window, running->main_view);
                Tick::start(app, Tick(running->database, running->main_window, entity, *running->sign_in),
                            settings::refresh);
                // Only the raw pointer crosses threads: handles to UI state are main-thread objects.
                store_changed->install([&app, running = running.get()] {
                    app.post([running](ui::App& app) {
                        refresh_after_sync(app, running->main_window, running->main_view);
                    });
                });
            });
        });
        // Updates come with the system's packages, so a new build shows its notes at its first start.
        (void)opened->update(app, [&](ui::Window& window, ui::App& app) {
            std::optional<std::string> notes;
            if (auto bytes = assets->load("ReleaseNotes.json")) {
                notes = std::string(bytes->begin(), bytes->end());
            }
            show_release_notes_if_updated(window, app, running->defaults, std::move(notes), QUENZA_BUILD,
                                          QUENZA_VERSION);
        });
        if (opened_url) {
            sdl->deliver_open_urls({ *opened_url });
        }
        sdl->activate(true);
        // A window left maximised opens maximised, over the bounds it is restored to. Asked once
        // it is shown: activating restores a maximised window.
        if (reopen_maximized) {
            (void)opened->update(app, [](ui::Window& window, ui::App&) {
                if (!window.is_maximized()) {
                    window.toggle_maximized();
                }
            });
        }
    });
    sdl->on_quit_request(nullptr);
    // Whatever ended the loop, nothing the window held is left behind.
    if (running->quitting) {
        running->quitting->finish(app);
    }
    // A start from now on waits for this process to end and then takes the database.
    listener.reset();
    opener->when_read(nullptr);
    store_changed->install(nullptr);
    if (!cloud.shutdown(worker_stop_wait)) {
        std::fprintf(stderr, "The cloud worker did not stop within %lld seconds.\n",
                     static_cast<long long>(worker_stop_wait.count()));
    }
    if (read_failure) {
        return std::unexpected(std::move(*read_failure));
    }
    return {};
}

} // namespace quenza::app

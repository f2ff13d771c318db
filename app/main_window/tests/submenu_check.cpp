// The main window on a real X server (run under scripts/with_xvfb): at several window widths a
// task is right-clicked, the pointer goes to "Project" and then clicks a project in the submenu,
// all through real pointer events sent with xdotool. The task must move to the project and stay
// open; a submenu placed over its parent's rows once completed it instead.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/bindings.h"
#include "app/main_window/main_window.h"
#include "kit/init.h"
#include "kit/popup_menu.h"
#include "tests/support/temp_dir.h"
#include "ui/assets/asset_source.h"
#include "ui/elements/element_context.h"
#include "ui/elements/svg_element.h"
#include "ui/platform/sdl/sdl_platform.h"

namespace quenza {
namespace {

constexpr const char* window_title = "Submenu check";
constexpr std::chrono::milliseconds pause { 500 };
// How long a step waits for what it looks for (a menu, a row, the task moved): only a failure
// waits that long, and a loaded machine can be many times slower than the fraction of a second
// each takes idle.
constexpr std::chrono::seconds patience { 120 };

std::string run_command(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe)) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

struct Check {
    ui::App& app;
    ui::WindowHandle window;
    ui::Entity<Quenza> view;
    ProjectId garden;
    std::string x_window;
    std::vector<float> widths { 760, 620, 1000 };
    size_t round { 0 };
    std::vector<TaskId> tasks;
    std::optional<TaskId> task;
    int failures { 0 };

    void fail(const std::string& what) {
        std::fprintf(stderr, "FAILED at width %.0f: %s\n", widths[round], what.c_str());
        ++failures;
    }

    // The centre of the last node of `role` named `label`, in the window's device pixels.
    std::optional<std::pair<int, int>> centre_of(ui::Role role, std::string_view label) {
        std::optional<std::pair<int, int>> found;
        (void)window.update(app, [&](ui::Window& w, ui::App&) {
            float scale = w.scale_factor();
            for (const auto& node : ui::element_window(w).accessibility().nodes()) {
                if (node.info.role == role && node.info.label == label) {
                    auto centre = node.bounds.center();
                    found = std::pair(int(centre.x.value * scale), int(centre.y.value * scale));
                }
            }
        });
        return found;
    }

    void pointer(std::pair<int, int> at, std::optional<int> button) {
        std::string command =
            fmt::format("xdotool mousemove --window {} {} {}", x_window, at.first, at.second);
        if (button) {
            command += fmt::format(" click {}", *button);
        }
        run_command(command);
    }

    template<typename F> void then(F step) {
        app.spawn_after(pause, [this, step](ui::App&) { step(); }).detach();
    }

    // Runs `step` with the node's centre once it is shown, or with nothing once the patience has
    // passed: a loaded machine may take longer than one pause to open a menu.
    template<typename F>
    void when_shown(ui::Role role, std::string label, F step, int tries = patience / pause) {
        then([this, role, label, step, tries] {
            auto found = centre_of(role, label);
            if (found || tries <= 1) {
                return step(found);
            }
            when_shown(role, label, step, tries - 1);
        });
    }

    // Runs `step` once `done` holds, or once the patience has passed.
    template<typename Done, typename F> void when(Done done, F step, int tries = patience / pause) {
        then([this, done, step, tries] {
            if (done() || tries <= 1) {
                return step();
            }
            when(done, step, tries - 1);
        });
    }

    float width() {
        float seen = 0;
        (void)window.update(app, [&](ui::Window& w, ui::App&) { seen = w.viewport_size().width.value; });
        return seen;
    }

    bool task_moved() {
        const store::Task* moved = view.read(app).store.task(*task);
        return !moved || moved->project_id == garden;
    }

    void start_round() {
        if (round == widths.size()) {
            app.quit();
            return;
        }
        run_command(fmt::format("xdotool windowsize {} {} 560", x_window, int(widths[round])));
        std::string title = fmt::format("Task at {}", int(widths[round]));
        task = tasks[round];
        when([this] { return width() == widths[round]; },
             [this, title] {
                 auto row = centre_of(ui::Role::ListItem, title);
                 if (!row) {
                     fail("the task's row is not shown");
                     return next_round();
                 }
                 pointer(*row, 3);
                 when_shown(ui::Role::MenuItem, "Project", [this](std::optional<std::pair<int, int>> item) {
                     if (!item) {
                         fail("no \"Project\" item in the popup");
                         return next_round();
                     }
                     pointer(*item, std::nullopt);
                     when_shown(ui::Role::MenuItem, "Garden",
                                [this](std::optional<std::pair<int, int>> project) {
                                    if (!project) {
                                        fail("the \"Project\" submenu did not open");
                                        return next_round();
                                    }
                                    pointer(*project, 1);
                                    when([this] { return task_moved(); }, [this] { finish_round(); });
                                });
                 });
             });
    }

    void finish_round() {
        const store::Task* moved = view.read(app).store.task(*task);
        if (!moved) {
            fail("the task is gone");
        } else {
            if (moved->project_id != garden) {
                fail("the task did not move to the project");
            }
            if (moved->completed) {
                fail("the task was completed");
            }
        }
        next_round();
    }

    void next_round() {
        ++round;
        start_round();
    }
};

int run() {
    test_support::TempDir dir;
    std::optional<ProjectId> garden;
    std::vector<TaskId> tasks;
    {
        auto seed = store::Store::open(dir.file("tasks.sqlite3"));
        if (!seed) {
            std::fprintf(stderr, "cannot open the database\n");
            return 1;
        }
        garden = seed->create_subproject("Garden", std::nullopt).value_or(0);
        // One task for each window width the check tries, in the same order.
        for (int width : { 760, 620, 1000 }) {
            tasks.push_back(seed->create_with_notes(fmt::format("Task at {}", width), "", std::nullopt,
                                                    store::ListChoice::Now)
                                .value_or(0));
        }
    }
    auto platform = ui::SdlPlatform::create();
    if (!platform) {
        std::fprintf(stderr, "no display: %s\n", platform.error().message().c_str());
        return 1;
    }
    ui::App app(**platform);
    std::unique_ptr<Check> check;
    app.run([&](ui::App& app) {
        kit::init(app);
        kit::PopupMenus::register_plugin(app);
        ui::set_asset_source(
            app, std::make_shared<ui::DirectoryAssetSource>(std::filesystem::path(QUENZA_SOURCE) / "assets"));
        app.bind_keys(app::default_bindings());
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { { ui::px(0), ui::px(0) }, { ui::px(760), ui::px(560) } };
        options.title = window_title;
        std::optional<ui::Entity<Quenza>> view;
        auto opened = kit::open_window<Quenza>(app, options, [&](ui::Window& window, ui::App& app) {
            view = app.new_entity_in<Quenza>(window, [&](ui::Window& window, Cx& cx) {
                return Quenza::create(*store::Store::open(dir.file("tasks.sqlite3")), window, cx);
            });
            return *view;
        });
        if (!opened) {
            std::fprintf(stderr, "cannot open the main window\n");
            app.quit();
            return;
        }
        ui::Window* window = app.window(*opened);
        view->update(app, [&](Quenza& q, Cx& cx) {
            q.select_scope(View { ListKind::Now }, *window, cx);
            window->focus(q.list_focus);
        });
        check = std::make_unique<Check>(Check { app, *opened, *view, *garden });
        check->tasks = tasks;
        check->x_window =
            run_command(fmt::format(
                // xdotool ends with BadWindow when a window goes while it walks the tree, so
                // each look is a fresh search.
                "for i in $(seq 100); do w=$(xdotool search --name '^{}$' 2>/dev/null | head -n 1); "
                "[ -n \"$w\" ] && echo \"$w\" && break; sleep 0.1; done",
                window_title));
        check->then([c = check.get()] { c->start_round(); });
    });
    if (!check) {
        return 1;
    }
    if (check->failures == 0) {
        std::printf("%zu passed, 0 failed\n", check->widths.size());
    }
    return check->failures == 0 ? 0 : 1;
}

} // namespace
} // namespace quenza

int main() {
    return quenza::run();
}

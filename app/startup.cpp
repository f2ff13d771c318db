// Start-up steps before the run loop.

#include "app/startup.h"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

namespace quenza::app {

namespace {

// Copies the value, because the pointer from `getenv` may stop being valid when the environment
// changes. Unset gives nullopt but set-to-nothing gives an empty string, and `database_path`
// treats those two differently.
std::optional<std::string> variable(const char* name) {
    if (auto* value = std::getenv(name)) {
        return std::string(value);
    }
    return std::nullopt;
}

} // namespace

Environment Environment::from_process() {
    return Environment {
        .quenza_database = variable("QUENZA_DATABASE"),
        .xdg_data_home = variable("XDG_DATA_HOME"),
        .home = variable("HOME"),
        .xdg_cache_home = variable("XDG_CACHE_HOME"),
    };
}

// An empty path is not absolute, so one test covers both ignored cases. With XDG_DATA_HOME=data
// and HOME=/home/u the result is /home/u/.local/share. HOME is required only when that fallback is
// reached.
base::Result<std::filesystem::path> data_home(const Environment& environment) {
    // The XDG rules ignore an empty or relative value.
    if (environment.xdg_data_home && std::filesystem::path(*environment.xdg_data_home).is_absolute()) {
        return std::filesystem::path(*environment.xdg_data_home);
    }
    if (!environment.home) {
        return base::fail("HOME is not set");
    }
    return std::filesystem::path(*environment.home) / ".local" / "share";
}

// Follows the same fallback as `data_home`, and only works out the path; nothing is created here.
base::Result<std::filesystem::path> cache_folder(const Environment& environment) {
    if (environment.xdg_cache_home && std::filesystem::path(*environment.xdg_cache_home).is_absolute()) {
        return std::filesystem::path(*environment.xdg_cache_home) / "The Quenza";
    }
    if (!environment.home) {
        return base::fail("HOME is not set");
    }
    return std::filesystem::path(*environment.home) / ".cache" / "The Quenza";
}

base::Result<std::filesystem::path> database_path(const Environment& environment) {
    // An explicit database wins before any folder is looked at, so HOME may be unset and the old
    // folder is not moved.
    if (environment.quenza_database) {
        // SQLite would open an empty name or ":memory:" as a private temporary database, and a
        // "file:" name as a URI with its own options: all work would go to no file at all.
        auto& name = *environment.quenza_database;
        if (name.empty() || name == ":memory:" || name.starts_with("file:")) {
            return base::fail("QUENZA_DATABASE must name a database file, not \"{}\"", name);
        }
        return std::filesystem::path(name);
    }
    auto support = TRY(data_home(environment));
    auto folder = support / "The Quenza";
    auto old_folder = support / "Mornet";
    // Any failure to see the new folder counts as missing; anything named Mornet counts.
    auto exists = [](const std::filesystem::path& path) {
        // The overload with an error code reports a missing path through `error` instead of
        // throwing.
        std::error_code error;
        (void)std::filesystem::status(path, error);
        return !error;
    };
    bool has_new = exists(folder);
    bool has_old = exists(old_folder);
    std::error_code error;
    // The move happens at most once, since afterwards the new folder exists. If both exist, the
    // new one is used and the old one is left alone; if neither does, the path is still returned
    // and the folder is made later.
    if (!has_new && has_old) {
        std::filesystem::rename(old_folder, folder, error);
        if (error) {
            // Stops here instead of carrying on with the new path, where a fresh database would be
            // created and the user's existing tasks would seem to be gone.
            return std::unexpected(
                base::Error(error.message())
                    .context(fmt::format("moving {} to {}", old_folder.string(), folder.string())));
        }
    }
    return folder / "tasks.sqlite3";
}

// Must name the same place as the fallback at the end of `database_path`.
base::Result<std::filesystem::path> default_database_path(const Environment& environment) {
    return TRY(data_home(environment)) / "The Quenza" / "tasks.sqlite3";
}

base::Result<void> create_database_folder(const std::filesystem::path& database) {
    auto parent = database.parent_path();
    // A bare name such as tasks.sqlite3 has no parent, and there would be no folder name to
    // create.
    if (parent.empty()) {
        return {};
    }
    std::error_code error;
    // Folders that already exist are not an error, so this can run at every start.
    std::filesystem::create_directories(parent, error);
    if (error) {
        return base::fail(error.message());
    }
    return {};
}

base::Result<store::Store> open_task_store(const Environment& environment) {
    // The path must be settled before the folder is created: creating "The Quenza" first would
    // make it look present, and the old folder would then not be moved.
    auto path = TRY(database_path(environment));
    TRY(create_database_folder(path));
    return base::with_context(store::Store::open(path), fmt::format("opening {}", path.string()));
}

base::Result<void> run(const Environment& environment) {
    // The opened store is discarded at the end of this statement; only success or the error is
    // passed on.
    TRY(open_task_store(environment));
    return {};
}

std::string failure_line(const base::Error& error) {
    return fmt::format("Could not open The Quenza: {:#}\n", error);
}

} // namespace quenza::app

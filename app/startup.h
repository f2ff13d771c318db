#pragma once

// Start-up before any window exists: which database file to use (QUENZA_DATABASE, else
// "tasks.sqlite3" in the data folder, moved over from the product's former folder name
// "Mornet" when needed), its folder, and the task store opened on it. The environment is
// passed in so tests can pin the folders.

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/store/store.h"

namespace quenza::app {

// The variables start-up reads, each once.
struct Environment {
    std::optional<std::string> quenza_database;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::optional<std::string> xdg_cache_home;

    static Environment from_process();
};

// The folder that holds the data folder: $XDG_DATA_HOME, else ~/.local/share.
base::Result<std::filesystem::path> data_home(const Environment& environment);

// Where the app keeps what it can make again (icon masks): "The Quenza" in $XDG_CACHE_HOME,
// else in ~/.cache.
base::Result<std::filesystem::path> cache_folder(const Environment& environment);

// The default database path; moves "Mornet" to "The Quenza" when only the old one exists.
// A QUENZA_DATABASE that is empty, ":memory:" or a "file:" URI is refused: it names no file.
base::Result<std::filesystem::path> database_path(const Environment& environment);

// The database path without QUENZA_DATABASE, "tasks.sqlite3" in the data folder; moves nothing.
base::Result<std::filesystem::path> default_database_path(const Environment& environment);

// Creates the database's folder with its parents; a bare file name needs none.
base::Result<void> create_database_folder(const std::filesystem::path& database);

// Everything up to the open task store, with "opening {path}" around the store's error.
base::Result<store::Store> open_task_store(const Environment& environment);

// The whole start-up. Until the main window exists it ends once the store is open.
base::Result<void> run(const Environment& environment);

// "Could not open The Quenza: {chain}", as the entry point prints it.
std::string failure_line(const base::Error& error);

} // namespace quenza::app

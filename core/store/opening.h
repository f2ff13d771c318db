#pragma once

// Opening a task store in two reads, so that a window can show its first rows before a large
// store's every task is in: `open` prepares the file as Store::open does, `read_part` gives a
// store of every project and only the tasks a query picks, and `read_all` gives the rows that
// lack a sync id theirs and then reads every task into the store Store::open would return.
// The part store reads through a read-only connection of its own: nothing can be written
// through it, and the opener keeps reading. A pick may read on several threads, each through a
// reader of its own; all of them see the same committed state as the part store.
// One thread at a time; the stores it returns may move to another thread.

#include <filesystem>
#include <functional>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"
#include "core/store/records.h"
#include "core/store/store.h"

namespace quenza::store {

class Opening {
public:
    // The backup before a migration, the migrations and the sync schema.
    static Result<Opening> open(const std::filesystem::path& path);

    Opening(Opening&&) noexcept = default;
    Opening& operator=(Opening&&) noexcept = default;

    // What a pick reads through. No other connection commits while the pick runs, so every
    // reader sees what the part store's connection sees.
    class PartReads {
    public:
        base::sqlite::Connection& connection() { return m_connection; }
        // Another read-only connection; any thread may ask for one while the pick runs.
        Result<base::sqlite::Connection> reader() const;

    private:
        friend class Opening;
        PartReads(base::sqlite::Connection& connection, const std::filesystem::path& path)
            : m_connection(connection), m_path(path) {}

        base::sqlite::Connection& m_connection;
        const std::filesystem::path& m_path;
    };
    // Reads the tasks to show, knowing the part store's projects.
    using Pick = std::function<Result<std::vector<Task>>(const Store& projects, PartReads& reads)>;
    Result<Store> read_part(const Pick& pick);
    // Every task, and what the sync worker left to pick up.
    Result<Store> read_all() &&;

private:
    Opening(base::sqlite::Connection connection, std::filesystem::path path)
        : m_connection(std::move(connection)), m_path(std::move(path)) {}

    base::sqlite::Connection m_connection;
    std::filesystem::path m_path;
};

} // namespace quenza::store

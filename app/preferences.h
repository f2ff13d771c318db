#pragma once

// The preference store: a key-value table in the task database, reached through its own
// connection, installed as an application global on the main thread. The main view reads
// "sidebar.width" and reads and writes "navigation.view" through it. The window writes them as
// the person acts, so a write never waits for another connection's lock: one that finds the
// database locked is kept, read back as written, and written by the next write, by
// `write_unsaved` (the one-second tick) or by `write_before_quit`.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"
#include "ui/platform/platform.h"

namespace quenza {

// A stored number: the shortest text that reads back as the same float, no exponent, and no
// fraction when it is whole (760, 100.5, -23).
std::string preference_number(float value);

class Preferences {
public:
    static base::Result<Preferences> open(const std::filesystem::path& path);

    Preferences(Preferences&&) noexcept = default;
    Preferences& operator=(Preferences&&) noexcept = default;
    // Tries the kept writes a last time, without waiting.
    ~Preferences();

    std::optional<std::string> value(std::string_view key);
    // Does not wait for a lock. On failure the value is kept, replacing an earlier kept value of
    // the key; the error still says why it waits. On success the kept values are tried too.
    base::Result<void> set_value(std::string_view key, std::string_view value);
    // Writes the values kept by failed writes, without waiting for a lock: the window must not
    // stall on every tick while another process holds the database.
    void write_unsaved();
    // Nothing writes them later: the kept values may wait for a lock once more, a second at most
    // for all of them.
    void write_before_quit();
    bool has_unsaved() const { return !m_unsaved.empty(); }

    // The bounds remembered for the window called `name` ("main"), when they are readable and
    // still meet one of `displays`.
    std::optional<ui::Bounds<ui::Pixels>> window_bounds(std::string_view name,
                                                        const std::vector<ui::Display>& displays);
    // Writes them as "x,y,width,height"; a failure is reported on standard error. Readers that
    // know of no more take the first four pieces, so a maximised window's bounds, those it is
    // restored to, are followed by ",maximized".
    void save_window_bounds(std::string_view name, ui::Bounds<ui::Pixels> bounds, bool maximized = false);
    // The window called `name` is maximised: the bounds stored for it stay, marked maximised.
    void save_window_maximized(std::string_view name);
    // Whether the window called `name` was maximised when its bounds were last saved.
    bool window_maximized(std::string_view name);

private:
    // The four numbers stored for the window, and whether they are marked maximised.
    struct StoredBounds {
        ui::Bounds<ui::Pixels> bounds;
        bool maximized { false };
    };
    std::optional<StoredBounds> stored_window_bounds(std::string_view name);

    explicit Preferences(base::sqlite::Connection connection) : m_connection(std::move(connection)) {}

    base::Result<void> write(std::string_view key, std::string_view value, bool wait);
    void write_kept(bool wait);

    base::sqlite::Connection m_connection;
    // Key and value of each write that failed, oldest first; a later write of the key replaces it.
    std::vector<std::pair<std::string, std::string>> m_unsaved;
};

} // namespace quenza

/*
 * Stores preferences as text rows in SQLite and keeps in memory what a lock or another error
 * stopped from being written. A write first tries the database at once; a failed one joins the
 * kept list, which reads consult before the table, so callers see their latest value either way.
 * Each later successful write, tick, quit or destruction tries the kept list again. Window bounds
 * are built on top of this as comma-separated text under "window." plus the name, with numbers
 * formatted so that they read back exactly.
 */
#include "app/preferences.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace quenza {

std::string preference_number(float value) {
    // The limit of 1e9 keeps the cast well inside long long. Infinity equals its own floor too,
    // and the limit sends it past this branch.
    if (value == std::floor(value) && std::fabs(value) < 1e9F) {
        return fmt::format("{}", static_cast<long long>(value));
    }
    // The shortest of the fixed-point forms that reads back as the same float.
    for (int digits = 1; digits <= 9; ++digits) {
        // Digits are added until the text reads back equal: 100.5 matches at one digit, 0.25 at
        // two.
        std::string text = fmt::format("{:.{}f}", value, digits);
        if (std::strtof(text.c_str(), nullptr) == value) {
            // This stops at the decimal point, so zeros of the whole part survive: 1000000000.0
            // loses its last zero, then its point, and stays 1000000000.
            while (text.back() == '0') {
                text.pop_back();
            }
            // A whole number too large for the integer form keeps no bare point.
            if (text.back() == '.') {
                text.pop_back();
            }
            return text;
        }
    }
    // Reached by values that nine decimals can't reproduce, such as 1e-12, and by NaN, which
    // equals nothing.
    return fmt::format("{:f}", value);
}

namespace {

constexpr std::chrono::milliseconds busy_timeout { 1000 };

} // namespace

base::Result<Preferences> Preferences::open(const std::filesystem::path& path) {
    using base::sqlite::OpenFlags;
    // Main thread only, so SQLite's own connection mutex is not needed.
    auto connection = TRY(base::sqlite::Connection::open(
        path.string(), OpenFlags::ReadWrite | OpenFlags::Create | OpenFlags::Uri | OpenFlags::NoMutex));
    // Opening and reading wait this long at most for another connection's lock; the window's
    // writes do not wait at all (write).
    connection.set_busy_timeout(busy_timeout);
    // The primary key on `key` is what the upsert in `write` relies on for its conflict clause.
    // The timeout is set before this because creating the table may itself meet a lock.
    TRY(connection.execute(
        "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL);"));
    return Preferences(std::move(connection));
}

Preferences::~Preferences() {
    if (m_connection.handle()) {
        write_kept(false);
    }
}

std::optional<std::string> Preferences::value(std::string_view key) {
    // A kept value is newer than the row in the table, so it has to win.
    for (auto& [unsaved_key, unsaved_value] : m_unsaved) {
        if (unsaved_key == key) {
            return unsaved_value;
        }
    }
    auto statement = m_connection.prepare("SELECT value FROM preferences WHERE key = ?1");
    if (!statement || !statement->bind_all(key)) {
        return std::nullopt;
    }
    auto row = statement->step();
    // A failed step, a missing row and a value that isn't text all read as "not set"; callers
    // can't tell them apart.
    if (!row || !*row || !statement->column_is_text(0)) {
        return std::nullopt;
    }
    return statement->column_text(0);
}

base::Result<void> Preferences::write(std::string_view key, std::string_view value, bool wait) {
    // The timeout belongs to the connection, so it is changed for this one statement and put back
    // whether or not the write succeeded. Otherwise later reads would stop waiting for locks.
    m_connection.set_busy_timeout(wait ? busy_timeout : std::chrono::milliseconds(0));
    auto written = m_connection.run("INSERT INTO preferences (key, value) VALUES (?1, ?2)\n"
                                    "             ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                    key, value);
    m_connection.set_busy_timeout(busy_timeout);
    return written;
}

base::Result<void> Preferences::set_value(std::string_view key, std::string_view value) {
    // The older kept value goes first, before the outcome is known. Left in the list, it would be
    // written by `write_kept` after the new value and undo it.
    std::erase_if(m_unsaved, [&](const auto& unsaved) { return unsaved.first == key; });
    // Every view change, sidebar resize and window move writes: a wait for another process's
    // lock would stall the window each time. What is kept is written within a second anyway.
    auto written = write(key, value, false);
    if (!written) {
        m_unsaved.emplace_back(key, value);
        return written;
    }
    // This write got through, so the lock is probably gone and the kept values have a good chance
    // now.
    write_kept(false);
    return written;
}

void Preferences::write_unsaved() {
    write_kept(false);
}

void Preferences::write_before_quit() {
    write_kept(true);
}

void Preferences::write_kept(bool wait) {
    // Entries that are written leave the list and the others keep their order. The lambda changes
    // `wait` by reference: with three kept values and a locked database, the first waits up to a
    // second and the other two are tried without waiting.
    std::erase_if(m_unsaved, [&](const auto& unsaved) {
        bool written = write(unsaved.first, unsaved.second, wait).has_value();
        // Once the lock is met, the rest would only wait for it again.
        wait = wait && written;
        return written;
    });
}

namespace {

constexpr std::string_view maximized_mark = "maximized";

} // namespace

std::optional<Preferences::StoredBounds> Preferences::stored_window_bounds(std::string_view name) {
    auto text = value(fmt::format("window.{}", name));
    if (!text) {
        return std::nullopt;
    }
    std::vector<std::string> pieces;
    // The bound includes the end of the text, so a trailing comma gives a last empty piece. After
    // the final piece `start` is set one past the end, which stops the loop.
    for (size_t start = 0; start <= text->size();) {
        size_t comma = text->find(',', start);
        std::string piece =
            text->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // For a blank piece the search returns npos, which erases everything; the next line then
        // adds one to npos, gets zero and erases nothing more.
        piece.erase(0, piece.find_first_not_of(" \t\n"));
        piece.erase(piece.find_last_not_of(" \t\n") + 1);
        pieces.push_back(std::move(piece));
        start = comma == std::string::npos ? text->size() + 1 : comma + 1;
    }
    if (pieces.size() < 4) {
        return std::nullopt;
    }
    float numbers[4];
    for (int i = 0; i < 4; ++i) {
        const std::string& piece = pieces[size_t(i)];
        char* end = nullptr;
        numbers[i] = std::strtof(piece.c_str(), &end);
        // The whole piece must be a number: "12px" stops early and is refused, as are "nan", "inf"
        // and values too large for a float.
        if (piece.empty() || end != piece.c_str() + piece.size() || !std::isfinite(numbers[i])) {
            return std::nullopt;
        }
    }
    auto [x, y, width, height] = numbers;
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // A fifth piece other than the mark is ignored, as are further ones, so "10,20,800,600,x"
    // still gives usable bounds.
    return StoredBounds { { { ui::px(x), ui::px(y) }, { ui::px(width), ui::px(height) } },
                          pieces.size() > 4 && pieces[4] == maximized_mark };
}

std::optional<ui::Bounds<ui::Pixels>> Preferences::window_bounds(std::string_view name,
                                                                 const std::vector<ui::Display>& displays) {
    std::optional<StoredBounds> stored = stored_window_bounds(name);
    if (!stored) {
        return std::nullopt;
    }
    float x = stored->bounds.origin.x.value;
    float y = stored->bounds.origin.y.value;
    float width = stored->bounds.size.width.value;
    float height = stored->bounds.size.height.value;
    for (const ui::Display& display : displays) {
        float left = display.bounds.origin.x.value;
        float top = display.bounds.origin.y.value;
        float right = left + display.bounds.size.width.value;
        float bottom = top + display.bounds.size.height.value;
        // The comparisons are strict, so touching edges don't count: on a display from 0 to 1920,
        // a window at x 1920 is not visible, while one at 1919 is. The stored bounds are returned
        // as they are, not moved or clipped to the display.
        if (left < x + width && x < right && top < y + height && y < bottom) {
            return ui::Bounds<ui::Pixels> { { ui::px(x), ui::px(y) }, { ui::px(width), ui::px(height) } };
        }
    }
    return std::nullopt;
}

void Preferences::save_window_bounds(std::string_view name, ui::Bounds<ui::Pixels> bounds, bool maximized) {
    std::string text = fmt::format(
        "{},{},{},{}", preference_number(bounds.origin.x.value), preference_number(bounds.origin.y.value),
        preference_number(bounds.size.width.value), preference_number(bounds.size.height.value));
    if (maximized) {
        text += fmt::format(",{}", maximized_mark);
    }
    if (auto saved = set_value(fmt::format("window.{}", name), text); !saved) {
        std::fputs(fmt::format("Could not save the window position: {:#}\n", saved.error()).c_str(), stderr);
    }
}

void Preferences::save_window_maximized(std::string_view name) {
    // Without bounds stored there is nothing to restore to: the next start centres the window.
    std::optional<StoredBounds> stored = stored_window_bounds(name);
    // An already marked window is skipped, which saves a database write when this is called
    // repeatedly.
    if (stored && !stored->maximized) {
        save_window_bounds(name, stored->bounds, true);
    }
}

bool Preferences::window_maximized(std::string_view name) {
    std::optional<StoredBounds> stored = stored_window_bounds(name);
    return stored && stored->maximized;
}

} // namespace quenza

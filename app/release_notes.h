#pragma once

// What changed since the build the user last saw: the entries of the "ReleaseNotes.json" asset
// (each {"version", "build", "changes"}) newer than the last seen build, shown once in a kit
// dialog after a new build starts. The last seen build is kept in the user defaults file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/elements/element.h"
#include "ui/window.h"

namespace quenza::app {

struct ReleaseEntry {
    std::string version;
    int64_t build { 0 };
    std::vector<std::string> changes;
};

// The entries in file order; none when the text is not an array of well-formed entries.
std::optional<std::vector<ReleaseEntry>> parse_release_notes(std::string_view json);
// The entries with last_seen < build <= current, in file order.
std::vector<ReleaseEntry> entries_since(const std::vector<ReleaseEntry>& entries, int64_t last_seen,
                                        int64_t current);

// A small JSON object of integers in `$XDG_CONFIG_HOME/The Quenza/defaults.json`, written
// through a temporary file and a rename.
class UserDefaults {
public:
    explicit UserDefaults(std::filesystem::path file) : m_file(std::move(file)) {}
    static UserDefaults for_user();

    // Absent, unreadable or not an integer: 0.
    int64_t integer(std::string_view key) const;
    base::Result<void> set_integer(std::string_view key, int64_t value);

private:
    std::filesystem::path m_file;
};

// The entries as the notes view shows them: each version in bold, then its changes as a list.
std::string release_notes_markdown(const std::vector<ReleaseEntry>& entries);
// The scrolling, selectable view of the notes, 520 wide and 300 high.
ui::AnyElement release_notes_view(const std::string& notes);

// On first launch records the build; after an update shows the new entries once, recording the
// build when the dialog is closed. `notes_json` is the asset's text, when there is one.
void show_release_notes_if_updated(ui::Window& window, ui::App& app, UserDefaults& defaults,
                                   std::optional<std::string> notes_json, int64_t build,
                                   const std::string& version);

} // namespace quenza::app

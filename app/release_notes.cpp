/*
 * Shows a dialog with the release notes added since the build the user last saw, and remembers
 * that build in a small JSON file of per-user defaults. The notes are parsed strictly, filtered by
 * build number, turned into escaped Markdown and put in a scrolling text view. The current build
 * is recorded when the dialog closes, not when it opens, so notes that could not be shown stay
 * due. On a first run it is recorded at once and no dialog appears.
 */
#include "app/release_notes.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kit/button.h"
#include "kit/dialog.h"
#include "ui/elements/div.h"
#include "velloc/text/text_view.h"

namespace quenza::app {

namespace {

constexpr const char* last_seen_key = "QuenzaLastSeenReleaseBuild";

// A missing file, malformed JSON and JSON that isn't an object all give an empty object. Parsing
// runs with exceptions off, so bad text yields a discarded value, which is not an object either.
nlohmann::json read_object(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return nlohmann::json::object();
    }
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

// The entry's build as a whole number in the signed 64-bit range; anything else (7.5, 1e300,
// a number too large) is not a build.
std::optional<int64_t> build_number(const nlohmann::json& value) {
    // The unsigned case has to come first: the library's integer test is also true for unsigned
    // values, and reading one above the signed maximum as int64_t would change its value. So
    // 9223372036854775808 is refused here.
    if (value.is_number_unsigned()) {
        auto number = value.get<uint64_t>();
        return number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                   ? std::optional<int64_t>(static_cast<int64_t>(number))
                   : std::nullopt;
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        // 2^63 is exactly representable; every double below it and at least -2^63 converts.
        constexpr double limit = 9223372036854775808.0;
        // The range is checked before the cast because converting an out-of-range double is
        // undefined behaviour. A build written as 120.0 passes and gives 120; 2^63 itself is
        // refused, while -2^63 fits.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -limit && number < limit) {
            return static_cast<int64_t>(number);
        }
    }
    return std::nullopt;
}

} // namespace

// It is all or nothing: one malformed entry makes the whole result nullopt. An empty array is
// valid and gives an empty list, and extra members of an entry are ignored.
std::optional<std::vector<ReleaseEntry>> parse_release_notes(std::string_view json) {
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_array()) {
        return std::nullopt;
    }
    std::vector<ReleaseEntry> entries;
    for (const nlohmann::json& item : parsed) {
        if (!item.is_object()) {
            return std::nullopt;
        }
        auto version = item.find("version");
        auto build = item.find("build");
        auto changes = item.find("changes");
        // A fraction such as 7.5 passes this test as a number and is turned away by `build_number`
        // below.
        if (version == item.end() || !version->is_string() || build == item.end() || !build->is_number() ||
            changes == item.end() || !changes->is_array()) {
            return std::nullopt;
        }
        auto number = build_number(*build);
        if (!number) {
            return std::nullopt;
        }
        ReleaseEntry entry { version->get<std::string>(), *number, {} };
        for (const nlohmann::json& change : *changes) {
            if (!change.is_string()) {
                return std::nullopt;
            }
            entry.changes.push_back(change.get<std::string>());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<ReleaseEntry> entries_since(const std::vector<ReleaseEntry>& entries, int64_t last_seen,
                                        int64_t current) {
    std::vector<ReleaseEntry> shown;
    for (const ReleaseEntry& entry : entries) {
        // The lower end is excluded and the upper included: with 40 last seen and 42 running,
        // builds 41 and 42 are shown, but neither 40 nor 43. The order of the input is kept.
        if (last_seen < entry.build && entry.build <= current) {
            shown.push_back(entry);
        }
    }
    return shown;
}

UserDefaults UserDefaults::for_user() {
    std::filesystem::path config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, and so is an empty one, which is not absolute either; HOME is
    // used then.
    if (xdg && std::filesystem::path(xdg).is_absolute()) {
        config = xdg;
    } else if (const char* home = std::getenv("HOME")) {
        config = std::filesystem::path(home) / ".config";
    }
    return UserDefaults(config / "The Quenza" / "defaults.json");
}

int64_t UserDefaults::integer(std::string_view key) const {
    nlohmann::json object = read_object(m_file);
    auto it = object.find(std::string(key));
    // Zero stands for a missing key and for a value that isn't an integer, so callers can't tell
    // these from a stored zero. The release check treats anything below 1 as never recorded.
    return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

base::Result<void> UserDefaults::set_integer(std::string_view key, int64_t value) {
    // The whole file is read and written back with one key changed, which keeps the other keys.
    nlohmann::json object = read_object(m_file);
    object[std::string(key)] = value;
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    if (error) {
        return base::fail("Could not create {}: {}", m_file.parent_path().string(), error.message());
    }
    // The new text goes to a file beside the target and is then renamed over it. Both are in the
    // same directory, so the rename replaces the old file in one step and a reader never finds it
    // half written.
    std::filesystem::path temporary = m_file;
    temporary += ".tmp";
    {
        // The inner block closes the stream before the rename, so buffered text is handed over
        // first. Truncating clears what an interrupted earlier write may have left.
        std::ofstream out(temporary, std::ios::trunc);
        out << object.dump();
        if (!out) {
            return base::fail("Could not write {}", temporary.string());
        }
    }
    std::filesystem::rename(temporary, m_file, error);
    if (error) {
        return base::fail("Could not write {}: {}", m_file.string(), error.message());
    }
    return {};
}

std::string release_notes_markdown(const std::vector<ReleaseEntry>& entries) {
    // The notes' words are shown as written: Markdown punctuation in them is escaped.
    auto escaped = [](std::string_view text) {
        std::string out;
        for (char c : text) {
            // A line break inside a change would split its line, and a blank line would end the
            // paragraph, so each break becomes a space.
            if (c == '\n' || c == '\r') {
                out += ' ';
                continue;
            }
            // The cast is needed because `ispunct` is undefined for negative values, which the
            // bytes of non-ASCII UTF-8 text can be where char is signed. Markdown allows a
            // backslash before any ASCII punctuation, so "#1" becomes "\#1" and shows as written.
            if (std::ispunct(static_cast<unsigned char>(c))) {
                out += '\\';
            }
            out += c;
        }
        return out;
    };
    // One paragraph per entry: the version in bold, then a line per change after a bullet, each
    // on its own line (hard breaks), as the notes have always been shown.
    std::string out;
    for (const ReleaseEntry& entry : entries) {
        out += "**" + escaped(entry.version) + "**";
        for (const std::string& change : entry.changes) {
            // The backslash at the end of the previous line is Markdown's hard break; a plain
            // newline would join the changes into running text. The bullet is an ordinary
            // character, so no Markdown list is made.
            out += "\\\n\u2022 " + escaped(change);
        }
        // The blank line ends the paragraph, so the next version starts its own.
        out += "\n\n";
    }
    return out;
}

ui::AnyElement release_notes_view(const std::string& notes) {
    // A selectable, read-only view 300 high that scrolls when the notes are longer.
    return ui::into_any_element(
        ui::div()
            .w(ui::px(520))
            .h(ui::px(300))
            .border(ui::px(1))
            .border_color(ui::hsla(0, 0, 0.85f, 1))
            .text_size(ui::px(13))
            .child(ui::div()
                       .size_full()
                       .p(ui::px(10))
                       .child(velloc::TextView::markdown("release-notes", velloc::SharedString(notes))
                                  .selectable(true)
                                  .scrollable(true))));
}

void show_release_notes_if_updated(ui::Window& window, ui::App& app, UserDefaults& defaults,
                                   std::optional<std::string> notes_json, int64_t build,
                                   const std::string& version) {
    // Without a positive build and a version there is nothing to compare or name, and the stored
    // build is left alone.
    if (build <= 0 || version.empty()) {
        return;
    }
    int64_t last_seen = defaults.integer(last_seen_key);
    // Nothing recorded means no previous version to compare with, so the current build becomes the
    // starting point for the next update.
    if (last_seen < 1) {
        (void)defaults.set_integer(last_seen_key, build);
        return;
    }
    // An older build than the one last seen also stops here, and the higher number stays recorded.
    // If the notes are missing, unreadable or have no matching entry, nothing is recorded, so a
    // later start checks again.
    if (last_seen >= build || !notes_json) {
        return;
    }
    auto entries = parse_release_notes(*notes_json);
    if (!entries) {
        return;
    }
    auto shown = entries_since(*entries, last_seen, build);
    if (shown.empty()) {
        return;
    }
    // The closure keeps a reference to `defaults`, so the caller must keep that object alive until
    // the dialog has closed. The shared pointer lets the builder and the close handler use the
    // same closure.
    auto record = std::make_shared<std::function<void()>>(
        [&defaults, build] { (void)defaults.set_integer(last_seen_key, build); });
    std::string notes = release_notes_markdown(shown);
    kit::open_dialog(window, app, [notes, version, record](kit::Dialog d, ui::Window&, ui::App&) {
        // The notes' 520 points and the dialog's padding on both sides.
        return std::move(d)
            .w(ui::px(552))
            .child(ui::div()
                       .font_weight(600)
                       .text_size(ui::px(15))
                       .child(fmt::format("The Quenza {} is ready", version)))
            .child(ui::div().text_size(ui::px(13)).child("What\u2019s changed since your previous version:"))
            .child(release_notes_view(notes))
            .on_close([record](const ui::ClickEvent&, ui::Window&, ui::App&) { (*record)(); })
            .footer(ui::div().flex().flex_row().justify_end().child(
                kit::Button("release-notes-continue")
                    .label("Continue")
                    .primary()
                    .on_click([](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                        // The button only closes the dialog; the recording is left to the
                        // `on_close` handler.
                        kit::close_dialog(w, app);
                    })));
    });
}

} // namespace quenza::app

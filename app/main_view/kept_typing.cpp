/*
 * Turns edits the app could not store into JSON text beside the database, and plays them back into
 * the store later. On the way out, keep_typing reads what the file already holds, appends the new
 * entries and rewrites the whole file through write_kept_typing and replace_kept_file. On the way
 * back, restore_kept_typing parses the file, hands the entries in order to store_entry and removes
 * the file once all are dealt with. The writer entry_json and the reader entry_from share key and
 * kind strings that must stay in step, since a file with one entry the reader refuses is refused
 * whole.
 */
#include "app/main_view/kept_typing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quenza {

namespace {

using nlohmann::json;

// Written into each file and compared on reading. A file with another number is refused whole, and
// the next keep_typing then moves it aside, so raise this only when the old layout can no longer
// be read.
constexpr int kept_typing_version = 1;

// These strings are the file format: EntryReader::list compares against this same function, so a
// changed name makes entries already on disk unreadable. A new list needs a case here and a place
// in the array in EntryReader::list; without them it is written as "now".
const char* kept_list_name(ListChoice list) {
    switch (list) {
    case ListChoice::Now:
        return "now";
    case ListChoice::Next:
        return "next";
    case ListChoice::Inbox:
        return "inbox";
    }
    return "now";
}

// A missing id becomes an explicit null, which EntryReader::optional_id reads back as no id.
json json_optional_id(const std::optional<std::int64_t>& id) {
    return id ? json(*id) : json(nullptr);
}

// Picks the layout by the type the variant holds. Each braced list consists of pairs that begin
// with a string, which is what makes the JSON library build an object and not an array. The last
// branch stands for ProjectName, so a new alternative needs its own branch before it.
json entry_json(const KeptTyping::Entry& entry) {
    return std::visit(
        [](const auto& e) -> json {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, KeptTyping::TaskTitle>) {
                return { { "kind", "task_title" }, { "task", e.task }, { "text", e.title } };
            } else if constexpr (std::is_same_v<E, KeptTyping::TaskNotes>) {
                return { { "kind", "task_notes" }, { "task", e.task }, { "text", e.notes } };
            } else if constexpr (std::is_same_v<E, KeptTyping::ProjectNotes>) {
                return { { "kind", "project_notes" }, { "project", e.project }, { "text", e.notes } };
            } else if constexpr (std::is_same_v<E, KeptTyping::InboxNotes>) {
                return { { "kind", "inbox_notes" }, { "text", e.notes } };
            } else if constexpr (std::is_same_v<E, KeptTyping::NewTask>) {
                return { { "kind", "new_task" },
                         { "title", e.title },
                         { "notes", e.notes },
                         { "project", json_optional_id(e.project) },
                         { "list", kept_list_name(e.list) } };
            } else if constexpr (std::is_same_v<E, KeptTyping::NewProject>) {
                return { { "kind", "new_project" },
                         { "name", e.name },
                         { "parent", json_optional_id(e.parent) } };
            } else {
                return { { "kind", "project_name" }, { "project", e.project }, { "name", e.name } };
            }
        },
        entry);
}

// The file is the user's own text, but it is read as untrusted all the same: every field is
// checked for its type, and ids that do not fit a row id are refused.
struct EntryReader {
    // Borrowed, not copied: the parsed document has to outlive the reader.
    const json& object;

    // A missing key and a value of another type give the same error. An empty string is accepted.
    base::Result<std::string> text(const char* key) const {
        auto found = object.find(key);
        if (found == object.end() || !found->is_string()) {
            return base::fail("an entry lacks its text field \"{}\"", key);
        }
        return found->get<std::string>();
    }
    // A missing key and a null both mean no id. The library holds a parsed 5 as unsigned and a
    // parsed -5 as signed, so the two are read by different branches. The unsigned test comes
    // first because is_number_integer is true for both: 9223372036854775808, one above the largest
    // signed value, is refused there and does not wrap to a negative id. A 1.5 is refused by the
    // integer test.
    base::Result<std::optional<std::int64_t>> optional_id(const char* key) const {
        auto found = object.find(key);
        if (found == object.end() || found->is_null()) {
            return std::nullopt;
        }
        if (found->is_number_unsigned()) {
            if (found->get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return base::fail("an entry's \"{}\" is not a row id", key);
            }
            return static_cast<std::int64_t>(found->get<std::uint64_t>());
        }
        if (!found->is_number_integer()) {
            return base::fail("an entry's \"{}\" is not a row id", key);
        }
        return found->get<std::int64_t>();
    }
    // The strict form of optional_id: no id is an error here, for entries that mean nothing
    // without their task or project.
    base::Result<std::int64_t> id(const char* key) const {
        auto read = TRY(optional_id(key));
        if (!read) {
            return base::fail("an entry lacks its id \"{}\"", key);
        }
        return *read;
    }
    // Looks the name up by trying each choice against kept_list_name, so the two directions cannot
    // drift apart.
    base::Result<ListChoice> list() const {
        std::string name = TRY(text("list"));
        for (ListChoice choice : { ListChoice::Now, ListChoice::Next, ListChoice::Inbox }) {
            if (name == kept_list_name(choice)) {
                return choice;
            }
        }
        return base::fail("an entry names no list");
    }
};

// Reads the kind first, then just the fields that kind needs; extra keys are ignored. Braced
// initialisers are evaluated left to right, so with several bad fields the error names the first
// one.
base::Result<KeptTyping::Entry> entry_from(const json& object) {
    if (!object.is_object()) {
        return base::fail("an entry is not an object");
    }
    EntryReader read { object };
    std::string kind = TRY(read.text("kind"));
    if (kind == "task_title") {
        return KeptTyping::TaskTitle { TRY(read.id("task")), TRY(read.text("text")) };
    }
    if (kind == "task_notes") {
        return KeptTyping::TaskNotes { TRY(read.id("task")), TRY(read.text("text")) };
    }
    if (kind == "project_notes") {
        return KeptTyping::ProjectNotes { TRY(read.id("project")), TRY(read.text("text")) };
    }
    if (kind == "inbox_notes") {
        return KeptTyping::InboxNotes { TRY(read.text("text")) };
    }
    if (kind == "new_task") {
        return KeptTyping::NewTask { TRY(read.text("title")), TRY(read.text("notes")),
                                     TRY(read.optional_id("project")), TRY(read.list()) };
    }
    if (kind == "new_project") {
        return KeptTyping::NewProject { TRY(read.text("name")), TRY(read.optional_id("parent")) };
    }
    if (kind == "project_name") {
        return KeptTyping::ProjectName { TRY(read.id("project")), TRY(read.text("name")) };
    }
    return base::fail("an entry is of an unknown kind");
}

base::Result<KeptTyping> parse_kept_typing(const std::string& text) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // test turns into an ordinary error.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return base::fail("it is not a JSON object");
    }
    auto version = parsed.find("version");
    // The type is tested before get<int>, which would throw on a string or another non-number.
    if (version == parsed.end() || !version->is_number_integer() ||
        version->get<int>() != kept_typing_version) {
        return base::fail("it is of another version");
    }
    auto entries = parsed.find("entries");
    if (entries == parsed.end() || !entries->is_array()) {
        return base::fail("it has no entries");
    }
    KeptTyping typing;
    // The first bad entry fails the whole file and no partial list is returned, so a caller never
    // takes half a file for all of it.
    for (const json& entry : *entries) {
        typing.entries.push_back(TRY(entry_from(entry)));
    }
    return typing;
}

std::string kept_file_failure(const char* what, const std::filesystem::path& file, int error) {
    return fmt::format("Could not {} {}: {}", what, file.string(), std::strerror(error));
}

// Written to a private temporary file beside it and renamed over it: a reader sees the old file
// or the new one, never a part, and the text is never readable by others.
base::Result<void> replace_kept_file(const std::filesystem::path& file, const std::string& content) {
    // The temporary name shares the folder of the target because rename works only within one file
    // system. mkstemp overwrites the six X characters in place, so from then on this string is the
    // real name to unlink or rename.
    std::string temporary = file.string() + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return base::fail(kept_file_failure("create a file beside", file, errno));
    }
    // For failures while the descriptor is still open. errno is saved first, as close and unlink
    // may overwrite it.
    auto failed = [&](const char* what) {
        int error = errno;
        close(fd);
        unlink(temporary.c_str());
        return base::fail(kept_file_failure(what, file, error));
    };
    // Done before the first byte of text is written, so the content is at no time in a file with a
    // wider mode.
    if (fchmod(fd, 0600) != 0) {
        return failed("protect");
    }
    // write may take only part of the content, so each round goes on from what is already written.
    // A call interrupted by a signal is repeated; a result of 0 counts as a failure, since
    // repeating it could loop forever.
    for (size_t written = 0; written < content.size();) {
        ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return failed("write");
        }
        written += static_cast<size_t>(n);
    }
    // The data has to reach the disk before the rename does. Otherwise a power cut could leave the
    // new name pointing at an empty or partial file, with the old one gone.
    if (fsync(fd) != 0) {
        return failed("write");
    }
    // close can report a write error that came late. The descriptor must not be closed a second
    // time, so this path and the rename below clean up by themselves and do not use `failed`.
    if (close(fd) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        return base::fail(kept_file_failure("write", file, error));
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        return base::fail(kept_file_failure("replace", file, error));
    }
    // The rename itself is on disk once the folder is.
    if (int folder =
            open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        folder >= 0) {
        // The new file already stands under its name here, so the outcome of this step does not
        // change the result.
        fsync(folder);
        close(folder);
    }
    return {};
}

base::Result<void> write_kept_typing(const std::filesystem::path& file, const KeptTyping& typing) {
    // Starts as an array, not as a null value, so that no entries are written as [] and still pass
    // the reader's array test.
    json entries = json::array();
    for (const auto& entry : typing.entries) {
        entries.push_back(entry_json(entry));
    }
    json document = { { "version", kept_typing_version }, { "entries", std::move(entries) } };
    return replace_kept_file(file, document.dump(2) + "\n");
}

std::string in_quotes(std::string_view text) {
    return fmt::format("\u201c{}\u201d", text);
}

// The store can still return a project that is marked deleted; here that counts the same as no id
// or an unknown one.
const store::Project* kept_live_project(const store::Store& store, std::optional<ProjectId> id) {
    const store::Project* project = id ? store.project(*id) : nullptr;
    return project && !project->deleted ? project : nullptr;
}

// Stores one entry; adds what it stored, or left out, to `restored`.
base::Result<void> store_entry(store::Store& store, const KeptTyping::Entry& entry,
                               RestoredTyping& restored) {
    return std::visit(
        [&](const auto& e) -> base::Result<void> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, KeptTyping::TaskTitle> ||
                          std::is_same_v<E, KeptTyping::TaskNotes>) {
                constexpr bool title = std::is_same_v<E, KeptTyping::TaskTitle>;
                const char* field = title ? "title" : "notes";
                // A missing task is not a failure: the entry is noted as left out and counts as
                // done. Returning an error would stop the restore at this entry on each start.
                if (!store.task(e.task)) {
                    restored.left_out.push_back(fmt::format("the {} of a task that no longer exists", field));
                    return {};
                }
                if constexpr (title) {
                    TRY(store.autosave_task_title(e.task, e.title));
                } else {
                    TRY(store.autosave_task_notes(e.task, e.notes));
                }
                // The task is looked up again after the edit, so a restored title is reported as
                // the store now holds it.
                restored.stored.push_back(
                    fmt::format("the {} of {}", field, in_quotes(store.task(e.task)->title)));
            } else if constexpr (std::is_same_v<E, KeptTyping::ProjectNotes>) {
                const store::Project* project = store.project(e.project);
                if (!project) {
                    restored.left_out.push_back("the notes of a project that no longer exists");
                    return {};
                }
                // Copied before the edit, so the message does not depend on the project pointer
                // still being good afterwards.
                std::string name = project->title;
                TRY(store.autosave_project_notes(e.project, e.notes));
                restored.stored.push_back(fmt::format("the notes of {}", in_quotes(name)));
            } else if constexpr (std::is_same_v<E, KeptTyping::InboxNotes>) {
                // There is one Inbox and so no id to look up: this entry is either stored or
                // fails.
                TRY(store.save_inbox_notes(e.notes));
                restored.stored.push_back("the Inbox notes");
            } else if constexpr (std::is_same_v<E, KeptTyping::NewTask>) {
                // A project gone meanwhile takes nothing of the text: the task is made without it.
                std::optional<ProjectId> project =
                    kept_live_project(store, e.project) ? e.project : std::nullopt;
                TRY(store.create_with_notes(e.title, e.notes, project, e.list));
                restored.stored.push_back(fmt::format("a new task, {}", in_quotes(e.title)));
            } else if constexpr (std::is_same_v<E, KeptTyping::NewProject>) {
                std::optional<ProjectId> parent =
                    kept_live_project(store, e.parent) ? e.parent : std::nullopt;
                // A parent that became a subproject meanwhile cannot take one.
                if (parent && store.project(*parent)->parent_id) {
                    // The project is still made, just without a parent, so its name is not lost.
                    parent.reset();
                }
                TRY(store.create_subproject(e.name, parent));
                restored.stored.push_back(fmt::format("a new project, {}", in_quotes(e.name)));
            } else {
                // This branch stands for ProjectName, the one alternative not tested for above.
                if (!store.project(e.project)) {
                    restored.left_out.push_back("the new name of a project that no longer exists");
                    return {};
                }
                TRY(store.rename_project(e.project, e.name));
                restored.stored.push_back(fmt::format("the new name of the project {}", in_quotes(e.name)));
            }
            return {};
        },
        entry);
}

} // namespace

std::filesystem::path kept_typing_path(const std::filesystem::path& database) {
    std::filesystem::path file = database;
    // += adds to the file name itself, where /= would add a path component: "data/main.db" becomes
    // "data/main.db.recovery.json".
    file += ".recovery.json";
    return file;
}

// Has three outcomes that keep_typing treats differently: no value when there is no file, the
// entries when it reads well, and an error when a file may be there but cannot be used.
base::Result<std::optional<KeptTyping>> read_kept_typing(const std::filesystem::path& file) {
    std::error_code missing;
    // exists also returns false when it could not find out, and then sets the error code. That
    // case goes on to the open below, so it is not mistaken for having nothing kept.
    if (!std::filesystem::exists(file, missing) && !missing) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return base::fail(kept_file_failure("read", file, errno));
    }
    std::ostringstream content;
    content << in.rdbuf();
    // An empty file passes this test, and the parser then refuses it as not being a JSON object.
    if (in.bad()) {
        return base::fail(kept_file_failure("read", file, errno));
    }
    auto parsed = parse_kept_typing(content.str());
    if (!parsed) {
        return base::fail("Could not read {}: {}", file.string(), parsed.error().message());
    }
    return std::optional<KeptTyping>(std::move(*parsed));
}

base::Result<void> keep_typing(const std::filesystem::path& file, const KeptTyping& typing) {
    KeptTyping all;
    // A good file supplies the start of the list, no file leaves the list empty, and a failed read
    // goes to the branch below.
    if (auto kept = read_kept_typing(file); kept && *kept) {
        all = std::move(**kept);
    } else if (!kept) {
        std::filesystem::path aside = file;
        aside += ".unreadable";
        // When the move fails, nothing is written, because writing would replace the text that
        // could not be read.
        if (std::rename(file.c_str(), aside.c_str()) != 0) {
            return base::fail(kept_file_failure("move aside", file, errno));
        }
    }
    // Nothing is merged: two edits of the same notes both stay, and as the newer comes last,
    // playing them back in order ends with the newer text.
    all.entries.insert(all.entries.end(), typing.entries.begin(), typing.entries.end());
    return write_kept_typing(file, all);
}

base::Result<std::optional<RestoredTyping>> restore_kept_typing(store::Store& store,
                                                                const std::filesystem::path& file) {
    auto kept = TRY(read_kept_typing(file));
    if (!kept) {
        return std::nullopt;
    }
    RestoredTyping restored;
    // The iterator marks the first entry not yet dealt with, which is what the failure path needs
    // to cut the list.
    for (auto entry = kept->entries.begin(); entry != kept->entries.end(); ++entry) {
        auto stored = store_entry(store, *entry, restored);
        if (!stored) {
            // What was stored goes: only the rest is tried again, so no task is made twice.
            KeptTyping rest;
            // With entries A, B and C, a failure at B leaves B and C in the file. A failure at A
            // needs no rewrite, as the file already holds just what is left.
            rest.entries.assign(entry, kept->entries.end());
            if (entry != kept->entries.begin()) {
                (void)write_kept_typing(file, rest);
            }
            return std::unexpected(std::move(stored).error());
        }
    }
    // A file that is already gone is the wanted end state, so ENOENT is not an error.
    if (std::remove(file.c_str()) != 0 && errno != ENOENT) {
        return base::fail(kept_file_failure("remove", file, errno));
    }
    return std::optional<RestoredTyping>(std::move(restored));
}

} // namespace quenza

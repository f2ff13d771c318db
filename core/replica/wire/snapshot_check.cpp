/*
 * Judges one snapshot by itself, without touching the database. `validate_snapshot` checks the
 * revision, then that the field text is a JSON object, then the identity, then the rules of the
 * entity type. The first rule that fails supplies the message, so moving a check changes which
 * error is reported. Identities go through `read_uuid`, which maps several spellings to one
 * lower-case hyphenated form; here just its success counts, and the snapshot keeps the spelling it
 * came with.
 */
#include <array>
#include <cctype>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/replica/wire/records.h"

namespace quenza::replica {

namespace {

bool is_hex(char c) {
    // The cast is needed because `isxdigit` is undefined for negative values, which bytes from
    // 0x80 up have where `char` is signed.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Accepts 32 hex digits in groups of 8-4-4-4-12, which with four hyphens makes 36 characters. A
// hyphen anywhere else, or a digit in a hyphen's place, refuses the text; version and variant
// digits are not examined.
std::optional<std::string> hyphenated(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : !is_hex(text[i])) {
            return std::nullopt;
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    return out;
}

// These twelve plus the three optional names make the 15 that `validate_snapshot` counts to, so a
// name added here must raise that number too.
constexpr std::array<std::string_view, 12> required_task_fields = {
    "title",        "notes",     "project_id",   "list",    "started",    "all_rank",
    "project_rank", "completed", "completed_at", "deleted", "deleted_at", "deleted_with_project",
};

// The parser stores non-negative integers as unsigned, so 9223372036854775808 arrives intact and
// has to be compared before it is narrowed. Negative numbers take the second path; 1.5 and "5" are
// not integers and fail both.
bool is_ping_time(const nlohmann::ordered_json& value) {
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    }
    return value.is_number_integer() && value.get<int64_t>() >= 0;
}

} // namespace

// The length picks the spelling: 32 for bare digits, 38 for braces, 45 for the URN form, and
// whatever is left must be the plain 36.
std::optional<std::string> read_uuid(std::string_view text) {
    if (text.size() == 32) {
        std::string out;
        for (size_t i = 0; i < 32; ++i) {
            if (!is_hex(text[i])) {
                return std::nullopt;
            }
            // `i` counts digits here, not output characters: hyphens put before digits 8, 12, 16
            // and 20 land at output positions 8, 13, 18 and 23.
            if (i == 8 || i == 12 || i == 16 || i == 20) {
                out += '-';
            }
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        }
        return out;
    }
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        return hyphenated(text.substr(1, 36));
    }
    if (text.size() == 45 && text.starts_with("urn:uuid:")) {
        return hyphenated(text.substr(9));
    }
    return hyphenated(text);
}

base::Result<void> validate_snapshot(const sync::Snapshot& snapshot) {
    if (snapshot.revision < 0 || snapshot.sequence != snapshot.revision) {
        return base::fail("Invalid cloud revision");
    }
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // either, so it shares the error of an array or a null.
    auto fields = nlohmann::ordered_json::parse(snapshot.fields, nullptr, false);
    if (!fields.is_object()) {
        return base::fail("Unknown or missing cloud fields");
    }
    // Handled ahead of the identity check because the inbox's id is the plain word "inbox", which
    // `read_uuid` would refuse.
    if (snapshot.entity_type == "inbox") {
        if (snapshot.id != "inbox" || snapshot.purged) {
            return base::fail("Invalid Inbox snapshot");
        }
        if (fields.size() != 1 || !fields.contains("notes")) {
            return base::fail("Unknown or missing cloud fields");
        }
        return {};
    }
    if (!read_uuid(snapshot.id)) {
        return base::fail("Invalid cloud identity");
    }
    if (snapshot.entity_type == "task") {
        if (snapshot.purged) {
            if (!fields.empty()) {
                return base::fail("Purged snapshot contains content");
            }
            return {};
        }
        // Absent optional names are counted as if present, so the total must be 15. Twelve
        // required fields plus `flagged` give 13 + 2; an unknown extra gives 13 + 3 = 16 and is
        // refused. An unknown name standing in for a required one still adds up to 15, and the
        // loop over the required names catches that.
        size_t absent_optional = 0;
        for (const char* name : { "flagged", "pinged", "ping_at" }) {
            absent_optional += fields.contains(name) ? 0 : 1;
        }
        if (fields.size() + absent_optional != 15) {
            return base::fail("Unknown or missing cloud fields");
        }
        for (auto name : required_task_fields) {
            if (!fields.contains(name)) {
                return base::fail("Unknown or missing cloud fields");
            }
        }
        if (fields.contains("flagged") && !fields["flagged"].is_boolean()) {
            return base::fail("Invalid Flagged state");
        }
        if (fields.contains("pinged") && !fields["pinged"].is_boolean()) {
            return base::fail("Invalid ping state");
        }
        if (!fields.contains("ping_at") || fields["ping_at"].is_null()) {
            return {};
        }
        if (!is_ping_time(fields["ping_at"])) {
            return base::fail("Invalid ping timestamp");
        }
        // A time that is still set contradicts a ping already marked as done: `pinged` true goes
        // with a null or absent `ping_at`.
        if (fields.contains("pinged") && fields["pinged"] == true) {
            return base::fail("Incoherent ping state");
        }
        return {};
    }
    if (snapshot.entity_type == "project") {
        if (snapshot.purged) {
            if (!fields.empty()) {
                return base::fail("Purged snapshot contains content");
            }
            return {};
        }
        // Exactly six members and all six names present together rule out unknown ones.
        if (fields.size() != 6) {
            return base::fail("Unknown or missing cloud fields");
        }
        for (const char* name : { "title", "notes", "position", "parent_id", "deleted", "deleted_at" }) {
            if (!fields.contains(name)) {
                return base::fail("Unknown or missing cloud fields");
            }
        }
        return {};
    }
    return base::fail("Unknown cloud entity");
}

} // namespace quenza::replica

/*
 * Runs `validate_snapshot` over a table of snapshots and compares either "ok" or the exact
 * message. Most rows start from a valid task and change one thing, so the expected error can be
 * traced to a single rule. Rows that break two rules at once fix the order of the checks.
 */
#include "core/replica/wire/records.h"

#include <gtest/gtest.h>

namespace {

using quenza::sync::Snapshot;

// Already in the lower-case hyphenated form; the upper-case, braced, URN and simple id cases spell
// this same value in other ways.
constexpr const char* task_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Has no braces, so that `task` can append members before closing the object. It is written out
// separately from the validator's own list of the same name, so a change to one without the other
// makes the table fail.
const std::string required_task_fields =
    R"("title":"t","notes":"","project_id":null,"list":"now","started":false,"all_rank":0,"project_rank":0,)"
    R"("completed":null,"completed_at":null,"deleted":null,"deleted_at":null,"deleted_with_project":null)";
const std::string project_fields =
    R"({"title":"p","notes":"","position":0,"parent_id":null,"deleted":null,"deleted_at":null})";

// `extra` must be empty or begin with a comma, since it is pasted directly after the last required
// member. Sequence and revision are both 3 because the validator demands that they match.
Snapshot task(std::string extra) {
    return Snapshot { .sequence = 3,
                      .entity_type = "task",
                      .id = task_id,
                      .revision = 3,
                      .fields = "{" + required_task_fields + extra + "}" };
}

std::string check(const Snapshot& snapshot) {
    auto result = quenza::replica::validate_snapshot(snapshot);
    return result ? "ok" : result.error().message();
}

TEST(ValidateSnapshot, ChecksInOrder) {
    struct Case {
        const char* name;
        Snapshot snapshot;
        const char* expected;
    };
    // Takes the snapshot by value, so each change is made to a copy and no case leaks into the
    // next.
    auto with = [](Snapshot s, auto change) {
        change(s);
        return s;
    };
    // The counting cases: "one more" has 16 fields and none absent, "unknown instead of optional"
    // has 13 plus three absent, and both miss the required 15. The purged task leaves `fields` at
    // its default, which therefore has to parse as an empty object. "unknown entity, bad id"
    // breaks two rules and expects the identity error, since that check comes before the entity
    // type is rejected.
    const Case cases[] = {
        { "twelve task fields", task(""), "ok" },
        { "all fifteen", task(R"(,"flagged":true,"pinged":false,"ping_at":5)"), "ok" },
        { "one more", task(R"(,"flagged":true,"pinged":false,"ping_at":5,"colour":1)"),
          "Unknown or missing cloud fields" },
        { "unknown instead of optional", task(R"(,"colour":1)"), "Unknown or missing cloud fields" },
        { "revision differs",
          with(task(""),
               [](Snapshot& s) {
                   // Both numbers are non-negative, so the mismatch alone can cause the refusal.
                   s.sequence = 7;
                   s.revision = 6;
               }),
          "Invalid cloud revision" },
        { "negative revision",
          with(task(""),
               [](Snapshot& s) {
                   // Kept equal on purpose: the pair passes the match and fails on the sign.
                   s.sequence = -1;
                   s.revision = -1;
               }),
          "Invalid cloud revision" },
        { "flagged number", task(R"(,"flagged":1)"), "Invalid Flagged state" },
        { "pinged text", task(R"(,"pinged":"yes")"), "Invalid ping state" },
        { "ping_at fraction", task(R"(,"ping_at":1.5)"), "Invalid ping timestamp" },
        { "ping_at negative", task(R"(,"ping_at":-1)"), "Invalid ping timestamp" },
        { "ping_at text", task(R"(,"ping_at":"5")"), "Invalid ping timestamp" },
        { "ping_at too large", task(R"(,"ping_at":9223372036854775808)"), "Invalid ping timestamp" },
        { "incoherent", task(R"(,"pinged":true,"ping_at":1700000000)"), "Incoherent ping state" },
        { "waiting ping", task(R"(,"pinged":false,"ping_at":1700000000)"), "ok" },
        { "ping_at alone", task(R"(,"ping_at":1700000000)"), "ok" },
        { "fired ping", task(R"(,"pinged":true,"ping_at":null)"), "ok" },
        { "upper-case id", with(task(""), [](Snapshot& s) { s.id = "0F8FAD5B-D9CB-469F-A165-70867728950E"; }),
          "ok" },
        { "braced id", with(task(""), [](Snapshot& s) { s.id = std::string("{") + task_id + "}"; }), "ok" },
        { "urn id", with(task(""), [](Snapshot& s) { s.id = std::string("urn:uuid:") + task_id; }), "ok" },
        { "simple id", with(task(""), [](Snapshot& s) { s.id = "0f8fad5bd9cb469fa16570867728950e"; }), "ok" },
        { "inbox id on task", with(task(""), [](Snapshot& s) { s.id = "inbox"; }), "Invalid cloud identity" },
        { "purged task",
          Snapshot { .sequence = 1, .entity_type = "task", .id = task_id, .revision = 1, .purged = true },
          "ok" },
        { "purged with content", Snapshot { 1, "project", task_id, 1, true, R"({"title":"x"})" },
          "Purged snapshot contains content" },
        { "project", Snapshot { 1, "project", task_id, 1, false, project_fields }, "ok" },
        { "project missing field", Snapshot { 1, "project", task_id, 1, false, R"({"title":"p"})" },
          "Unknown or missing cloud fields" },
        { "inbox", Snapshot { 1, "inbox", "inbox", 1, false, R"({"notes":"n"})" }, "ok" },
        { "purged inbox", Snapshot { 1, "inbox", "inbox", 1, true, "{}" }, "Invalid Inbox snapshot" },
        { "inbox under uuid", Snapshot { 1, "inbox", task_id, 1, false, R"({"notes":"n"})" },
          "Invalid Inbox snapshot" },
        { "inbox extra field", Snapshot { 1, "inbox", "inbox", 1, false, R"({"notes":"n","x":1})" },
          "Unknown or missing cloud fields" },
        { "unknown entity", Snapshot { 1, "tag", task_id, 1, false, "{}" }, "Unknown cloud entity" },
        { "unknown entity, bad id", Snapshot { 1, "tag", "x", 1, false, "{}" }, "Invalid cloud identity" },
    };
    for (const auto& c : cases) {
        // The case name is printed on a mismatch, because all rows share this one line.
        EXPECT_EQ(check(c.snapshot), c.expected) << c.name;
    }
}

} // namespace

/*
 * Pins the JSON form of the wire records from both sides: the exact bytes the writers produce, and
 * what the readers accept or refuse. Expected errors are compared with their wording and position,
 * so changing a message or the point where a fault is noticed breaks these tests. The readers
 * differ in strictness: an unknown member is an error in an operation or a snapshot, but is passed
 * over in a push result, a receipt or the outer level of a pull. The last tests go down to the
 * JSON reader itself, covering skipped members, number range and string rules.
 */
#include "core/replica/wire/json_reader.h"
#include "core/replica/wire/records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace quenza::sync;

// Folds both outcomes into one string, so a single comparison covers success and the exact
// message.
std::string error_of(const base::Result<Operation>& result) {
    return result ? "ok" : result.error().message();
}

// Unset optional members are left out of the text instead of being written as null.
TEST(WireRecords, OperationWithoutOptionalsHasFiveMembersAndReadsBack) {
    Operation op { .op_id = "a", .entity_type = "task", .id = "b", .action = "trash", .base_revision = -3 };
    auto text = write_operation(op);
    EXPECT_EQ(text, R"({"op_id":"a","entity_type":"task","id":"b","action":"trash","base_revision":-3})");
    auto back = read_operation(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, op);
    // Reading is more lenient than writing: an explicit null for `depends_on` or `fields` gives an
    // operation equal to one where they were never set.
    auto with_null = read_operation(
        R"({"op_id":"a","entity_type":"task","id":"b","action":"trash","base_revision":-3,"depends_on":null,"fields":null})");
    ASSERT_TRUE(with_null);
    EXPECT_EQ(*with_null, op);
}

TEST(WireRecords, OperationWritesEveryMemberInOrderWithMinimalEscaping) {
    Operation op { .op_id = "a",
                   .entity_type = "project",
                   .id = "b",
                   .action = "patch",
                   .base_revision = 4,
                   .fields = R"({"title":"x"})",
                   .depends_on = "c",
                   .cascade_subprojects = true };
    // `fields` holds JSON text already, so it goes in as an object; quoting it as a string would
    // put backslashes before its quotes.
    EXPECT_EQ(write_operation(op),
              R"({"op_id":"a","entity_type":"project","id":"b","action":"patch","base_revision":4,)"
              R"("fields":{"title":"x"},"depends_on":"c","cascade_subprojects":true})");
    Push push { .device_id = "d\"\\\b\t\n\f\r\x01\x1f/é\x7f", .operations = { op, op } };
    auto text = write_push(push);
    EXPECT_TRUE(text.starts_with(R"({"version":2,"device_id":"d\"\\\b\t\n\f\r\u0001\u001f/é)"
                                 "\x7f\",\"operations\":[{"))
        << text;
    // None of the input strings contains a space, so one found here could only come from
    // formatting between tokens.
    EXPECT_EQ(text.find(' '), std::string::npos);
}

// In array form the position replaces the name, in declared order, and unset trailing members
// still need a null. Inside `fields` a repeated key is allowed and the last value stays, hence
// "u", whereas a repeated member of the operation itself is an error.
TEST(WireRecords, ArrayFormOfAnOperation) {
    auto op = read_operation(R"(["a","task","b","create",0,{"title":"t","title":"u"},null,null])");
    ASSERT_TRUE(op) << op.error().message();
    EXPECT_EQ(op->fields, R"({"title":"u"})");
    EXPECT_FALSE(op->depends_on);
    // Column 27 is the closing bracket, the first point where the reader can know that five
    // elements are all there are.
    EXPECT_EQ(error_of(read_operation(R"(["a","task","b","create",0])")),
              "invalid length 5, expected struct Operation with 8 elements at line 1 column 27");
    EXPECT_NE(error_of(read_operation(R"(["a","task","b","create",0,null,null,null,1])")), "ok");
}

// Columns count from 1 and name the last character read when the fault was noticed. In the first
// case the second `op_id` name spans columns 14 to 20, so the duplicate is reported at its closing
// quote, before its value is read. A missing member shows up at the closing brace, column 56 in
// the third case.
TEST(WireRecords, ReaderErrorsNameTheFaultAndItsPosition) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        { R"({"op_id":"a","op_id":"b"})", "duplicate field `op_id` at line 1 column 20" },
        { R"({"op_id":"a","colour":1})",
          "unknown field `colour`, expected one of `op_id`, `entity_type`, `id`, `action`, `base_revision`, "
          "`fields`, `depends_on`, `cascade_subprojects` at line 1 column 21" },
        { R"({"op_id":"a","entity_type":"task","id":"b","action":"x"})",
          "missing field `base_revision` at line 1 column 56" },
        { R"({"op_id":1,"entity_type":"t","id":"b","action":"x","base_revision":1})",
          "invalid type: integer `1`, expected a string at line 1 column 10" },
        { R"("x")", "invalid type: string \"x\", expected struct Operation at line 1 column 3" },
        { R"({"op_id":"a","entity_type":"t","id":"b","action":"x","base_revision":1.5})",
          "invalid type: floating point `1.5`, expected i64 at line 1 column 72" },
        { R"({"op_id":"a","entity_type":"t","id":"b","action":"x","base_revision":9223372036854775808})",
          "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 88" },
        { R"({"op_id":"a","entity_type":"t","id":"b","action":"x","base_revision":1,"cascade_subprojects":1})",
          "invalid type: integer `1`, expected a boolean at line 1 column 94" },
        // Members are read one by one: a wrongly typed member fails before what follows it.
        { R"({"op_id":1})", "invalid type: integer `1`, expected a string at line 1 column 10" },
        { R"({"op_id":1,"colour":1})", "invalid type: integer `1`, expected a string at line 1 column 10" },
        { R"({"op_id":1,"op_id":"b"})", "invalid type: integer `1`, expected a string at line 1 column 10" },
        { R"([1])", "invalid type: integer `1`, expected a string at line 1 column 2" },
        { "{} x", "trailing characters at line 1 column 4" },
        { "{\n\"op_id\":", "EOF while parsing a value at line 2 column 8" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(read_operation(c.text)), c.message) << c.text;
    }
}

TEST(WireRecords, NestingDeeperThan128IsRefused) {
    std::string deep =
        R"({"op_id":"a","entity_type":"t","id":"b","action":"x","base_revision":1,"fields":{"n":)";
    // The operation and its `fields` object already use two levels, so 126 arrays reach exactly
    // 128, which passes, and 127 make 129.
    std::string ok = deep + std::string(126, '[') + std::string(126, ']') + "}}";
    EXPECT_TRUE(read_operation(ok)) << error_of(read_operation(ok));
    std::string bad = deep + std::string(127, '[') + std::string(127, ']') + "}}";
    EXPECT_TRUE(error_of(read_operation(bad)).starts_with("recursion limit exceeded"));
}

// The members arrive shuffled, with `extra` and `more` unknown to the records. The receipt must
// still come out in one fixed order, with `notes` before `title` in `field_bases` although they
// were read the other way round, so equal receipts give equal text.
TEST(WireRecords, ReceiptsAreStoredInDeclaredOrderWithoutExtraMembers) {
    auto result = read_push_result(
        R"({"results":[{"extra":[1,{"x":null}],"field_bases":{"title":3,"notes":2},"conflicts":["title"],)"
        R"("applied":[],"revision":7,"status":"conflict","op_id":"o"}],"cursor":9,"version":2,"more":true})");
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_EQ(result->results.size(), 1u);
    EXPECT_EQ(write_receipt(result->results[0]),
              R"({"op_id":"o","status":"conflict","revision":7,"applied":[],"conflicts":["title"],)"
              R"("field_bases":{"notes":2,"title":3}})");
    EXPECT_EQ(result->cursor, 9);
}

TEST(WireRecords, PushResultAndPullErrors) {
    auto missing = read_push_result(R"({"version":2,"results":[]})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "missing field `cursor` at line 1 column 26");
    // For a number the position is its last character: -1 occupies columns 12 and 13.
    auto negative = read_push_result(R"({"version":-1,"results":[],"cursor":0})");
    ASSERT_FALSE(negative);
    EXPECT_EQ(negative.error().message(), "invalid value: integer `-1`, expected u32 at line 1 column 13");
    auto short_array = read_push_result("[2,[]]");
    ASSERT_FALSE(short_array);
    EXPECT_EQ(short_array.error().message(),
              "invalid length 2, expected struct PushResult with 3 elements at line 1 column 6");

    // The unknown `x` is tolerated at this level; the same kind of stray member inside a snapshot,
    // `shade` below, is refused.
    auto pull = read_pull(R"({"version":2,"changes":[],"next_cursor":0,"until":0,"has_more":false,"x":1})");
    EXPECT_TRUE(pull);
    // One list may mix both forms: the first change is an array, the second an object. The array
    // one is valid, so the error has to come from the second.
    auto extra_snapshot = read_pull(
        R"({"version":2,"changes":[[1,"task","i",1,false,{}],{"sequence":2,"entity_type":"task","id":"i",)"
        R"("revision":2,"purged":false,"fields":{},"shade":1}],"next_cursor":2,"until":2,"has_more":false})");
    ASSERT_FALSE(extra_snapshot);
    EXPECT_TRUE(
        extra_snapshot.error().message().starts_with("unknown field `shade`, expected one of `sequence`, "
                                                     "`entity_type`, `id`, `revision`, `purged`, `fields`"));
    // Even a purged snapshot must carry a map, so an empty one is written as {} and null is
    // refused, unlike the `fields` of an operation.
    auto null_fields = read_pull(
        R"({"version":2,"changes":[[1,"task","i",1,true,null]],"next_cursor":2,"until":2,"has_more":false})");
    ASSERT_FALSE(null_fields);
    EXPECT_TRUE(null_fields.error().message().starts_with("invalid type: null, expected a map"));
}

// Skipping saves building a value but must not loosen the checks, or whether a text is accepted
// would depend on which members the caller wants.
TEST(WireRecords, SkippedMembersAreCheckedAsStrictlyButNotBuilt) {
    // Members of the outermost object have depth 1, so the `a` inside `keep`, at depth 2,
    // survives. Both outer `a` members are dropped, including the one whose value repeats the key
    // `b`.
    auto skip_a = [](int depth, std::string_view name) { return depth == 1 && name == "a"; };
    auto node = json::parse(R"({"a":[1,{"b":"x","b":2}],"keep":{"a":2},"a":null})", skip_a);
    ASSERT_TRUE(node) << node.error().message();
    ASSERT_EQ(node->members.size(), 1u);
    EXPECT_EQ(node->key_ends.size(), 1u);
    EXPECT_EQ(json::to_json(*node).dump(), R"({"keep":{"a":2}})");

    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // Each text has its fault inside the skipped member: a byte that is not UTF-8, a broken array,
    // a leading zero, a lone low surrogate, 200 nested arrays, a missing colon. Both parses must
    // fail with the same message, position included.
    const std::string bad[] = {
        "{\"a\":\"\xff\"}",    "{\"a\":[1,}",          "{\"a\":01}",
        "{\"a\":\"\\ude00\"}", "{\"a\":" + deep + "}", "{\"a\":{\"b\" 1}}",
    };
    for (const auto& text : bad) {
        auto built = json::parse(text);
        auto skipped = json::parse(text, skip_a);
        ASSERT_FALSE(built) << text;
        ASSERT_FALSE(skipped) << text;
        EXPECT_EQ(skipped.error().message(), built.error().message());
    }
}

// A double ends near 1.8e308, so both spellings overflow it. nlohmann dumps infinity as null, and
// a null `ping_at` is a valid "no time", so letting these through would turn a bad number into a
// different, acceptable value.
TEST(WireRecords, NumbersBeyondFloatingPointRangeAreRefusedNotReadAsNull) {
    const std::string huge = "1" + std::string(400, '0');
    for (const std::string& number : { huge, std::string("1e400") }) {
        auto pull = read_pull(R"({"version":2,"changes":[[1,"task","i",1,false,{"ping_at":)" + number +
                              R"(}]],"next_cursor":1,"until":1,"has_more":false})");
        // The streamed text is evaluated just when the assertion fails, which is when `pull` holds
        // a value to look into.
        ASSERT_FALSE(pull) << pull->changes[0].fields;
        EXPECT_TRUE(pull.error().message().starts_with("number out of range")) << pull.error().message();
    }
}

TEST(WireRecords, StringsAreReadStrictly) {
    EXPECT_TRUE(read_pull("{\"version\":2,\"changes\":[],\"next_cursor\":0,\"until\":0,\"has_more\":false,"
                          "\"x\":\"\\ud83d\\ude00\\u00e9\"}"));
    const char* bad[] = {
        "{\"version\":2,\"x\":\"\xff\"}",
        "{\"version\":2,\"x\":\"\\ude00\"}",
        "{\"version\":2,\"x\":\"a\nb\"}",
        "{\"version\":2,\"x\":\"\\q\"}",
        "{\"version\":02}",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(read_pull(text)) << text;
    }
}

} // namespace

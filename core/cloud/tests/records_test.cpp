/*
 * Pins down how the cloud records are read from JSON and written back. Most tests hand a literal
 * to a parse function and compare the value or the exact error text, so rewording a message in the
 * reader breaks them. Config refuses unknown fields, while the token, account and app records skip
 * them. Further tests cover limits on integers, nesting and token characters, the release of
 * memory after a failed read, and errors that keep tokens out of their text. The last one compares
 * the written form byte for byte and reads it back.
 */
#include "core/cloud/records.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quenza::cloud {
namespace {

// A complete config that passes both the reader and the availability check. Other tests start from
// it, so changing a value here changes what they prove.
constexpr std::string_view valid_config =
    R"({"version":1,"google_login_available":true,"signup_available":false,)"
    R"("native_client_id":"6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f","mcp_url":"https://m"})";

// Each bad case departs from a readable config in one way, so the expected message can name a
// single cause.
TEST(Records, ConfigIsReadStrictly) {
    auto config = parse_config(valid_config);
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(config->version, 1u);
    EXPECT_TRUE(Config::available(*config));

    struct Case {
        std::string json;
        std::string error;
    };
    // The version cases surround the 32-bit range: 4294967296 is 2^32, one more than the largest
    // value, and -1 is below zero. The quoted "1" shows that strings are not converted to numbers.
    // A repeated field is refused even when both values agree.
    std::vector<Case> cases = {
        { R"({"version":1,"google_login_available":true,"signup_available":false,"mcp_url":"x","beta":true})",
          "Could not read struct Config: unknown field `beta`" },
        { R"({"version":1,"google_login_available":true,"signup_available":false})",
          "Could not read struct Config: missing field `mcp_url`" },
        { R"({"version":"1","google_login_available":true,"signup_available":false,"mcp_url":"x"})",
          "Could not read struct Config: field `version` must be an unsigned 32-bit integer" },
        { R"({"version":4294967296,"google_login_available":true,"signup_available":false,"mcp_url":"x"})",
          "Could not read struct Config: field `version` must be an unsigned 32-bit integer" },
        { R"({"version":-1,"google_login_available":true,"signup_available":false,"mcp_url":"x"})",
          "Could not read struct Config: field `version` must be an unsigned 32-bit integer" },
        { R"({"version":1,"version":1,"google_login_available":true,"signup_available":false,"mcp_url":"x"})",
          "Could not read struct Config: duplicate field `version`" },
        { R"([1,2])", "Could not read struct Config: expected a JSON object" },
    };
    for (auto& c : cases) {
        auto parsed = parse_config(c.json);
        ASSERT_FALSE(parsed) << c.json;
        EXPECT_EQ(parsed.error().message(), c.error) << c.json;
    }
    // The text ends after a comma. Only the failure is checked here, not the wording.
    EXPECT_FALSE(parse_config("{\"version\":1,").has_value());
}

// Available means version 1, login switched on and a client id that reads as a UUID, all at once.
TEST(Records, AvailabilityNeedsVersionOneLoginAndAUuidClientId) {
    auto config = *parse_config(valid_config);
    struct Case {
        std::optional<std::string> client_id;
        uint32_t version;
        bool login;
        bool available;
    };
    // The first four rows are accepted spellings of one UUID: upper case, no hyphens, braces and
    // the urn:uuid: prefix. Each later row breaks a single condition, so a check dropped from
    // Config::available fails a row of its own.
    std::vector<Case> cases = {
        { "6F1C2A4E-9B1D-4C1E-8F7A-0A1B2C3D4E5F", 1, true, true },
        { "6f1c2a4e9b1d4c1e8f7a0a1b2c3d4e5f", 1, true, true },
        { "{6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f}", 1, true, true },
        { "urn:uuid:6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f", 1, true, true },
        { "not-a-uuid", 1, true, false },
        { std::nullopt, 1, true, false },
        { "6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f", 2, true, false },
        { "6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f", 1, false, false },
    };
    for (auto& c : cases) {
        // The rows share one config, so each must set all three fields; otherwise a value from the
        // row before would leak in.
        config.native_client_id = c.client_id;
        config.version = c.version;
        config.google_login_available = c.login;
        EXPECT_EQ(Config::available(config), c.available) << c.client_id.value_or("none");
    }
    // An explicit null is read as no client id, the same state as the std::nullopt row above, and
    // is not a type error.
    auto null_id = parse_config(R"({"version":1,"google_login_available":true,"signup_available":true,)"
                                R"("native_client_id":null,"mcp_url":"x"})");
    ASSERT_TRUE(null_id);
    EXPECT_FALSE(null_id->native_client_id);
}

// The scope, extra and more keys are unknown to their records and are skipped, so a server can add
// fields without breaking the reader.
TEST(Records, OtherRecordsSkipUnknownKeysButNeedEveryRequiredField) {
    // 18446744073709551615 is 2^64 - 1 and must arrive exactly; a detour through double would
    // round it to 2^64. The case further down adds one and must be refused, not wrapped to 0.
    auto tokens = parse_tokens(R"({"access_token":"a","refresh_token":"r","expires_in":18446744073709551615,)"
                               R"("token_type":"bearer","scope":"sync"})");
    ASSERT_TRUE(tokens) << tokens.error().message();
    EXPECT_EQ(tokens->expires_in, UINT64_MAX);

    EXPECT_EQ(parse_tokens(R"({"access_token":"a","expires_in":1,"token_type":"bearer"})").error().message(),
              "Could not read struct Tokens: missing field `refresh_token`");
    EXPECT_EQ(parse_tokens(R"({"access_token":"a","refresh_token":"r","expires_in":18446744073709551616,)"
                           R"("token_type":"bearer"})")
                  .error()
                  .message(),
              "Could not read struct Tokens: field `expires_in` must be an unsigned 64-bit integer");
    // All four required fields are present, so the fraction alone causes the failure.
    EXPECT_FALSE(
        parse_tokens(R"({"access_token":"a","refresh_token":"r","expires_in":1.5,"token_type":"b"})"));

    // The id may be any JSON value and is kept as its JSON text: 42 becomes "42", with id_string
    // left empty because it was no string. A null id counts as present and is kept as "null",
    // while a record without the id is refused.
    auto me = parse_me(R"({"id":42,"email":"a@b","extra":[1]})");
    ASSERT_TRUE(me);
    EXPECT_EQ(me->id_json, "42");
    EXPECT_FALSE(me->id_string);
    auto null_me = parse_me(R"({"id":null,"email":"a@b"})");
    ASSERT_TRUE(null_me);
    EXPECT_EQ(null_me->id_json, "null");
    EXPECT_FALSE(parse_me(R"({"email":"a@b"})"));

    // last_authorized_at is optional, so the first app is read without it.
    auto apps = parse_apps(R"({"apps":[{"client_id":"c","name":"n","more":1},)"
                           R"({"client_id":"d","name":"m","last_authorized_at":"2024"}]})");
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 2u);
    EXPECT_FALSE((*apps)[0].last_authorized_at);
    // The two errors name different records: a missing field is reported for AuthorizedApp, a
    // duplicate inside the same kind of entry for the enclosing Apps. Code that compares these
    // messages relies on that difference.
    EXPECT_EQ(parse_apps(R"({"apps":[{"client_id":"c"}]})").error().message(),
              "Could not read struct AuthorizedApp: missing field `name`");
    EXPECT_EQ(parse_apps(R"({"apps":[{"client_id":"c","name":"n","name":"m"}]})").error().message(),
              "Could not read struct Apps: duplicate field `name`");
}

// Nesting past the sync reader's limit is refused before anything recurses through it; an
// account id 50,000 levels deep once overflowed the worker's stack.
TEST(Records, NestingDeeperThan128IsRefused) {
    // Builds a record whose id is depth arrays, one inside the other. With the enclosing object,
    // nested(127) has 128 levels and passes, while nested(128) has 129 and is refused.
    auto nested = [](int depth) {
        return R"({"email":"a@b","id":)" + std::string(static_cast<size_t>(depth), '[') +
               std::string(static_cast<size_t>(depth), ']') + "}";
    };
    // The record's own object is one level.
    EXPECT_TRUE(parse_me(nested(127)));
    EXPECT_EQ(parse_me(nested(128)).error().message(),
              "Could not read struct Me: nested deeper than 128 levels");
    EXPECT_FALSE(parse_me(nested(50000)));
    // Brackets inside strings are text.
    auto quoted = R"({"email":"a@b","id":")" + std::string(500, '[') + R"(\"]"})";
    EXPECT_TRUE(parse_me(quoted));
    // An app list is a bare array with no object around it, so 129 brackets already make 129
    // levels.
    EXPECT_FALSE(parse_app_list(std::string(129, '[') + std::string(129, ']')));
}

// Every member already read is released when a later one fails (these allocate, so the leak
// checker sees any that is not).
TEST(Records, AFailedReadReleasesTheMembersAlreadyRead) {
    // 64 characters are too long for the inline buffer of the common std::string implementations,
    // so each copy lives on the heap.
    const std::string token(64, 'a');
    // The first three reads fail because a required field is absent: token_type here, then
    // expires_at, then mcp_url.
    EXPECT_FALSE(parse_tokens(R"({"access_token":")" + token + R"(","refresh_token":")" + token +
                              R"(","expires_in":5})"));
    EXPECT_FALSE(parse_session(R"({"account_id":")" + token + R"(","email":")" + token +
                               R"(","client_id":")" + token + R"(","access_token":")" + token +
                               R"(","refresh_token":")" + token + R"("})"));
    EXPECT_FALSE(parse_config(R"({"version":1,"google_login_available":true,"signup_available":true,)"
                              R"("native_client_id":")" +
                              token + R"("})"));
    // This one fails on a wrong type instead: the number 5 stands where a string or null belongs,
    // after two strings of the same entry.
    EXPECT_FALSE(parse_app_list(R"([{"client_id":")" + token + R"(","name":")" + token +
                                R"(","last_authorized_at":5}])"));
}

// Access tokens go into an Authorization header: anything outside RFC 6750's token characters
// (a line break could add a header of its own) makes the record unreadable.
TEST(Records, AccessTokensHoldOnlyBearerTokenCharacters) {
    // The doubled braces are fmt's escape for literal ones. The token goes in unescaped, so an
    // argument must already be valid inside a JSON string.
    auto tokens = [](std::string_view access) {
        return parse_tokens(fmt::format(R"({{"access_token":"{}","refresh_token":"r","expires_in":1,)"
                                        R"("token_type":"bearer"}})",
                                        access));
    };
    // Equals signs are allowed only as padding at the end, after at least one other character:
    // "abc==" passes, while "a=b" and "==" are among the bad ones.
    for (std::string_view good : { "abc", "A-Z.a_z~0+9/", "abc==", "eyJhbGciOi.eyJzdWIi.c2ln" }) {
        EXPECT_TRUE(tokens(good)) << good;
    }
    for (std::string_view bad : { "", "abc\\r\\nX-Injected: yes", "a b", "a=b", "==", "a\\u0000", "tök" }) {
        auto read = tokens(bad);
        ASSERT_FALSE(read) << bad;
        EXPECT_EQ(read.error().message(),
                  "Could not read struct Tokens: field `access_token` must be a bearer token");
    }
    // A stored session goes through the same check as a fresh token answer. Every field is
    // present, so the token alone makes it fail.
    auto session = parse_session(R"({"account_id":"1","email":"e","client_id":"c",)"
                                 R"("access_token":"a\r\nb","refresh_token":"r","expires_at":1})");
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message(),
              "Could not read struct Session: field `access_token` must be a bearer token");
}

TEST(Records, MalformedAnswersNeverQuoteTheirTokens) {
    // Token answers cut short or carrying a raw control character: the error reaches the
    // status, so it must not repeat what it read.
    for (std::string json : { std::string(R"({"access_token":"secret-token-1234)"),
                              std::string(R"({"access_token":"secret-token-1234)") + '\x01' + R"(","x":1})",
                              std::string(R"({"refresh_token":"secret-token-1234",)"),
                              std::string(R"({"access_token":"secret-token-1234","expires_in":1e999})") }) {
        auto tokens = parse_tokens(json);
        ASSERT_FALSE(tokens) << json;
        EXPECT_TRUE(tokens.error().message().starts_with("Could not read struct Tokens: "))
            << tokens.error().message();
        // Searching for the start of the token also catches a message that quotes only part of it.
        EXPECT_EQ(tokens.error().chain().find("secret-token"), std::string::npos) << tokens.error().chain();
    }
}

// The written text is compared whole, so key order, spacing and escaping are all fixed. The quotes
// in the email show that strings are escaped on writing and restored on reading.
TEST(Records, SessionAndAppsCacheRoundTripInTheirWrittenForm) {
    Session session { "acct", "a@\"b\"", "client", "at", "rt", 1700000000 };
    auto text = write_session(session);
    EXPECT_EQ(text, R"({"account_id":"acct","email":"a@\"b\"","client_id":"client","access_token":"at",)"
                    R"("refresh_token":"rt","expires_at":1700000000})");
    EXPECT_EQ(parse_session(text), session);
    // The writer puts expires_at out as a bare number, and the reader insists on that: the string
    // "1" is refused.
    EXPECT_EQ(parse_session(R"({"account_id":"a","email":"e","client_id":"c","access_token":"t",)"
                            R"("refresh_token":"r","expires_at":"1"})")
                  .error()
                  .message(),
              "Could not read struct Session: field `expires_at` must be an unsigned 64-bit integer");

    std::vector<AuthorizedApp> apps = { { "c1", "Claude", std::nullopt }, { "c2", "Other", "2024-01-01" } };
    auto cache = write_app_list(apps);
    // A missing date is written as null instead of being left out, and reads back as std::nullopt,
    // so the list compares equal after the round trip.
    EXPECT_EQ(cache, R"([{"client_id":"c1","name":"Claude","last_authorized_at":null},)"
                     R"({"client_id":"c2","name":"Other","last_authorized_at":"2024-01-01"}])");
    EXPECT_EQ(parse_app_list(cache), apps);
}

} // namespace
} // namespace quenza::cloud

/*
 * Turns JSON text into the cloud records and writes sessions and app lists back as JSON. Each
 * parser goes the same way: parse_json() checks nesting, syntax and duplicate keys, then typed
 * reads check each value before a record is built, so a caller gets a whole record or an error.
 * The reads of object fields go through Fields, which borrows the parsed tree, so the tree must
 * stay alive until the record has its own copies. Errors name the record and the field but do not
 * quote field values, which may be tokens.
 */
#include "core/cloud/records.h"

#include <algorithm>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "base/uuid.h"

namespace quenza::cloud {

namespace {

using Json = nlohmann::json;

// The same limit as the sync reader's: deeper answers are refused before they are parsed, so
// no reader or writer of the tree recurses through them.
constexpr int max_depth = 128;

// Counts open brackets in one pass without recursion and without checking the syntax. With a limit
// of 128, the 129th bracket open at once gives true. Stray closing brackets can take `depth` below
// zero, which does no harm: the parser stops at the first of them.
bool nests_deeper_than(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // Skips the escaped character, so that an escaped quote does not end the string and
            // brackets after it are not counted.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Characters of an RFC 6750 bearer token (b64token): it goes into an Authorization header, so
// anything else (a line break above all) could add headers of its own.
bool is_bearer_token(std::string_view token) {
    // Finds the last character that is not padding. "ab==" gives 1, so only "ab" is checked; "a=b"
    // gives 2, so its "=" is checked too and refused. A token made of "=" alone has no such
    // character.
    auto end = token.find_last_not_of('=');
    if (token.empty() || end == std::string_view::npos) {
        return false;
    }
    return std::all_of(token.begin(), token.begin() + static_cast<std::ptrdiff_t>(end + 1), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
    });
}

// Parses `text` as JSON and refuses a key given twice in any object: the library would
// otherwise keep the last value silently.
base::Result<Json> parse_json(std::string_view text, std::string_view record) {
    // One set of names for each object that is open, innermost last. {"a":{"a":1}} is accepted
    // because the two names fall into different sets, while {"a":1,"a":2} is a duplicate.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    auto on_event = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open_objects.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            open_objects.pop_back();
            break;
        case Json::parse_event_t::key:
            // Only the first duplicate is kept, and it is reported after the parse, so malformed
            // text is reported as malformed even when it also repeats a key.
            if (!open_objects.back().insert(parsed.get<std::string>()).second && !duplicate) {
                duplicate = parsed.get<std::string>();
            }
            break;
        default:
            break;
        }
        // Returning false would make the library drop the value from the tree.
        return true;
    };
    // Must come before the parse, which is what the limit protects.
    if (nests_deeper_than(text, max_depth)) {
        return base::fail("Could not read {}: nested deeper than {} levels", record, max_depth);
    }
    Json json;
    try {
        json = Json::parse(text.begin(), text.end(), on_event);
    } catch (const Json::parse_error& error) {
        // Only the position: the library's own text quotes the input it was reading, which in
        // a token answer is a token, and this text ends up in the status.
        return base::fail("Could not read {}: malformed JSON at byte {}", record, error.byte);
    } catch (const Json::out_of_range&) {
        return base::fail("Could not read {}: a number is out of range", record);
    } catch (const Json::exception&) {
        return base::fail("Could not read {}: malformed JSON", record);
    }
    if (duplicate) {
        return base::fail("Could not read {}: duplicate field `{}`", record, *duplicate);
    }
    return json;
}

// Reads the fields of one JSON object for one record, naming the record in every error.
class Fields {
public:
    // The only way to get a Fields, since the constructor is private. The object check here is
    // what lets the other methods look up names without checking again.
    static base::Result<Fields> of(const Json& json, std::string_view record) {
        if (!json.is_object()) {
            return base::fail("Could not read {}: expected a JSON object", record);
        }
        return Fields(json, record);
    }

    // A field that is present but null counts as found; the type check in the calling method then
    // refuses it. The pointer leads into the parsed tree and is valid only as long as that is.
    base::Result<const Json*> required(const char* name) const {
        auto it = m_json.find(name);
        if (it == m_json.end()) {
            return base::fail("Could not read {}: missing field `{}`", m_record, name);
        }
        return &*it;
    }

    base::Result<std::string> text(const char* name) const {
        auto* value = TRY(required(name));
        if (!value->is_string()) {
            return wrong_type(name, "a string");
        }
        return value->get<std::string>();
    }

    // A missing field and an explicit null both give an empty optional, while a value of another
    // type is an error and not treated as missing.
    base::Result<std::optional<std::string>> optional_text(const char* name) const {
        auto it = m_json.find(name);
        if (it == m_json.end() || it->is_null()) {
            return std::optional<std::string>();
        }
        if (!it->is_string()) {
            return wrong_type(name, "a string or null");
        }
        return std::optional<std::string>(it->get<std::string>());
    }

    base::Result<std::string> bearer_token(const char* name) const {
        auto token = TRY(text(name));
        if (!is_bearer_token(token)) {
            return wrong_type(name, "a bearer token");
        }
        return token;
    }

    base::Result<bool> boolean(const char* name) const {
        auto* value = TRY(required(name));
        if (!value->is_boolean()) {
            return wrong_type(name, "a boolean");
        }
        return value->get<bool>();
    }

    // Negative numbers, fractions and numbers past `max` (the parser turns those past 2^64
    // into floating point) are refused rather than wrapped or rounded.
    base::Result<uint64_t> unsigned_integer(const char* name, uint64_t max) const {
        auto* value = TRY(required(name));
        // The type is tested first, so get() runs only on an unsigned value. With the 32-bit
        // maximum, 4294967295 passes and 4294967296 is refused.
        if (!value->is_number_unsigned() || value->get<uint64_t>() > max) {
            return wrong_type(name, max == std::numeric_limits<uint32_t>::max()
                                        ? "an unsigned 32-bit integer"
                                        : "an unsigned 64-bit integer");
        }
        return value->get<uint64_t>();
    }

    // Only parse_config() calls this; the other records ignore fields they do not know.
    base::Result<void> refuse_unknown(std::initializer_list<std::string_view> known) const {
        for (auto& [key, value] : m_json.items()) {
            if (std::find(known.begin(), known.end(), key) == known.end()) {
                return base::fail("Could not read {}: unknown field `{}`", m_record, key);
            }
        }
        return {};
    }

private:
    Fields(const Json& json, std::string_view record) : m_json(json), m_record(record) {}

    std::unexpected<base::Error> wrong_type(const char* name, std::string_view expected) const {
        return base::fail("Could not read {}: field `{}` must be {}", m_record, name, expected);
    }

    // Both members are borrowed: the tree and the record's name must outlive this object, so `of`
    // must not be given a temporary tree.
    const Json& m_json;
    std::string_view m_record;
};

constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();

base::Result<AuthorizedApp> read_app(const Json& json) {
    auto fields = TRY(Fields::of(json, "struct AuthorizedApp"));
    // Members first: a TRY returning from inside a designated initialiser would skip the
    // destructors of the members already built.
    auto client_id = TRY(fields.text("client_id"));
    auto name = TRY(fields.text("name"));
    auto last_authorized_at = TRY(fields.optional_text("last_authorized_at"));
    return AuthorizedApp {
        .client_id = std::move(client_id),
        .name = std::move(name),
        .last_authorized_at = std::move(last_authorized_at),
    };
}

// One bad element fails the whole list, so callers never get part of it. An empty array is a
// valid, empty list.
base::Result<std::vector<AuthorizedApp>> read_app_array(const Json& json, std::string_view record) {
    if (!json.is_array()) {
        return base::fail("Could not read {}: expected a JSON array of apps", record);
    }
    std::vector<AuthorizedApp> apps;
    for (auto& item : json) {
        apps.push_back(TRY(read_app(item)));
    }
    return apps;
}

// Texts here always come from parsed JSON or from our own records, so they are UTF-8; a
// stray invalid byte is replaced rather than thrown on.
std::string dump(const nlohmann::ordered_json& json) {
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

// Accepts the hyphenated form and three others, told apart by length: 45 is the 9-character prefix
// plus 36, 38 is 36 plus two braces, and 32 is the digits alone. Each is brought to the hyphenated
// form, and canonical_uuid() decides whether it is valid.
std::optional<std::string> parse_uuid(std::string_view text) {
    constexpr std::string_view urn = "urn:uuid:";
    // The length test comes first because std::equal reads nine characters of `text` without
    // checking its end. Only the input is lowercased, so "URN:UUID:" matches as well.
    if (text.size() == 45 && std::equal(urn.begin(), urn.end(), text.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        text.remove_prefix(urn.size());
    } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    } else if (text.size() == 32) {
        // The hyphens are added below, so 32 characters that already contain one are not the plain
        // form.
        if (text.find('-') != std::string_view::npos) {
            return std::nullopt;
        }
        // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12, which with four hyphens makes 36
        // characters.
        auto hyphenated = fmt::format("{}-{}-{}-{}-{}", text.substr(0, 8), text.substr(8, 4),
                                      text.substr(12, 4), text.substr(16, 4), text.substr(20));
        return base::canonical_uuid(hyphenated);
    }
    return base::canonical_uuid(text);
}

// Sign-in needs all four conditions. The client id is tested for presence before it is
// dereferenced, so the order must stay. A config of version 2 with the same fields still parses
// but is not available.
bool Config::available(const Config& config) {
    return config.version == 1 && config.google_login_available && config.native_client_id &&
           parse_uuid(*config.native_client_id).has_value();
}

base::Result<Config> parse_config(std::string_view text) {
    constexpr std::string_view record = "struct Config";
    auto json = TRY(parse_json(text, record));
    auto fields = TRY(Fields::of(json, record));
    // Runs before the fields are read, so an unknown field is reported ahead of a missing or
    // mistyped one.
    TRY(fields.refuse_unknown(
        { "version", "google_login_available", "signup_available", "native_client_id", "mcp_url" }));
    auto version = TRY(fields.unsigned_integer("version", std::numeric_limits<uint32_t>::max()));
    auto google_login_available = TRY(fields.boolean("google_login_available"));
    auto signup_available = TRY(fields.boolean("signup_available"));
    auto native_client_id = TRY(fields.optional_text("native_client_id"));
    auto mcp_url = TRY(fields.text("mcp_url"));
    // The cast loses nothing, because the read above refused versions past 32 bits.
    return Config {
        .version = static_cast<uint32_t>(version),
        .google_login_available = google_login_available,
        .signup_available = signup_available,
        .native_client_id = std::move(native_client_id),
        .mcp_url = std::move(mcp_url),
    };
}

base::Result<Tokens> parse_tokens(std::string_view text) {
    constexpr std::string_view record = "struct Tokens";
    auto json = TRY(parse_json(text, record));
    auto fields = TRY(Fields::of(json, record));
    // Only the access token must have the bearer form; the refresh token and the token type are
    // accepted as any string, even an empty one.
    auto access_token = TRY(fields.bearer_token("access_token"));
    auto refresh_token = TRY(fields.text("refresh_token"));
    auto expires_in = TRY(fields.unsigned_integer("expires_in", u64_max));
    auto token_type = TRY(fields.text("token_type"));
    return Tokens {
        .access_token = std::move(access_token),
        .refresh_token = std::move(refresh_token),
        .expires_in = expires_in,
        .token_type = std::move(token_type),
    };
}

base::Result<Me> parse_me(std::string_view text) {
    constexpr std::string_view record = "struct Me";
    auto json = TRY(parse_json(text, record));
    auto fields = TRY(Fields::of(json, record));
    auto* id = TRY(fields.required("id"));
    auto email = TRY(fields.text("email"));
    // The id may be of any JSON type. The string "abc" gives an id_json of "abc" with its quotes
    // and an id_string without them; the number 42 gives an id_json of 42 and no id_string.
    return Me {
        .id_json = dump(*id),
        .id_string = id->is_string() ? std::optional(id->get<std::string>()) : std::nullopt,
        .email = std::move(email),
    };
}

// Expects the list inside an object, under "apps", whereas parse_app_list() takes a bare array as
// write_app_list() writes it.
base::Result<std::vector<AuthorizedApp>> parse_apps(std::string_view text) {
    constexpr std::string_view record = "struct Apps";
    auto json = TRY(parse_json(text, record));
    auto fields = TRY(Fields::of(json, record));
    return read_app_array(*TRY(fields.required("apps")), record);
}

base::Result<std::vector<AuthorizedApp>> parse_app_list(std::string_view text) {
    auto json = TRY(parse_json(text, "the apps cache"));
    return read_app_array(json, "the apps cache");
}

// Reads back what write_session() wrote, so the field names in the two must change together. The
// access token is checked again here, as stored text gets no more credit than an answer from the
// network.
base::Result<Session> parse_session(std::string_view text) {
    constexpr std::string_view record = "struct Session";
    auto json = TRY(parse_json(text, record));
    auto fields = TRY(Fields::of(json, record));
    auto account_id = TRY(fields.text("account_id"));
    auto email = TRY(fields.text("email"));
    auto client_id = TRY(fields.text("client_id"));
    auto access_token = TRY(fields.bearer_token("access_token"));
    auto refresh_token = TRY(fields.text("refresh_token"));
    auto expires_at = TRY(fields.unsigned_integer("expires_at", u64_max));
    return Session {
        .account_id = std::move(account_id),
        .email = std::move(email),
        .client_id = std::move(client_id),
        .access_token = std::move(access_token),
        .refresh_token = std::move(refresh_token),
        .expires_at = expires_at,
    };
}

// Writes the values without checking them: an access token that is not in bearer form would be
// stored and then refused by parse_session().
std::string write_session(const Session& session) {
    nlohmann::ordered_json json;
    json["account_id"] = session.account_id;
    json["email"] = session.email;
    json["client_id"] = session.client_id;
    json["access_token"] = session.access_token;
    json["refresh_token"] = session.refresh_token;
    json["expires_at"] = session.expires_at;
    return dump(json);
}

std::string write_app_list(const std::vector<AuthorizedApp>& apps) {
    // Made as an array from the start, so that an empty list is written as [] and not as null,
    // which read_app_array() would refuse.
    auto json = nlohmann::ordered_json::array();
    for (auto& app : apps) {
        nlohmann::ordered_json item;
        item["client_id"] = app.client_id;
        item["name"] = app.name;
        // A missing time is written as an explicit null, which optional_text() reads back as an
        // empty optional.
        item["last_authorized_at"] = app.last_authorized_at ? nlohmann::ordered_json(*app.last_authorized_at)
                                                            : nlohmann::ordered_json(nullptr);
        json.push_back(std::move(item));
    }
    return dump(json);
}

} // namespace quenza::cloud

#pragma once

// The commands the main thread sends to the cloud worker and the status it reads back.
// `Status` is what the settings window shows; the worker keeps it current and the handle
// changes a few fields itself when it sends (see cloud.h).

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/cloud/records.h"

namespace quenza::cloud {

// One browser sign-in, named by a random UUID (hyphenated lower-case text).
struct Attempt {
    std::string uuid;
    static Attempt random();
    bool operator==(const Attempt&) const = default;
};

namespace command {
struct Refresh {};
struct Sync {};
struct StartSignIn {
    Attempt attempt;
};
struct OpenUrl {
    std::string url;
};
struct SignInCallback {
    Attempt attempt;
    std::string url;
};
struct SignInFailed {
    Attempt attempt;
    std::string message;
};
struct HandoffDone {
    Attempt attempt;
    std::filesystem::path database;
};
struct SignOut {};
struct RevokeApp {
    std::string client_id;
};
} // namespace command

using Command = std::variant<command::Refresh, command::Sync, command::StartSignIn, command::OpenUrl,
                             command::SignInCallback, command::SignInFailed, command::HandoffDone,
                             command::SignOut, command::RevokeApp>;

struct Status {
    std::string message;
    std::vector<AuthorizedApp> apps;
    std::filesystem::path database;
    std::optional<std::string> error;
    std::optional<std::string> account;
    // The authorization page to open for the attempt; the tick takes it out.
    std::optional<std::pair<Attempt, std::string>> authorization;
    // A hand-off into the account's database (attempt, account id) for the tick to carry out.
    std::optional<std::pair<Attempt, std::string>> handoff;
    bool needs_sign_in { false };
    bool sign_in_available { false };
    bool signup_available { false };
    bool stale { true };
    std::optional<Attempt> attempt;
};

// The changes `Cloud::send` makes at once, under the status lock, before queuing.
void apply_sent(Status& status, const Command& command);

// The status shared between the handle copies and the worker. The mutex is held only to
// copy or assign fields, never across network, secret-store or database work.
struct SharedStatus {
    std::mutex mutex;
    Status status;
};

} // namespace quenza::cloud

/*
 * Answers pull and push over a loopback HTTP server from account state kept in memory under one
 * mutex. A request is authorised and recorded, may use up a queued fault, is checked, and then
 * goes to the functions in `rules`, whose result is sent as JSON unless the fault edits or
 * replaces it. The admin helpers run the same check and apply without HTTP, so the next pull shows
 * their changes as another device's. Delays are slept after the mutex is released, so one slow
 * answer does not hold up other requests.
 */
#include "tests/support/fake_sync_service.h"

#include <charconv>
#include <stdexcept>

#include "base/uuid.h"

#include "tests/support/service_rules.h"

namespace quenza::test_support {

namespace {

// The whole text must be the number: "12x", "+5", "" and values beyond 64 bits all give nullopt,
// while "-3" parses.
std::optional<int64_t> whole(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

void refuse(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    response.set_content(Json { { "error", why } }.dump(), "application/json");
}

struct PullQuery {
    int64_t after { 0 };
    int limit { 0 };
    // Empty when the client fixed no upper bound; rules::page then uses the account's current
    // sequence.
    std::optional<int64_t> until;
};

// The exact pairs, in order: version=2&include_flagged=1&include_pings=1&after=N&limit=N[&until=N].
std::optional<PullQuery> parse_pull_query(std::string_view query) {
    // The views point into the caller's buffer, which is enough because the result holds only
    // numbers.
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    while (!query.empty()) {
        auto amp = query.find('&');
        // Without another '&', `amp` is npos and substr takes the rest, so the last pair needs no
        // special case.
        auto pair = query.substr(0, amp);
        auto eq = pair.find('=');
        if (eq == std::string_view::npos) {
            return std::nullopt;
        }
        pairs.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    // Five pairs without `until`, six with it. This also keeps the fixed indexes below in range.
    if (pairs.size() != 5 && pairs.size() != 6) {
        return std::nullopt;
    }
    const std::pair<std::string_view, std::string_view> fixed[] = { { "version", "2" },
                                                                    { "include_flagged", "1" },
                                                                    { "include_pings", "1" } };
    for (size_t i = 0; i < 3; ++i) {
        if (pairs[i] != fixed[i]) {
            return std::nullopt;
        }
    }
    PullQuery result;
    auto after = pairs[3].first == "after" ? whole(pairs[3].second) : std::nullopt;
    auto limit = pairs[4].first == "limit" ? whole(pairs[4].second) : std::nullopt;
    // The upper bound of 1000 also makes the cast to int below lossless.
    if (!after || !limit || *limit < 1 || *limit > 1000) {
        return std::nullopt;
    }
    result.after = *after;
    result.limit = static_cast<int>(*limit);
    if (pairs.size() == 6) {
        // A sixth pair under another name, or with a value that is no number, refuses the query
        // instead of being ignored.
        result.until = pairs[5].first == "until" ? whole(pairs[5].second) : std::nullopt;
        if (!result.until) {
            return std::nullopt;
        }
    }
    return result;
}

bool matches(Endpoint wanted, Endpoint actual) {
    return wanted == Endpoint::Any || wanted == actual;
}

} // namespace

namespace faults {

// `process` matters for a push only, as a pull changes nothing. With it, status(503,
// Endpoint::Push, true) applies the operations and still answers 503, so a client that retries
// must get the stored receipts back.
Fault status(int code, Endpoint endpoint, bool process) {
    return Fault { .endpoint = endpoint,
                   .status = code,
                   .body = std::string("{\"error\":\"injected\"}"),
                   .process = process };
}

// Leaves `status` at 0, which answer_fault sends as 200: the client sees a successful answer with
// this text as its body.
Fault raw_body(std::string body, Endpoint endpoint, bool process) {
    return Fault { .endpoint = endpoint, .body = std::move(body), .process = process };
}

// Like the other faults that only set `edit`, this one lets the request run normally and alters
// just the answer, which still goes out as a success.
Fault wrong_version(Endpoint endpoint) {
    return Fault { .endpoint = endpoint, .edit = [](Json& answer) { answer["version"] = 1; } };
}

// The operations are applied all the same; only the last receipt is missing. The cursor in the
// answer still covers them.
Fault drop_receipt() {
    return Fault { .endpoint = Endpoint::Push, .edit = [](Json& answer) {
                      if (!answer["results"].empty()) {
                          answer["results"].erase(answer["results"].size() - 1);
                      }
                  } };
}

// Needs a push of two operations or more. A shorter one gets its answer unchanged, yet the fault
// is used up.
Fault reorder_receipts() {
    return Fault { .endpoint = Endpoint::Push, .edit = [](Json& answer) {
                      auto& results = answer["results"];
                      if (results.size() >= 2) {
                          std::swap(results[0], results[1]);
                      }
                  } };
}

// `status` is captured by value because the edit runs long after this function has returned. Only
// the answer's copy of the receipt changes, so replaying the op id returns the stored one with its
// real status.
Fault receipt_status(std::string status) {
    return Fault { .endpoint = Endpoint::Push, .edit = [status](Json& answer) {
                      if (!answer["results"].empty()) {
                          answer["results"][0]["status"] = status;
                      }
                  } };
}

Fault unknown_receipt() {
    return Fault { .endpoint = Endpoint::Push, .edit = [](Json& answer) {
                      if (!answer["results"].empty()) {
                          answer["results"][0]["op_id"] = "00000000-0000-4000-a000-000000000000";
                      }
                  } };
}

// The extra member sits in the change record itself, beside "sequence" and "fields", not inside
// the fields.
Fault extra_snapshot_member() {
    return Fault { .endpoint = Endpoint::Pull, .edit = [](Json& answer) {
                      if (!answer["changes"].empty()) {
                          answer["changes"][0]["colour"] = "red";
                      }
                  } };
}

// rules::page sorts changes by rising sequence, so swapping the first two puts the higher one
// first.
Fault unordered_sequences() {
    return Fault { .endpoint = Endpoint::Pull, .edit = [](Json& answer) {
                      auto& changes = answer["changes"];
                      if (changes.size() >= 2) {
                          std::swap(changes[0], changes[1]);
                      }
                  } };
}

Fault duplicate_sequence() {
    return Fault { .endpoint = Endpoint::Pull, .edit = [](Json& answer) {
                      auto& changes = answer["changes"];
                      if (changes.size() >= 2) {
                          // The page writes the same number as sequence and revision. Both are
                          // copied so that each record stays consistent in itself and the repeat
                          // is the only thing wrong.
                          changes[1]["sequence"] = changes[0]["sequence"];
                          changes[1]["revision"] = changes[0]["revision"];
                      }
                  } };
}

// `next_cursor` and `until` stay as the real page had them, so the cursor may move past changes
// the client was never shown.
Fault empty_page_with_more() {
    return Fault { .endpoint = Endpoint::Pull, .edit = [](Json& answer) {
                      answer["changes"] = Json::array();
                      answer["has_more"] = true;
                  } };
}

// The default skip lets the first page through, so a pull that began with `until` 40 reads 41 on
// its second page. If there is no second page, the fault stays queued for the next pull.
Fault changed_watermark(int skip_pages) {
    return Fault { .endpoint = Endpoint::Pull, .skip = skip_pages, .edit = [](Json& answer) {
                      answer["until"] = answer["until"].get<int64_t>() + 1;
                  } };
}

Fault delay(std::chrono::milliseconds delay, Endpoint endpoint) {
    return Fault { .endpoint = endpoint, .delay = delay };
}

} // namespace faults

// The handlers capture `this` and run on the server's threads, so the object must stay in place
// until the destructor has joined. With Start::Later the routes exist but there is no port yet,
// and origin() is of no use before start().
FakeSyncService::FakeSyncService(Start start) {
    m_server.Get("/api/v1/sync/pull", [this](const httplib::Request& request, httplib::Response& response) {
        handle_pull(request, response);
    });
    m_server.Post("/api/v1/sync/push", [this](const httplib::Request& request, httplib::Response& response) {
        handle_push(request, response);
    });
    if (start == Start::Now) {
        // `this->` is needed because the parameter `start` hides the method.
        this->start();
    }
}

// The listening thread is joined before any member goes away, since handlers use the state and the
// mutex. A service that was never started has no thread to stop.
FakeSyncService::~FakeSyncService() {
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

// Binding comes before the thread starts, so origin() has its port once this returns. The wait
// makes sure the server is really running, so that a stop() right afterwards finds something to
// stop. Call it once: assigning to `m_thread` while it is joinable ends the program.
void FakeSyncService::start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) {
        std::this_thread::yield();
    }
}

std::string FakeSyncService::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void FakeSyncService::add_account(const std::string& account, const std::string& token) {
    std::lock_guard lock(m_mutex);
    m_state.tokens[token] = account;
    // Creates the account when it is new and leaves an existing one as it is, so several tokens
    // can lead to the same account.
    m_state.accounts[account];
}

// `fn` runs with the mutex held, and the mutex is not recursive: calling back into a method that
// locks, such as item() or inject(), would deadlock.
void FakeSyncService::with_state(const std::function<void(ServiceState&)>& fn) {
    std::lock_guard lock(m_mutex);
    fn(m_state);
}

void FakeSyncService::set_page_size(int size) {
    std::lock_guard lock(m_mutex);
    m_page_size = size;
}

// The clock stands still between calls. Its value becomes `deleted_at` for items trashed from now
// on; earlier ones keep theirs.
void FakeSyncService::set_now(int64_t unix_seconds) {
    std::lock_guard lock(m_mutex);
    m_now = unix_seconds;
}

void FakeSyncService::inject(Fault fault) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

std::vector<RecordedRequest> FakeSyncService::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// The caller holds the mutex. The first queued fault that matches the endpoint decides alone, even
// while it is still skipping. With A (skip 1) and B queued for pulls, the first pull passes
// untouched, the second gets A and the third gets B.
std::optional<Fault> FakeSyncService::take_fault(Endpoint endpoint) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!matches(it->endpoint, endpoint)) {
            continue;
        }
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        // Moved out first, because erasing invalidates the iterator and destroys the element.
        Fault fault = std::move(*it);
        m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

// The caller holds the mutex. On failure the 401 is already written, so the caller just returns. A
// missing header, another scheme and an unknown token all get the same answer.
std::optional<std::string> FakeSyncService::authorise(const httplib::Request& request,
                                                      httplib::Response& response) {
    auto header = request.get_header_value("Authorization");
    if (header.starts_with("Bearer ")) {
        auto it = m_state.tokens.find(header.substr(7));
        if (it != m_state.tokens.end()) {
            return it->second;
        }
    }
    refuse(response, 401, "unauthorized");
    return std::nullopt;
}

namespace {

// Sends the fault's answer in place of the normal one; false when the normal one goes out.
bool answer_fault(const std::optional<Fault>& fault, httplib::Response& response, Json& answer) {
    if (!fault) {
        return false;
    }
    if (fault->edit) {
        // The edit works on `answer` in place, so a fault with only an edit still returns false
        // and the caller sends the changed answer. A status or body replaces that answer entirely.
        fault->edit(answer);
    }
    if (fault->status != 0 || fault->body) {
        response.status = fault->status != 0 ? fault->status : 200;
        response.set_content(fault->body.value_or(""), "application/json");
        return true;
    }
    return false;
}

} // namespace

void FakeSyncService::handle_pull(const httplib::Request& request, httplib::Response& response) {
    // Declared outside the locked block so that the delay can be read and slept after the mutex is
    // released. The response leaves only when the handler returns, so sleeping there holds back
    // the finished answer.
    std::optional<Fault> fault;
    {
        std::lock_guard lock(m_mutex);
        // The raw target is read instead of the parsed parameters, which would lose the order that
        // parse_pull_query insists on.
        auto query_start = request.target.find('?');
        std::string query = query_start == std::string::npos ? "" : request.target.substr(query_start + 1);
        auto account = authorise(request, response);
        // Recorded before the account check, so refused requests are listed too, with an empty
        // account.
        m_requests.push_back({ "GET", request.path, query, "", account.value_or(""), request.remote_port });
        if (!account) {
            return;
        }
        // Taken before the query is checked: a malformed pull uses up a fault but is still
        // answered 400, while an unauthorised one uses up none.
        fault = take_fault(Endpoint::Pull);
        auto parsed = parse_pull_query(query);
        if (!parsed) {
            refuse(response, 400, "malformed pull query");
        } else if (parsed->until && *parsed->until < parsed->after) {
            refuse(response, 400, "until before after");
        } else {
            // The smaller limit wins: a client asking for 500 with a page size of 100 gets at most
            // 100 changes and `has_more` if others remain.
            Json answer = rules::page(m_state.accounts[*account], parsed->after, parsed->until,
                                      std::min(parsed->limit, m_page_size));
            if (!answer_fault(fault, response, answer)) {
                response.set_content(answer.dump(), "application/json");
            }
        }
    }
    if (fault && fault->delay.count() > 0) {
        std::this_thread::sleep_for(fault->delay);
    }
}

void FakeSyncService::handle_push(const httplib::Request& request, httplib::Response& response) {
    std::optional<Fault> fault;
    {
        std::lock_guard lock(m_mutex);
        auto account = authorise(request, response);
        m_requests.push_back(
            { "POST", request.path, "", request.body, account.value_or(""), request.remote_port });
        if (!account) {
            return;
        }
        fault = take_fault(Endpoint::Push);
        // Only a status or body without `process` keeps the push from being applied. Faults that
        // edit or delay apply it as usual.
        bool refused_by_fault = fault && (fault->status != 0 || fault->body) && !fault->process;
        // With exceptions turned off, text that is not JSON parses to a discarded value, which is
        // no object and so ends as "malformed push".
        Json push = Json::parse(request.body, nullptr, false);
        std::optional<std::string> problem;
        // An exact comparison: a charset parameter after the type is refused too.
        if (request.get_header_value("Content-Type") != "application/json") {
            problem = "push must be JSON";
        } else if (!push.is_object() || push.size() != 3 || push.value("version", Json()) != 2 ||
                   !push.contains("device_id") || !push["device_id"].is_string() ||
                   !push.contains("operations") || !push["operations"].is_array()) {
            problem = "malformed push";
        } else {
            // All operations are checked before the first is applied, so a bad one at the end
            // leaves the state untouched. rules::apply relies on this check when it reads members
            // without testing them.
            for (const auto& operation : push["operations"]) {
                if ((problem = rules::check_operation(operation))) {
                    break;
                }
            }
        }
        if (problem) {
            refuse(response, 400, *problem);
        } else if (refused_by_fault) {
            Json ignored;
            answer_fault(fault, response, ignored);
        } else {
            auto& state = m_state.accounts[*account];
            Json results = Json::array();
            // Applied in order, so a later operation sees the changes of earlier ones and can name
            // them in `depends_on`. The cursor below is read afterwards and so covers the whole
            // push.
            for (const auto& operation : push["operations"]) {
                results.push_back(rules::apply(state, operation, m_now));
            }
            Json answer { { "version", 2 }, { "results", results }, { "cursor", state.sequence } };
            if (!answer_fault(fault, response, answer)) {
                response.set_content(answer.dump(), "application/json");
            }
        }
    }
    if (fault && fault->delay.count() > 0) {
        std::this_thread::sleep_for(fault->delay);
    }
}

// A new op id never meets a stored receipt, and a base equal to the current sequence means no
// field is newer than it, so these operations cannot conflict. Nothing is added to requests(). An
// operation the service would refuse throws, which makes a mistake in a test visible at once.
Json FakeSyncService::admin(const std::string& account, Json operation) {
    std::lock_guard lock(m_mutex);
    auto& state = m_state.accounts[account];
    operation["op_id"] = base::uuid_v4();
    operation["base_revision"] = state.sequence;
    if (auto problem = rules::check_operation(operation)) {
        throw std::invalid_argument(*problem);
    }
    return rules::apply(state, operation, m_now);
}

// `fields` must hold every field of the kind. If the id is already taken, the receipt says
// "exists" and nothing changes.
Json FakeSyncService::create(const std::string& account, const std::string& kind, const std::string& id,
                             Json fields) {
    return admin(
        account,
        Json { { "entity_type", kind }, { "id", id }, { "action", "create" }, { "fields", fields } });
}

Json FakeSyncService::patch(const std::string& account, const std::string& kind, const std::string& id,
                            Json fields) {
    return admin(account,
                 Json { { "entity_type", kind }, { "id", id }, { "action", "patch" }, { "fields", fields } });
}

namespace {

Json trash_state_op(const std::string& kind, const std::string& id, const char* action, bool cascade) {
    Json operation { { "entity_type", kind }, { "id", id }, { "action", action } };
    // Left out rather than sent as false, because check_operation refuses any value but true.
    if (cascade) {
        operation["cascade_subprojects"] = true;
    }
    return operation;
}

} // namespace

Json FakeSyncService::trash(const std::string& account, const std::string& kind, const std::string& id,
                            bool cascade) {
    return admin(account, trash_state_op(kind, id, "trash", cascade));
}

Json FakeSyncService::restore(const std::string& account, const std::string& kind, const std::string& id,
                              bool cascade) {
    return admin(account, trash_state_op(kind, id, "restore", cascade));
}

Json FakeSyncService::purge(const std::string& account, const std::string& kind, const std::string& id,
                            bool cascade) {
    return admin(account, trash_state_op(kind, id, "purge", cascade));
}

// Returns a copy, so later changes do not show in it. A purged item is still found, with `purged`
// set and no fields; nullopt means the id was never created.
std::optional<ServiceItem> FakeSyncService::item(const std::string& account, const std::string& kind,
                                                 const std::string& id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_state.accounts.find(account);
    if (found == m_state.accounts.end()) {
        return std::nullopt;
    }
    auto it = found->second.items.find({ kind, id });
    if (it == found->second.items.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Ordered by kind and then id, not by time of change, and purged items are included.
std::vector<ServiceItem> FakeSyncService::items(const std::string& account) const {
    std::lock_guard lock(m_mutex);
    std::vector<ServiceItem> all;
    auto found = m_state.accounts.find(account);
    if (found != m_state.accounts.end()) {
        for (const auto& [key, item] : found->second.items) {
            all.push_back(item);
        }
    }
    return all;
}

int64_t FakeSyncService::sequence(const std::string& account) const {
    std::lock_guard lock(m_mutex);
    auto found = m_state.accounts.find(account);
    return found == m_state.accounts.end() ? 0 : found->second.sequence;
}

// Zero covers an unknown account, an unknown op and an op that was accepted but changed nothing.
int FakeSyncService::applications(const std::string& account, const std::string& op_id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_state.accounts.find(account);
    if (found == m_state.accounts.end()) {
        return 0;
    }
    auto it = found->second.applications.find(op_id);
    return it == found->second.applications.end() ? 0 : it->second;
}

} // namespace quenza::test_support

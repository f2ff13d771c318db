#pragma once

// An in-process stand-in for the hosted sync service, listening on 127.0.0.1 on a free port.
// It keeps real state per account (items with per-item and per-field revisions, a change feed,
// stored receipts by op id) and is strict about what it accepts, so client faults show up as
// refused requests rather than silently passing. Tests drive "another device" through the
// admin calls and break the next answers on purpose with `inject`.
//
// Extension: more endpoints (sign-in, accounts) can be added to `server()` before `start()`;
// `with_state` gives locked access to accounts and tokens. Every method is thread-safe.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace quenza::test_support {

using Json = nlohmann::ordered_json;

struct ServiceItem {
    std::string kind;
    std::string id;
    int64_t revision { 0 };
    bool purged { false };
    Json fields = Json::object();
    // Feed sequence of each field's last change, and the op that made it.
    std::map<std::string, int64_t> field_revisions;
    std::map<std::string, std::string> field_ops;
};

struct ServiceAccount {
    int64_t sequence { 0 };
    int64_t trash_order { 0 };
    std::map<std::pair<std::string, std::string>, ServiceItem> items;
    std::map<std::string, Json> receipts;
    std::map<std::string, std::optional<std::string>> depends_on;
    // How many times each op id changed state; a replay must leave it at 1.
    std::map<std::string, int> applications;
};

struct ServiceState {
    std::map<std::string, std::string> tokens;
    std::map<std::string, ServiceAccount> accounts;
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    std::string account;
    // The client's port: requests over one kept-alive connection share it.
    int remote_port { 0 };
};

enum class Endpoint { Pull, Push, Any };

// Breaks one matching request's answer (after `skip` matching requests have passed).
struct Fault {
    Endpoint endpoint { Endpoint::Any };
    int skip { 0 };
    // Non-zero: answer with this status.
    int status { 0 };
    // Answer with exactly this body.
    std::optional<std::string> body;
    // With a status or body: still apply the request to the state (the answer is lost).
    bool process { false };
    // Changes the well-formed answer before it goes out.
    std::function<void(Json&)> edit;
    std::chrono::milliseconds delay { 0 };
};

namespace faults {
Fault status(int code, Endpoint endpoint, bool process = false);
Fault raw_body(std::string body, Endpoint endpoint, bool process = false);
Fault wrong_version(Endpoint endpoint);
Fault drop_receipt();
Fault reorder_receipts();
Fault receipt_status(std::string status);
Fault unknown_receipt();
Fault extra_snapshot_member();
Fault unordered_sequences();
Fault duplicate_sequence();
Fault empty_page_with_more();
Fault changed_watermark(int skip_pages = 1);
Fault delay(std::chrono::milliseconds delay, Endpoint endpoint);
} // namespace faults

class FakeSyncService {
public:
    enum class Start { Now, Later };

    explicit FakeSyncService(Start start = Start::Now);
    ~FakeSyncService();
    FakeSyncService(const FakeSyncService&) = delete;
    FakeSyncService& operator=(const FakeSyncService&) = delete;

    void start();
    // "http://127.0.0.1:{port}".
    std::string origin() const;
    httplib::Server& server() { return m_server; }

    // An account reachable with the bearer token.
    void add_account(const std::string& account, const std::string& token);
    void with_state(const std::function<void(ServiceState&)>& fn);

    // The largest page the service answers, whatever the client asks for.
    void set_page_size(int size);
    void set_now(int64_t unix_seconds);
    void inject(Fault fault);
    std::vector<RecordedRequest> requests() const;

    // Another device's edits: each is one operation applied as if pushed, never conflicting.
    Json create(const std::string& account, const std::string& kind, const std::string& id, Json fields);
    Json patch(const std::string& account, const std::string& kind, const std::string& id, Json fields);
    Json trash(const std::string& account, const std::string& kind, const std::string& id,
               bool cascade = false);
    Json restore(const std::string& account, const std::string& kind, const std::string& id,
                 bool cascade = false);
    Json purge(const std::string& account, const std::string& kind, const std::string& id,
               bool cascade = false);

    std::optional<ServiceItem> item(const std::string& account, const std::string& kind,
                                    const std::string& id) const;
    std::vector<ServiceItem> items(const std::string& account) const;
    int64_t sequence(const std::string& account) const;
    int applications(const std::string& account, const std::string& op_id) const;

private:
    void handle_pull(const httplib::Request& request, httplib::Response& response);
    void handle_push(const httplib::Request& request, httplib::Response& response);
    std::optional<std::string> authorise(const httplib::Request& request, httplib::Response& response);
    std::optional<Fault> take_fault(Endpoint endpoint);
    Json admin(const std::string& account, Json operation);

    httplib::Server m_server;
    int m_port { 0 };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    ServiceState m_state;
    std::deque<Fault> m_faults;
    std::vector<RecordedRequest> m_requests;
    int m_page_size { 100 };
    int64_t m_now { 1'700'000'000 };
};

} // namespace quenza::test_support

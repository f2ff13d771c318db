#pragma once

// One running instance per database: the app listens on a Unix socket in the user's runtime
// folder, named after its database; a second start on that database asks it to come to the
// front, or hands over the sign-in callback URL ("quenza://oauth/callback?...") the desktop
// started it with, and exits. The listener accepts only connections from its own user, and
// only callback URLs and the bare request to come to the front; everything else is refused.
// The listener's thread calls `on_url` and `on_raise`; the caller moves them to the main thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"

namespace quenza::bridge {

// Whether a URL is a sign-in callback the running instance passes on to the cloud worker.
bool is_sign_in_callback(std::string_view url);

// The socket of the default database is "com.ostrel.thequenza.socket": the desktop starts the
// program for a callback URL without naming a database. Any other database's socket is named
// after its key (`instance_key`), so apps on different databases run side by side.
inline constexpr std::string_view default_socket_name = "com.ostrel.thequenza.socket";
std::string instance_socket_name(const std::filesystem::path& key, const std::filesystem::path& default_key);

// $XDG_RUNTIME_DIR/{name}; without a usable runtime folder, a private folder of the user's in
// /tmp (created with mode 0700, refused when someone else owns it).
base::Result<std::filesystem::path> instance_socket_path(std::optional<std::string> runtime_dir,
                                                         std::string_view name = default_socket_name);

class InstanceListener {
public:
    using UrlHandler = std::function<void(std::string url)>;
    using RaiseHandler = std::function<void()>;

    // Listens on `path`. A socket file that nobody answers on (left by a crash) is replaced;
    // when another instance answers, fails with "The Quenza is already running."
    // A request that comes while its handler is unset is answered and held for `set_handlers`:
    // the app listens as soon as it owns its database, before it has a window.
    static base::Result<std::unique_ptr<InstanceListener>>
    listen(const std::filesystem::path& path, UrlHandler on_url = {}, RaiseHandler on_raise = {});
    // Installs the handlers (empty ones drop none) and passes them the requests held meanwhile.
    void set_handlers(UrlHandler on_url, RaiseHandler on_raise);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

private:
    InstanceListener(std::filesystem::path path, int fd, UrlHandler on_url, RaiseHandler on_raise);
    void serve();
    void handle(int connection);

    std::filesystem::path m_path;
    int m_fd { -1 };
    int m_wake[2] { -1, -1 };
    // Guards the handlers and what waits for them; they run under it, so in order.
    std::mutex m_mutex;
    UrlHandler m_on_url;
    RaiseHandler m_on_raise;
    std::vector<std::string> m_held_urls;
    bool m_held_raise { false };
    std::thread m_thread;
};

enum class Handover {
    // No instance is listening: this one should start and handle the URL itself.
    NoInstance,
    Accepted,
    Refused,
};

// Hands `url` to the running instance, waiting at most a few seconds for its answer.
Handover hand_over_url(const std::filesystem::path& path, std::string_view url);

// Asks the running instance to bring its window to the front, waiting as above.
Handover ask_to_come_forward(const std::filesystem::path& path);

} // namespace quenza::bridge

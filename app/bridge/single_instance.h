#pragma once

// One running instance per user: the first instance listens on a Unix socket in the user's
// runtime folder; a second instance started by the desktop with a sign-in callback URL
// ("quenza://oauth/callback?...") hands the URL over and exits. The listener accepts only
// connections from its own user and only callback URLs; everything else is refused.
// The listener's thread calls `on_url`; the caller moves it to the main thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"

namespace quenza::bridge {

// Whether a URL is a sign-in callback the running instance passes on to the cloud worker.
bool is_sign_in_callback(std::string_view url);

// $XDG_RUNTIME_DIR/com.ostrel.thequenza.socket; without a usable runtime folder, a private
// folder of the user's in /tmp (created with mode 0700, refused when someone else owns it).
base::Result<std::filesystem::path> instance_socket_path(std::optional<std::string> runtime_dir);

class InstanceListener {
public:
    using UrlHandler = std::function<void(std::string url)>;

    // Listens on `path`. A socket file that nobody answers on (left by a crash) is replaced;
    // when another instance answers, fails with "The Quenza is already running."
    static base::Result<std::unique_ptr<InstanceListener>> listen(const std::filesystem::path& path,
                                                                  UrlHandler on_url);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

private:
    InstanceListener(std::filesystem::path path, int fd, UrlHandler on_url);
    void serve();
    void handle(int connection);

    std::filesystem::path m_path;
    int m_fd { -1 };
    int m_wake[2] { -1, -1 };
    UrlHandler m_on_url;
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

} // namespace quenza::bridge

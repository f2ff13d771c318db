/*
 * Starts the opener as a child process and waits for it on a detached thread, so the caller does
 * not wait for its exit. Both outcomes travel through `post`, and `done` is called from there.
 */
#include "app/bridge/browser_launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace quenza::bridge {

void open_in_browser(const std::string& url, const std::function<void(std::function<void()>)>& post,
                     std::function<void(bool launched)> done) {
    // Local copies, because argv needs writable char pointers; both must stay alive until
    // posix_spawnp returns.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = { program.data(), argument.data(), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        post([done = std::move(done)] { done(false); });
        return;
    }
    // The opener hands the URL to the browser and exits; its status says whether that worked.
    std::thread([pid, post, done = std::move(done)]() mutable {
        int status = 0;
        // Also reaps the child, which would otherwise stay a zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        bool launched = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        post([done = std::move(done), launched] { done(launched); });
    }).detach();
}

} // namespace quenza::bridge

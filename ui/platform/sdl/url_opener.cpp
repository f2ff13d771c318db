/*
 * Checks that a text has the form of a URL, then starts a program with it as the single argument.
 * The child is waited for on a detached thread, so the caller gets its result as soon as the
 * program has started.
 */
#include "ui/platform/sdl/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace ui {

bool is_openable_url(std::string_view url) {
    size_t colon = url.find(':');
    // The first character must be a letter, so "-x:y" is refused although "-" is allowed later in
    // a scheme.
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return false;
    }
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    for (char c : url) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

base::Result<void> spawn_url_opener(std::string_view url, const char* program) {
    if (!is_openable_url(url)) {
        return base::fail("not a URL: {}", url);
    }
    std::string program_arg(program);
    std::string url_arg(url);
    // argv wants writable strings, hence the local copies.
    char* argv[] = { program_arg.data(), url_arg.data(), nullptr };
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error code itself.
    if (error != 0) {
        return base::fail("could not start {}: {}", program, std::strerror(error));
    }
    // The opener usually hands off to a browser and exits quickly; reap it off the main thread.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait; trying again avoids leaving a zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

} // namespace ui

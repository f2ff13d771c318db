#pragma once

// Opens a URL in the user's default browser through `xdg-open`, started with an argument
// vector (never a shell) and found on PATH. The result comes back on the main thread: false
// when the opener could not be started or reported a failure.

#include <functional>
#include <string>

namespace quenza::bridge {

// `post` moves a call to the main thread (the app's thread-safe post).
void open_in_browser(const std::string& url, const std::function<void(std::function<void()>)>& post,
                     std::function<void(bool launched)> done);

} // namespace quenza::bridge

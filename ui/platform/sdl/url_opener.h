#pragma once

// Opens URLs with the desktop's handler: `xdg-open URL` spawned with an argument vector, so
// nothing in the URL reaches a shell. Only text that starts with a URL scheme is handed over,
// so a caller's text can never pass for an option of the opener.

#include <string_view>

#include "base/error.h"

namespace ui {

// True for "scheme:rest" with an RFC 3986 scheme and no control characters.
bool is_openable_url(std::string_view url);

// Starts `program url` (found on PATH) and reaps it on a detached thread.
base::Result<void> spawn_url_opener(std::string_view url, const char* program = "xdg-open");

} // namespace ui

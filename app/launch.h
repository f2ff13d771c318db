#pragma once

// The program's start-up around the run loop: a URL handed to a running instance, the stores
// and the cloud handle, then inside the run loop the widget kit, the globals, the key bindings,
// menus and application handlers, the main window with the main view, the sign-in bridge and
// the one-second tick. Returns when the app quits.

#include <string>
#include <vector>

#include "app/startup.h"

namespace quenza::app {

// `arguments`: the program's arguments after its name (a sign-in callback URL, when the desktop
// starts the program for one).
base::Result<void> run_application(const Environment& environment, const std::vector<std::string>& arguments);

} // namespace quenza::app

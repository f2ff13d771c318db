#pragma once

// The program's start-up around the run loop: the database claimed (or the start handed over
// to the app running on it: its window comes to the front, with the URL given), the stores
// and the cloud handle, then inside the run loop the widget kit, the globals, the key bindings,
// menus and application handlers, the main window with the main view, the sign-in bridge and
// the one-second tick. Returns when the app quits.

#include <string>
#include <vector>

#include "app/startup.h"

namespace quenza::app {

// `arguments`: the program's arguments after its name (a sign-in callback URL, when the desktop
// starts the program for one). Returns success at once after a hand-over.
base::Result<void> run_application(const Environment& environment, const std::vector<std::string>& arguments);

} // namespace quenza::app

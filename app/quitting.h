#pragma once

// The way out: Ctrl+Q, closing the main window (its close button, Ctrl+W, the window manager's
// close; Settings goes with it) and a signal all end the app here, once the main view has
// stored what it holds (typing, a draft). While another process holds the database the window
// says it is saving and tries again every moment, without blocking the loop, for up to
// `save_wait`; what is still unstored then is kept in a file beside the database
// (kept_typing.h), which the next start stores and reports (`store_kept_typing`). A process
// never stays on the database without its main window. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/main_view/quenza.h"
#include "ui/app.h"

namespace quenza::app {

class Quitting : public std::enable_shared_from_this<Quitting> {
public:
    // Well short of the time a system shutdown leaves between SIGTERM and SIGKILL.
    static constexpr std::chrono::seconds save_wait { 10 };
    static constexpr std::chrono::milliseconds retry_interval { 200 };

    // `quit` ends the app (cancelling a sign-in, then App::quit). Installs the Quit action and
    // the window-closed observer.
    static std::shared_ptr<Quitting> install(ui::App& app, std::function<void(ui::App&)> quit);

    // The main window, titled `title`, and its view: closing it quits. Until it is set, a
    // request quits at once.
    void set_main(ui::App& app, ui::WindowHandle window, ui::WeakEntity<Quenza> view, std::string title);
    // Stores what the view holds and quits; a request while one is under way changes nothing.
    void request(ui::App& app);
    bool is_saving() const { return m_deadline.has_value(); }
    // After the run loop, whatever ended it: one more try, then the file; then the preferences a
    // lock kept back.
    void finish(ui::App& app);

    explicit Quitting(std::function<void(ui::App&)> quit) : m_quit(std::move(quit)) {}

private:
    void attempt(ui::App& app);
    // What is still unstored goes to the file; false when that failed (the window says so).
    bool keep_rest(ui::App& app);
    void show_saving(ui::App& app, bool saving);
    void store_view(ui::App& app);

    std::function<void(ui::App&)> m_quit;
    ui::WindowHandle m_window;
    ui::WeakEntity<Quenza> m_view;
    std::string m_title;
    std::optional<ui::Instant> m_deadline;
};

// At start, once the whole store is in: stores what the last run kept in the file and tells the
// person in a dialog. A failure leaves the file (what is not stored yet) for the next start, and
// the dialog says so.
void store_kept_typing(ui::App& app, ui::WindowHandle window, const ui::WeakEntity<Quenza>& view);

} // namespace quenza::app

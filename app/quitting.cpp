/*
 * Runs the quit as a small state machine driven by `m_deadline`: unset means idle, set means a
 * quit is under way. A request sets it and makes the first attempt; each failed attempt shows the
 * saving state and schedules another until the deadline has passed, when the unsaved typing goes
 * to a file. If even that fails, the deadline is cleared and the window is usable again. After the
 * run loop, `finish` makes one more pass without retries, and at the next start
 * `store_kept_typing` brings the file's content back.
 */
#include "app/quitting.h"

#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "app/actions.h"
#include "app/main_view/kept_typing.h"
#include "app/preferences.h"
#include "kit/button.h"
#include "kit/dialog.h"

namespace quenza::app {

namespace {

// What the view could not store, kept for the next start; the view lets go of what is kept.
base::Result<void> keep_unwritten(Quenza& view, Cx& cx) {
    // Nothing unwritten counts as success, so callers may quit on it just as they do when the file
    // was written.
    KeptTyping rest = view.unwritten_typing(cx);
    if (rest.empty()) {
        return {};
    }
    const auto& database = view.store.path();
    if (!database) {
        return base::fail("the database is not a file");
    }
    // The file must be written before the view forgets. A failure returns here, and the view still
    // holds the typing for another try.
    TRY(keep_typing(kept_typing_path(*database), rest));
    view.forget_unwritten(cx);
    return {};
}

void open_kept_typing_dialog(ui::Window& window, ui::App& app, std::string title,
                             std::vector<std::string> lines) {
    // Each text is labelled, so that a screen reader reads the dialog out.
    auto text = [](const std::string& line) {
        return ui::div().role(ui::Role::StaticText).aria_label(line).child(line);
    };
    // The builder captures the title and lines by value, so it doesn't depend on this function's
    // arguments after the call returns.
    kit::open_dialog(window, app, [title, lines, text](kit::Dialog d, ui::Window&, ui::App&) {
        d = std::move(d).w(ui::px(420)).child(text(title).font_weight(600).text_size(ui::px(15)));
        for (const std::string& line : lines) {
            d = std::move(d).child(text(line).text_size(ui::px(13)));
        }
        return std::move(d).footer(ui::div().flex().flex_row().justify_end().child(
            kit::Button("kept-typing-ok")
                .label("OK")
                .primary()
                .on_click(
                    [](const ui::ClickEvent&, ui::Window& w, ui::App& app) { kit::close_dialog(w, app); })));
    });
}

} // namespace

std::shared_ptr<Quitting> Quitting::install(ui::App& app, std::function<void(ui::App&)> quit) {
    auto quitting = std::make_shared<Quitting>(std::move(quit));
    // The action handler and the observer below share ownership, so the object lives as long as
    // either is registered.
    app.on_action<actions::Quit>([quitting](const actions::Quit&, ui::App& app) { quitting->request(app); });
    app.on_window_closed([quitting](ui::WindowHandle closed, ui::App& app) {
           // The main window is kept open by its close guard; gone another way, it still ends
           // the app, which must not stay on the database with no window to reach it.
           if (closed == quitting->m_window || app.windows().empty()) {
               quitting->request(app);
           }
       })
        .detach();
    return quitting;
}

void Quitting::set_main(ui::App& app, ui::WindowHandle window, ui::WeakEntity<Quenza> view,
                        std::string title) {
    m_window = window;
    m_view = std::move(view);
    m_title = std::move(title);
    // The window's guard gets a weak pointer, so it doesn't keep this object alive.
    // `weak_from_this` needs the object to be owned by a shared_ptr, as `install` arranges.
    std::weak_ptr<Quitting> weak = weak_from_this();
    (void)window.update(app, [&](ui::Window& w, ui::App&) {
        w.set_close_guard([weak](ui::Window&, ui::App& app) {
            if (auto quitting = weak.lock()) {
                quitting->request(app);
            }
            // Closed with the app, once what it holds is stored.
            return false;
        });
    });
}

void Quitting::request(ui::App& app) {
    // Closing a window and pressing Ctrl+Q can both arrive during one quit. Ignoring the second
    // keeps the first deadline and avoids a second chain of retries.
    if (m_deadline || app.is_quitting()) {
        return;
    }
    m_deadline = app.now() + save_wait;
    attempt(app);
}

void Quitting::attempt(ui::App& app) {
    // The outer optional is empty when the view is gone; the inner value tells whether everything
    // was stored.
    auto stored = m_view.update(app, [](Quenza& view, Cx& cx) { return view.store_before_quit(cx); });
    // No view: nothing to store.
    if (!stored || *stored) {
        m_quit(app);
        return;
    }
    // The deadline is checked after the attempt, so storing is tried once more when time is up,
    // before the file is used. With 200 ms between tries and a 10 s wait that makes about 50
    // attempts.
    if (app.now() >= *m_deadline) {
        if (keep_rest(app)) {
            m_quit(app);
        }
        return;
    }
    show_saving(app, true);
    // The timer calls `attempt` directly, since `request` would return at once while the deadline
    // is set. It holds a weak pointer, so a pending timer doesn't extend this object's life.
    app.spawn_after(retry_interval,
                    [weak = weak_from_this()](ui::App& app) {
                        if (auto quitting = weak.lock();
                            quitting && quitting->m_deadline && !app.is_quitting()) {
                            quitting->attempt(app);
                        }
                    })
        .detach();
}

bool Quitting::keep_rest(ui::App& app) {
    // With no view there is nothing to lose, and the quit goes ahead.
    auto kept = m_view.update(app, keep_unwritten);
    if (!kept || *kept) {
        return true;
    }
    // Quitting now would lose the text: the window stays, says why, and a later quit tries again.
    m_deadline.reset();
    show_saving(app, false);
    (void)m_view.update(app, [&](Quenza& view, Cx& cx) {
        view.error =
            fmt::format("Couldn\u2019t save, nor keep what you typed for later: {}", kept->error().message());
        cx.notify();
    });
    return false;
}

void Quitting::show_saving(ui::App& app, bool saving) {
    (void)m_view.update(app, [&](Quenza& view, Cx& cx) {
        // Every retry calls this with the same value, so the view is only notified when it
        // changes.
        if (view.saving != saving) {
            view.saving = saving;
            cx.notify();
        }
    });
    (void)m_window.update(app, [&](ui::Window& window, ui::App&) {
        // The app is on its way out: keys and clicks wait, and go nowhere unless it stays.
        if (saving && !window.is_input_held()) {
            window.hold_input();
            window.set_title(fmt::format("{} \u2014 Saving\u2026", m_title));
        } else if (!saving && window.is_input_held()) {
            window.set_title(m_title);
            window.release_input();
        }
    });
}

void Quitting::finish(ui::App& app) {
    // The loop that ran the retries has ended, so this is a single try followed directly by the
    // file.
    store_view(app);
    // The view and window preferences a lock kept from being written.
    if (auto* preferences = app.try_global<Preferences>()) {
        preferences->write_before_quit();
    }
}

void Quitting::store_view(ui::App& app) {
    auto stored = m_view.update(app, [](Quenza& view, Cx& cx) { return view.store_before_quit(cx); });
    if (!stored || *stored) {
        return;
    }
    auto kept = m_view.update(app, keep_unwritten);
    // At this point a failure can only be reported on standard error; nothing is left to hold the
    // quit back.
    if (kept && !*kept) {
        std::fprintf(stderr, "Could not keep what was typed: %s\n", kept->error().chain().c_str());
    }
}

void store_kept_typing(ui::App& app, ui::WindowHandle window, const ui::WeakEntity<Quenza>& view) {
    (void)window.update(app, [&](ui::Window& w, ui::App& app) {
        std::optional<std::filesystem::path> file;
        // The result has three layers: the outer optional is empty when the view is gone, the
        // Result holds a failure to store, and the inner optional is empty when there was nothing
        // to restore.
        auto restored = view.update(app, [&](Quenza& quenza, Cx& cx) {
            if (!quenza.store.path()) {
                return base::Result<std::optional<RestoredTyping>>(std::nullopt);
            }
            // Set before the restore, so the error text below can name the file: an error can only
            // come from this path.
            file = kept_typing_path(*quenza.store.path());
            auto result = restore_kept_typing(quenza.store, *file);
            // The notes pane shows what the file held.
            if (quenza.notes_shown) {
                quenza.load_project_notes(cx);
            }
            // The reload and the redraw happen on failure too, before the result is looked at.
            cx.notify();
            return result;
        });
        // The inner optional is only read once the Result is known to hold a value; a failure
        // falls through to the error dialog.
        if (!restored || (*restored && !**restored)) {
            return;
        }
        if (!*restored) {
            open_kept_typing_dialog(
                w, app, "Couldn\u2019t save what you typed before The Quenza last quit",
                { fmt::format("It is kept in {}, and is saved at the next start.", file->string()),
                  restored->error().message() });
            return;
        }
        const RestoredTyping& typing = ***restored;
        std::vector<std::string> lines {
            "When The Quenza last quit, another program was holding its database, so some of what you "
            "typed couldn\u2019t be saved then. It is saved now:"
        };
        for (const std::string& line : typing.stored) {
            lines.push_back("\u2022 " + line);
        }
        if (!typing.left_out.empty()) {
            lines.push_back("Left out, as it is gone now:");
            for (const std::string& line : typing.left_out) {
                lines.push_back("\u2022 " + line);
            }
        }
        open_kept_typing_dialog(w, app, "Saved what you typed before quitting", std::move(lines));
    });
}

} // namespace quenza::app

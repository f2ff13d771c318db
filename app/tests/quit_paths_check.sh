#!/usr/bin/env bash
# Ways out of the real program under Xvfb and openbox that must store a new task typed and not
# finished, and end the program with status 0: a hang-up (SIGHUP), and the terminal it was
# started from closing (the program started by `script` on a pseudo-terminal whose other end is
# then closed); closing the main window while Settings is open, by Ctrl+W and by the window
# manager's close (Alt+F4), which ends the program, Settings with it.
#
# The steps' output goes to a file under quit_paths_check_logs/ in the working folder
# (QUENZA_CHECK_LOGS names another); a failing run prints it and keeps it with the databases.
set -u
quenza="$1"
. "$(dirname "$0")/window_test_helpers.sh"

if [ "${CHECK_DRIVE:-}" = quit_paths ]; then
    pid=
    terminal=
    draft() {
        press ctrl+n
        type_keys "$1"
    }
    stored_draft() {
        db_holds "SELECT count(*) FROM tasks WHERE title = '$1'" 1 ||
            fail "$2 did not store the new task; tasks: $(sqlite3 "$QUENZA_DATABASE" 'SELECT title FROM tasks')"
        say "$2 stored the new task"
    }

    start_openbox || exit 1

    open_program
    draft "Eggs by hang-up"
    kill -HUP $pid
    expect_exit SIGHUP $patience
    stored_draft "Eggs by hang-up" SIGHUP

    # A terminal of its own: `script` runs the program as the session leader of a new
    # pseudo-terminal, which hangs up when `script` is killed.
    if command -v script >/dev/null; then
        SHELL=/bin/sh script -qfec "exec $(printf %q "$quenza")" /dev/null </dev/null >"$CHECK_WORK/terminal.log" 2>&1 &
        terminal=$!
        window=$(wait_for_main_windows 1 $patience) || fail "no main window appeared on the terminal"
        pid=$(xdotool getwindowpid "$window" 2>/dev/null)
        [ -n "$pid" ] || fail "the window names no process"
        wait_idle $pid $patience || fail "the program did not settle after starting"
        give_focus "$window" $patience || fail "the window did not get the keyboard focus"
        draft "Eggs by terminal"
        kill -KILL $terminal
        wait $terminal 2>/dev/null
        terminal=
        # Not this shell's child: its status is not ours to read.
        gone() { ! kill -0 $pid 2>/dev/null; }
        wait_for $patience gone || fail "closing the terminal did not end the program"
        stored_draft "Eggs by terminal" "closing the terminal"
    else
        say "script is not installed: the terminal's close was not checked"
    fi

    for close in ctrl+w alt+F4; do
        open_program
        draft "Milk by $close"
        press ctrl+comma
        settings=$(find_window $patience --onlyvisible --name "^Settings$") || fail "Settings did not open"
        wait_idle $pid $patience || fail "the program did not settle after opening Settings"
        give_focus "$window" $patience || fail "the main window did not come back to the front"
        wait_idle $pid $patience || fail "the program did not settle after the main window came to the front"
        # The window is gone before the key's release reaches it; that error is expected.
        xdotool key --window "$window" $close 2>/dev/null
        expect_exit "$close on the main window with Settings open" $patience
        stored_draft "Milk by $close" "$close on the main window"
    done
    kill $openbox_pid 2>/dev/null
    exit 0
fi

drive_under_xvfb quit_paths_check CHECK_DRIVE=quit_paths "${QUENZA_CHECK_LOGS:-$PWD/quit_paths_check_logs}" "$quenza"

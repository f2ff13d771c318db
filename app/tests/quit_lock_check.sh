#!/usr/bin/env bash
# Quitting the real program under Xvfb and openbox while an sqlite3 shell holds its database in
# BEGIN EXCLUSIVE. Ctrl+Q with a retitled card: the window stays, titled as saving, and once the
# shell lets go a few seconds later the title is stored and the program ends. The window
# manager's close with a card and a new task, the shell holding on past the program's wait: the
# program ends all the same, what it typed is in "<database>.recovery.json" (mode 600), and the
# next start stores it and removes the file. SIGTERM under a lock let go soon: stored too.
#
# The steps' output goes to a file under quit_lock_check_logs/ in the working folder
# (QUENZA_CHECK_LOGS names another); a failing run prints it and keeps it with the databases.
set -u
quenza="$1"
. "$(dirname "$0")/window_test_helpers.sh"

if [ "${CHECK_DRIVE:-}" = quit_lock ]; then
    pid=
    holder=
    recovery="$QUENZA_DATABASE.recovery.json"
    tasks() {
        sqlite3 "$QUENZA_DATABASE" "SELECT title, notes FROM tasks ORDER BY id" 2>&1
    }

    # The window's title says it is saving.
    says_saving() {
        xdotool search --onlyvisible --name "^The Quenza .* Saving" >/dev/null 2>&1
    }
    # The first task's card, retitled under the lock.
    retitle_first() {
        press alt+Up Return
        press ctrl+a
        type_keys "$1"
    }

    start_openbox || exit 1
    open_program
    press ctrl+n
    type_keys "Water the plants"
    press Return
    wait_for $patience db_holds "SELECT title FROM tasks" "Water the plants" || fail "the first task was not stored"

    # Ctrl+Q waits for the lock, saying so, and stores the title once it goes.
    lock
    retitle_first "Feed the cat at noon"
    # The window is gone before the key's release reaches it; that error is expected.
    xdotool key --window "$window" ctrl+q 2>/dev/null
    wait_for $patience says_saving || fail "after Ctrl+Q under the lock the window did not say it is saving"
    scripts_dir="$(dirname "$0")/../../scripts"
    "$scripts_dir/x11_screenshot" "$CHECK_WORK/saving.png" >/dev/null 2>&1
    say "the window says it is saving"
    # The lock goes a few seconds later.
    sleep 3
    kill -0 $pid 2>/dev/null || fail "the program ended while the lock was held"
    db_holds "SELECT title FROM tasks" "Water the plants" || fail "a write went through the lock: $(tasks)"
    unlock
    expect_exit ctrl+q $patience
    db_holds "SELECT title FROM tasks" "Feed the cat at noon" ||
        fail "the title typed before Ctrl+Q was not stored; tasks: $(tasks)"
    [ ! -e "$recovery" ] || fail "a recovery file was left though everything was stored"
    say "the title typed before Ctrl+Q is stored"

    # The lock outlasts the wait: the window manager's close ends the program all the same, and
    # what it could not store is kept for the next start.
    open_program
    lock
    retitle_first "Feed the dog"
    press ctrl+n
    type_keys "Buy milk"
    press Tab
    type_keys "two litres"
    xdotool key --window "$window" alt+F4 2>/dev/null
    wait_for $patience says_saving || fail "after the close under the lock the window did not say it is saving"
    expect_exit "the close under a lock held on" $patience
    [ -f "$recovery" ] || fail "nothing was kept in $recovery"
    mode=$(stat -c %a "$recovery")
    [ "$mode" = 600 ] || fail "$recovery has mode $mode"
    grep -q "Buy milk" "$recovery" && grep -q "Feed the dog" "$recovery" ||
        fail "$recovery lacks the typing: $(cat "$recovery")"
    unlock
    db_holds "SELECT count(*) FROM tasks WHERE title = 'Buy milk'" 0 || fail "a write went through the lock: $(tasks)"
    say "the typing is kept in $recovery"

    # The next start stores it, says so, and removes the file.
    open_program
    stored_kept() {
        db_holds "SELECT notes FROM tasks WHERE title = 'Buy milk'" "two litres" &&
            db_holds "SELECT count(*) FROM tasks WHERE title = 'Feed the dog'" 1
    }
    wait_for $patience stored_kept || fail "the next start did not store what was kept; tasks: $(tasks)"
    wait_for $patience eval '[ ! -e "$recovery" ]' || fail "the next start left $recovery"
    wait_idle $pid $patience || fail "the program did not settle after storing what was kept"
    "$scripts_dir/x11_screenshot" "$CHECK_WORK/stored.png" >/dev/null 2>&1
    say "the next start stored what was kept"
    # The dialog that says so goes with Escape.
    press Escape

    # SIGTERM waits for a lock as Ctrl+Q does.
    lock
    retitle_first "Water the roses"
    kill -TERM $pid
    wait_for $patience says_saving || fail "after SIGTERM under the lock the window did not say it is saving"
    unlock
    expect_exit SIGTERM $patience
    db_holds "SELECT count(*) FROM tasks WHERE title = 'Water the roses'" 1 ||
        fail "the title typed before SIGTERM was not stored; tasks: $(tasks)"
    kill $openbox_pid 2>/dev/null
    exit 0
fi

drive_under_xvfb quit_lock_check CHECK_DRIVE=quit_lock "${QUENZA_CHECK_LOGS:-$PWD/quit_lock_check_logs}" "$quenza"

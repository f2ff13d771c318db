#!/usr/bin/env bash
# The real program under Xvfb and openbox, typing while an sqlite3 shell holds its database in
# BEGIN EXCLUSIVE: the window goes on taking keys, and what was typed into a task's title is
# stored once the lock is gone, by the Return that closes the card or, when the card closed under
# the lock, by the tick. A new task typed and not finished is stored when the program quits, by
# Ctrl+Q, by the window manager's close and by SIGTERM.
#
# A loaded machine can take seconds for any step, so each step waits for the program to wait for
# input, or polls the database, instead of sleeping; whether a key waited for the lock shows as
# the program sleeping, not as time. The program's output and the databases stay under
# edit_lock_logs/ in the working folder when a step fails.
set -u
quenza="$1"

. "$(dirname "$0")/window_test_helpers.sh"

# The steps inside the virtual X server.
if [ "${CHECK_DRIVE:-}" = edit_lock ]; then
    pid=
    holder=
    start_openbox || exit 1
    query() {
        sqlite3 "$QUENZA_DATABASE" "$1" 2>&1
    }

    # Types under the lock: no key waits for it, not even the first to meet it, so the program is
    # never seen sleeping while it takes them.
    retitle_under_lock() {
        press ctrl+a
        local part
        for part in "${1:0:1}" "${1:1}"; do
            xdotool type --window "$window" --delay 20 "$part"
            wait_idle_never_sleeping $pid $patience
            case $? in
            1) fail "the program did not settle after typing under the lock" ;;
            2) fail "a key waited for the lock" ;;
            esac
        done
    }

    open_program
    press ctrl+n
    type_keys "Water the plants"
    press Return
    wait_for $patience db_holds "SELECT title FROM tasks" "Water the plants" ||
        fail "the first task was not stored; tasks: $(query 'SELECT title FROM tasks')"

    # Return closes the card after the lock is gone: the title is stored.
    press Return
    lock
    retitle_under_lock "Feed the cat at noon"
    db_holds "SELECT title FROM tasks" "Water the plants" || fail "a write went through the lock"
    unlock
    press Return
    wait_for $patience db_holds "SELECT title FROM tasks" "Feed the cat at noon" ||
        fail "the title typed under the lock was not stored; tasks: $(query 'SELECT title FROM tasks')"
    say "the title typed under the lock is stored after Return"

    # The card closed under the lock: the tick stores the title once the lock is gone.
    press Return
    lock
    retitle_under_lock "Water the roses today"
    press Return
    db_holds "SELECT title FROM tasks" "Feed the cat at noon" || fail "a write went through the lock"
    unlock
    wait_for $patience db_holds "SELECT title FROM tasks" "Water the roses today" ||
        fail "the tick did not store the title; tasks: $(query 'SELECT title FROM tasks')"
    say "the title of the card closed under the lock is stored by the tick"

    # A new task typed and not finished is stored by Ctrl+Q.
    press ctrl+n
    type_keys "Buy milk"
    press Tab
    type_keys "two litres"
    # The window is gone before the key's release reaches it; that error is expected.
    xdotool key --window "$window" ctrl+q 2>/dev/null
    expect_exit Ctrl+Q $patience
    db_holds "SELECT notes FROM tasks WHERE title = 'Buy milk'" "two litres" ||
        fail "Ctrl+Q did not store the new task; tasks: $(query 'SELECT title, notes FROM tasks')"

    # The window manager's close (Alt+F4 under openbox), and a signal, do too.
    for ending in close sigterm; do
        open_program
        press ctrl+n
        type_keys "Eggs by $ending"
        if [ $ending = close ]; then
            xdotool key --window "$window" alt+F4 2>/dev/null
        else
            kill -TERM $pid
        fi
        expect_exit $ending $patience
        db_holds "SELECT count(*) FROM tasks WHERE title = 'Eggs by $ending'" 1 ||
            fail "$ending did not store the new task; tasks: $(query 'SELECT title FROM tasks')"
    done
    kill $openbox_pid 2>/dev/null
    exit 0
fi

drive_under_xvfb edit_lock_check CHECK_DRIVE=edit_lock "${QUENZA_SMOKE_LOGS:-$PWD/edit_lock_logs}" "$quenza"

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
if [ "${LOCK_CHECK_DRIVE:-}" = 1 ]; then
    db=$QUENZA_DATABASE
    pid=
    holder=
    openbox=
    fail() {
        say "FAILED: $1"
        kill $pid $holder $openbox 2>/dev/null
        exit 1
    }
    openbox &
    openbox=$!
    wm_running() {
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
    }
    wait_for $patience wm_running || fail "openbox did not start"

    start_quenza() {
        "$quenza" &
        pid=$!
        window=$(find_window $patience --onlyvisible --name "^The Quenza$") || fail "no main window appeared"
        wait_idle $pid $patience || fail "the program did not settle after starting"
        give_focus "$window" $patience || fail "the window did not get the keyboard focus"
        say "started the program: process $pid, window $window"
    }
    key() {
        xdotool key --window "$window" "$@"
        wait_idle $pid $patience || fail "the program did not settle after $*"
    }
    type_text() {
        xdotool type --window "$window" --delay 20 "$1"
    }
    # Waits for the program to end after `what`, with status 0.
    expect_quit() {
        local what=$1
        wait_for $patience eval '! kill -0 $pid 2>/dev/null' || fail "$what did not quit"
        wait $pid
        local status=$?
        [ $status -eq 0 ] || fail "$what ended the program with status $status"
        say "it quit after $what"
    }
    query() {
        sqlite3 "$db" "$1" 2>&1
    }
    holds() {
        [ "$(query "$1")" = "$2" ]
    }

    # Types under the lock: no key waits for it, not even the first to meet it, so the program is
    # never seen sleeping while it takes them.
    retitle_under_lock() {
        key ctrl+a
        local part
        for part in "${1:0:1}" "${1:1}"; do
            type_text "$part"
            wait_idle_never_sleeping $pid $patience
            case $? in
            1) fail "the program did not settle after typing under the lock" ;;
            2) fail "a key waited for the lock" ;;
            esac
        done
    }

    start_quenza
    key ctrl+n
    type_text "Water the plants"
    key Return
    wait_for $patience holds "SELECT title FROM tasks" "Water the plants" ||
        fail "the first task was not stored; tasks: $(query 'SELECT title FROM tasks')"

    # Return closes the card after the lock is gone: the title is stored.
    key Return
    lock
    retitle_under_lock "Feed the cat at noon"
    holds "SELECT title FROM tasks" "Water the plants" || fail "a write went through the lock"
    unlock
    key Return
    wait_for $patience holds "SELECT title FROM tasks" "Feed the cat at noon" ||
        fail "the title typed under the lock was not stored; tasks: $(query 'SELECT title FROM tasks')"
    say "the title typed under the lock is stored after Return"

    # The card closed under the lock: the tick stores the title once the lock is gone.
    key Return
    lock
    retitle_under_lock "Water the roses today"
    key Return
    holds "SELECT title FROM tasks" "Feed the cat at noon" || fail "a write went through the lock"
    unlock
    wait_for $patience holds "SELECT title FROM tasks" "Water the roses today" ||
        fail "the tick did not store the title; tasks: $(query 'SELECT title FROM tasks')"
    say "the title of the card closed under the lock is stored by the tick"

    # A new task typed and not finished is stored by Ctrl+Q.
    key ctrl+n
    type_text "Buy milk"
    key Tab
    type_text "two litres"
    wait_idle $pid $patience || fail "the program did not settle after typing the new task"
    # The window is gone before the key's release reaches it; that error is expected.
    xdotool key --window "$window" ctrl+q 2>/dev/null
    expect_quit ctrl+q
    holds "SELECT notes FROM tasks WHERE title = 'Buy milk'" "two litres" ||
        fail "Ctrl+Q did not store the new task; tasks: $(query 'SELECT title, notes FROM tasks')"

    # The window manager's close (Alt+F4 under openbox), and a signal, do too.
    for ending in close sigterm; do
        start_quenza
        key ctrl+n
        type_text "Eggs by $ending"
        wait_idle $pid $patience || fail "the program did not settle after typing the new task"
        if [ $ending = close ]; then
            xdotool key --window "$window" alt+F4 2>/dev/null
        else
            kill -TERM $pid
        fi
        expect_quit $ending
        holds "SELECT count(*) FROM tasks WHERE title = 'Eggs by $ending'" 1 ||
            fail "$ending did not store the new task; tasks: $(query 'SELECT title FROM tasks')"
    done
    kill $openbox 2>/dev/null
    exit 0
fi

drive_under_xvfb edit_lock_check LOCK_CHECK_DRIVE=1 "${QUENZA_SMOKE_LOGS:-$PWD/edit_lock_logs}" "$quenza"

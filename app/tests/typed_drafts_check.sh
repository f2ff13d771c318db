#!/usr/bin/env bash
# Adding several tasks, and several projects, in a row in the real program under Xvfb and
# openbox: Ctrl+N pressed again over a typed draft stores that draft before it opens the next
# one, and the sidebar's "+" pressed again over a typed project name stores that project first.
# What was typed is read back from the database with sqlite3.
#
# Each step waits for the program to wait for input, or polls the database, instead of
# sleeping. The program's output and the database stay under typed_drafts_logs/ in the working
# folder when a step fails.
set -u
quenza="$1"

. "$(dirname "$0")/window_test_helpers.sh"

# The steps inside the virtual X server.
if [ "${CHECK_DRIVE:-}" = typed_drafts ]; then
    start_openbox || exit 1
    open_program

    # The sidebar's "+": centred under the sidebar (216 px wide at first), 10 px above the bottom.
    add_project() {
        local height
        height=$(xwininfo -id "$window" | awk '/Height:/ { print $NF }')
        wait_still $pid $patience || fail "the window did not come to rest before a click on \"+\""
        xdotool mousemove --window "$window" 108 $((height - 23)) click 1
        wait_idle $pid $patience || fail "the program did not settle after a click on \"+\""
    }
    query() {
        sqlite3 "$QUENZA_DATABASE" "$1" 2>&1
    }
    tasks="SELECT group_concat(title, '|') FROM (SELECT title FROM tasks ORDER BY all_rank)"
    projects="SELECT group_concat(title, '|') FROM (SELECT title FROM projects ORDER BY position)"

    # Keys typed as the window gets the focus, while the program is busy: it reads them with
    # the focus, at once. Stopped, it can't read anything until all of them wait for it.
    xmessage -name quenza-check-elsewhere "Elsewhere" &
    also_kill=$!
    other=$(find_window $patience --onlyvisible --classname quenza-check-elsewhere) ||
        fail "no other window to take the focus appeared"
    give_focus "$other" $patience || fail "the other window did not take the focus"
    wait_idle $pid $patience || fail "the program did not settle after losing the focus"
    kill -STOP $pid
    xdotool windowactivate "$window"
    has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
    wait_for $patience has_focus || { kill -CONT $pid; fail "the window did not get the focus back"; }
    xdotool key --window "$window" ctrl+n
    xdotool type --window "$window" --delay 20 "Typed with the focus"
    xdotool key --window "$window" Return
    kill -CONT $pid
    kill $also_kill
    also_kill=
    wait_for $patience db_holds "$tasks" "Typed with the focus" ||
        fail "keys typed with the focus were lost; tasks: $(query "$tasks")"
    say "keys typed as the window got the focus are stored"
    wait_idle $pid $patience || fail "the program did not settle after the keys typed with the focus"

    press ctrl+n
    type_keys "First draft"
    press ctrl+n
    type_keys "Second draft"
    press ctrl+n
    type_keys "Third draft"
    press Return
    wait_for $patience db_holds "$tasks" "Typed with the focus|First draft|Second draft|Third draft" ||
        fail "not every task typed was stored, in the order typed; tasks: $(query "$tasks")"
    say "three tasks typed one after another are stored"

    add_project
    type_keys "Errands"
    add_project
    type_keys "Garden"
    add_project
    type_keys "Shed"
    press Return
    wait_for $patience db_holds "$projects" "Errands|Garden|Shed" ||
        fail "not every project named was stored; projects: $(query "$projects")"
    say "three projects named one after another are stored"

    # The window is gone before the key's release reaches it; that error is expected.
    xdotool key --window "$window" ctrl+q 2>/dev/null
    expect_exit Ctrl+Q $patience
    kill $openbox_pid 2>/dev/null
    exit 0
fi

drive_under_xvfb typed_drafts_check CHECK_DRIVE=typed_drafts "${QUENZA_SMOKE_LOGS:-$PWD/typed_drafts_logs}" "$quenza"

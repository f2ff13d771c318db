#!/usr/bin/env bash
# The real program under Xvfb and openbox: with a task's card open, presses inside the card beside
# its fields (the strip left of the title and of the notes, the padding below the notes), each
# followed by "fe" and BackSpace, type into the nearer field. The list behind the card must not
# take the keys: F would flag the task, E move it to Next and BackSpace send it to the Trash.
#
# The card's place follows from the window's default size and layout on a fresh home folder: the
# sidebar 216 px wide, the header 52 px high, the list's padding 8 px and the card's margin 12 px.
# Each step waits for the program to wait for input, or polls the database, instead of sleeping.
set -u
quenza="$1"

. "$(dirname "$0")/window_test_helpers.sh"

if [ "${CHECK_DRIVE:-}" = card_press ]; then
    start_openbox || exit 1
    open_program
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" = 760 ] && [ "$HEIGHT" = 560 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 760x560"
    # A left click at (x, y) in the window, once it is still: the card opens over a few frames.
    click_at() {
        wait_still $pid $patience || fail "the window did not come to rest before the click at $1,$2"
        xdotool mousemove --window "$window" "$1" "$2" click 1
        wait_idle $pid $patience || fail "the program did not settle after the click at $1,$2"
    }
    query() {
        sqlite3 "$QUENZA_DATABASE" "$1" 2>&1
    }
    row="SELECT title, notes, flagged, list, inbox, deleted IS NULL FROM tasks"

    press ctrl+n
    type_keys "Water the plants"
    press Return
    wait_for $patience db_holds "SELECT title FROM tasks" "Water the plants" || fail "the task was not stored"
    # Return on the selected task opens its card, the title focused.
    press Return

    card_left=$((216 + 8))
    card_top=$((52 + 8 + 12))
    # The card: 8 px of padding, the 24 px title line, 4 px, the notes' three 21 px rows, 10 px.
    title_y=$((card_top + 8 + 12))
    notes_y=$((card_top + 8 + 24 + 4 + 10))
    card_bottom=$((card_top + 8 + 24 + 4 + 63 + 10))
    # Inside the card's left padding, before the check box.
    strip_x=$((card_left + 4))

    click_at $strip_x $title_y
    type_keys "fe"
    press BackSpace
    say "typed beside the title"
    click_at 400 $((card_bottom - 4))
    type_keys "fe"
    press BackSpace
    say "typed in the padding below the notes"
    click_at $strip_x $notes_y
    type_keys "fe"
    press BackSpace
    say "typed beside the notes"
    # Ctrl+Return saves the card and closes it.
    press ctrl+Return
    wait_for $patience db_holds "$row" "fWater the plants|ff|0|0|1|1" ||
        fail "the typing went elsewhere; the task (title, notes, flagged, list, inbox, not deleted): $(query "$row")"
    say "the typing went into the card's fields"
    kill $pid $openbox_pid 2>/dev/null
    exit 0
fi

drive_under_xvfb card_press_check CHECK_DRIVE=card_press "${QUENZA_SMOKE_LOGS:-$PWD/card_press_logs}" "$quenza"

#!/usr/bin/env bash
# One app per database, with the real program under Xvfb and openbox. A second start on the
# database of a running app ends with status 0 without a window of its own, and the running
# app's window comes to the front; a start on another database runs beside it; a start that cannot reach the running
# app's socket (another runtime folder) refuses with one line and status 1 and writes nothing;
# of two starts at the same moment on one database one runs and the other hands over; the
# default database keeps the socket name the desktop's sign-in callbacks reach.
#
# The steps' output goes to a file under instance_check_logs/ in the working folder
# (QUENZA_CHECK_LOGS names another); a failing run prints it and keeps it with the databases.
set -u
quenza="$1"
. "$(dirname "$0")/window_test_helpers.sh"

if [ "${CHECK_DRIVE:-}" = instances ]; then
    running=""
    fail() {
        say "FAILED: $1"
        kill -CONT $running 2>/dev/null
        kill $running ${focus_pid:-} ${openbox_pid:-} 2>/dev/null
        exit 1
    }
    is_active() {
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
    }
    is_on_top() {
        local stacking
        stacking=$(xprop -root _NET_CLIENT_LIST_STACKING)
        [ "$(printf '%d' "${stacking##* }")" = "$1" ]
    }
    is_in_front() {
        is_active "$1" && is_on_top "$1"
    }
    window_count() {
        main_windows | grep -c .
    }
    # Files, sizes, times and contents of the database's folder.
    folder_state() {
        (cd "$1" && find . -type f -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
    }
    # Runs a start of the program (the command given) in the foreground; sets `status`, `output`
    # (its standard error) and `took`.
    start_in_foreground() {
        local begun=$SECONDS
        output=$(timeout $patience "$@" 2>&1 >/dev/null)
        status=$?
        took=$((SECONDS - begun))
    }

    start_openbox || exit 1
    "$quenza" &
    first=$!
    running=$first
    window=$(wait_for_main_windows 1 $patience) || fail "no main window appeared"
    wait_idle $first $patience || fail "the program did not settle after starting"
    say "the first app runs: process $first, window $window"

    # Another window has the focus and covers it.
    xmessage -name quenza-check-focus -geometry 400x300+0+0 "Elsewhere" &
    focus_pid=$!
    find_focus_window() {
        focus_window=$(xdotool search --onlyvisible --classname quenza-check-focus 2>/dev/null | head -n 1)
        [ -n "$focus_window" ]
    }
    wait_for $patience find_focus_window || fail "no other window to take the focus appeared"
    xdotool windowactivate --sync "$focus_window" 2>/dev/null
    wait_for $patience is_in_front "$focus_window" || fail "the other window did not come to the front"
    wait_idle $first $patience || fail "the program did not settle after losing the focus"

    start_in_foreground "$quenza"
    [ $status -eq 0 ] || fail "a second start on the same database ended with status $status: $output"
    say "a second start on the same database ended with status 0 after $took s"
    wait_for $patience is_in_front "$window" || fail "the running app's window did not come to the front"
    [ "$(window_count)" = 1 ] || fail "a second start opened a window: $(window_count) main windows"
    say "the running app's window came to the front"

    QUENZA_DATABASE="$CHECK_WORK/b/tasks.sqlite3" "$quenza" &
    other=$!
    running="$first $other"
    wait_for_main_windows 2 $patience >/dev/null || fail "a start on another database did not open its window"
    wait_idle $other $patience || fail "the app on another database did not settle"
    say "an app on another database runs beside it: process $other"

    # Past the socket, the lock: the running app is stopped meanwhile, so that nothing but the
    # new start could change its folder.
    mkdir -m 700 "$CHECK_WORK/run-elsewhere"
    kill -STOP $first
    before=$(folder_state "$CHECK_WORK/a")
    start_in_foreground env XDG_RUNTIME_DIR="$CHECK_WORK/run-elsewhere" "$quenza"
    after=$(folder_state "$CHECK_WORK/a")
    kill -CONT $first
    key=$(realpath -m "$QUENZA_DATABASE")
    expected="Could not open The Quenza: The Quenza is already running with $key and does not answer."
    [ $status -eq 1 ] || fail "a start past the socket ended with status $status: $output"
    [ "$output" = "$expected" ] || fail "a start past the socket said: $output"
    [ "$before" = "$after" ] || fail "a start past the socket changed the database's folder: $(diff <(echo "$before") <(echo "$after"))"
    [ "$(window_count)" = 2 ] || fail "a start past the socket opened a window"
    say "a start past the socket refused: $output"

    # Two starts at the same moment on a new database: one runs, the other hands over to it.
    QUENZA_DATABASE="$CHECK_WORK/c/tasks.sqlite3" "$quenza" &
    one=$!
    QUENZA_DATABASE="$CHECK_WORK/c/tasks.sqlite3" "$quenza" &
    two=$!
    running="$first $other $one $two"
    one_ended() {
        ! kill -0 $one 2>/dev/null || ! kill -0 $two 2>/dev/null
    }
    wait_for $patience one_ended || fail "of two starts at the same moment neither ended"
    if kill -0 $one 2>/dev/null; then
        ended=$two still=$one
    else
        ended=$one still=$two
    fi
    wait $ended
    status=$?
    [ $status -eq 0 ] || fail "of two starts at the same moment one ended with status $status"
    wait_for_main_windows 3 $patience >/dev/null || fail "of two starts at the same moment none opened a window"
    wait_idle $still $patience || fail "of two starts at the same moment the one left did not settle"
    kill -0 $still 2>/dev/null || fail "of two starts at the same moment both ended"
    [ "$(window_count)" = 3 ] || fail "two starts at the same moment opened $(($(window_count) - 2)) windows"
    say "of two starts at the same moment process $still runs and $ended handed over"

    # The default database: the socket the desktop's callbacks reach, and a callback handed over.
    env -u QUENZA_DATABASE -u XDG_DATA_HOME "$quenza" &
    default=$!
    running="$first $other $still $default"
    wait_for_main_windows 4 $patience >/dev/null || fail "the app on the default database did not open its window"
    wait_idle $default $patience || fail "the app on the default database did not settle"
    [ -S "$XDG_RUNTIME_DIR/com.ostrel.thequenza.socket" ] ||
        fail "the app on the default database does not listen on com.ostrel.thequenza.socket: $(ls "$XDG_RUNTIME_DIR")"
    start_in_foreground env -u QUENZA_DATABASE -u XDG_DATA_HOME "$quenza" "quenza://oauth/callback?code=check&state=check"
    [ $status -eq 0 ] || fail "a start with a callback ended with status $status: $output"
    [ "$(window_count)" = 4 ] || fail "a start with a callback opened a window"
    say "a callback reached the app on the default database"

    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool key --window "$window" ctrl+q 2>/dev/null
    wait_for $patience eval '! kill -0 $first 2>/dev/null' || fail "the first app did not quit"
    wait $first
    status=$?
    [ $status -eq 0 ] || fail "the first app quit with status $status"
    kill $other $still $default $focus_pid $openbox_pid 2>/dev/null
    exit 0
fi

if ! command -v openbox >/dev/null || ! command -v xmessage >/dev/null; then
    echo "openbox or xmessage is not installed: nothing was checked"
    exit 77
fi
with_xvfb="$(cd "$(dirname "$0")/../.." && pwd)/scripts/with_xvfb"
work=$(mktemp -d)
logs="${QUENZA_CHECK_LOGS:-$PWD/instance_check_logs}"
run="$logs/$(date -u +%Y%m%d-%H%M%S)-$$"
mkdir -p "$run" || exit 1
trap 'rm -rf "$work"' EXIT
echo "instance_check: the steps' output goes to $run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QUENZA_DATABASE="$work/a/tasks.sqlite3" QUENZA_OFFLINE=1
# with_xvfb has a `work` of its own.
export CHECK_WORK="$work"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The sanitizer build reports the desktop libraries' process-lifetime caches as leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

step instances env CHECK_DRIVE=instances "$with_xvfb" "$0" "$quenza"

rm -rf "$run"
rmdir "$logs" 2>/dev/null
echo "1 passed, 0 failed"

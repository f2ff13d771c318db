#!/usr/bin/env bash
# The main window's remembered size is the person's, across scales, with the real program under
# Xvfb and openbox: sized 1040 × 800 at scale 1, started at scale 2 on a screen too small for
# that (the window is fitted to it) and moved there, it opens at 1040 × 800 again at scale 1.
#
# The steps' output goes to a file under window_size_check_logs/ in the working folder
# (QUENZA_CHECK_LOGS names another); a failing run prints it and keeps it with the database.
set -u
quenza="$1"
. "$(dirname "$0")/window_test_helpers.sh"

remembered() {
    sqlite3 "$QUENZA_DATABASE" "SELECT value FROM preferences WHERE key = 'window.main'" 2>/dev/null
}
remembered_is() {
    [ "$(remembered)" = "$1" ]
}
# The window's content on the screen, as X, Y, W and H.
read_content() {
    local info
    info=$(xwininfo -id "$window")
    X=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
    Y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
    W=$(awk '/Width:/ { print $NF }' <<<"$info")
    H=$(awk '/Height:/ { print $NF }' <<<"$info")
}
has_size() {
    read_content
    [ "${W}x$H" = "$1" ]
}

if [ -n "${CHECK_DRIVE:-}" ]; then
    start_openbox || exit 1
    "$quenza" &
    pid=$!
    window=$(wait_for_main_windows 1 $patience) || fail "no main window appeared"
    wait_idle $pid $patience || fail "the program did not settle after starting"
    read_content
    say "scale $QUENZA_SCALE: the window's content is ${W}x$H at $X,$Y; remembered: $(remembered)"
    case $CHECK_DRIVE in
    choose)
        xdotool windowsize "$window" 1040 800
        wait_for $patience remembered_is "$X,$Y,1040,800" || fail "the size chosen was not remembered: $(remembered)"
        ;;
    fitted)
        ((W < 2080 && H < 1600)) || fail "the window was not fitted to the screen: ${W}x$H"
        # Settled where the app put it, nothing of the fit is remembered.
        remembered_is "$before" || fail "the fitted window was remembered: $(remembered)"
        xdotool windowmove "$window" 100 60
        wait_for $patience remembered_is "50,30,1040,800" || fail "the move was not remembered as such: $(remembered)"
        ;;
    reopened)
        wait_for $patience has_size 1040x800 || fail "the window reopened at ${W}x$H, not at 1040x800"
        [ "$X,$Y" = "50,30" ] || fail "the window reopened at $X,$Y, not where it was moved to"
        ;;
    esac
    wait_idle $pid $patience || fail "the program did not settle"
    say "remembered: $(remembered)"
    xdotool key --window "$window" ctrl+q 2>/dev/null
    wait_for $patience eval '! kill -0 $pid 2>/dev/null' || fail "the program did not quit"
    wait $pid
    status=$?
    [ $status -eq 0 ] || fail "the program quit with status $status"
    kill $openbox_pid 2>/dev/null
    exit 0
fi

if ! command -v openbox >/dev/null; then
    echo "openbox is not installed: nothing was checked"
    exit 77
fi
with_xvfb="$(cd "$(dirname "$0")/../.." && pwd)/scripts/with_xvfb"
work=$(mktemp -d)
logs="${QUENZA_CHECK_LOGS:-$PWD/window_size_check_logs}"
run="$logs/$(date -u +%Y%m%d-%H%M%S)-$$"
mkdir -p "$run" || exit 1
trap 'rm -rf "$work"' EXIT
echo "window_size_check: the steps' output goes to $run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QUENZA_DATABASE="$work/data/tasks.sqlite3" QUENZA_OFFLINE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

step choose env CHECK_DRIVE=choose QUENZA_SCALE=1 WITH_XVFB_SCREEN=2048x1536 "$with_xvfb" "$0" "$quenza"
step fitted env CHECK_DRIVE=fitted before="$(remembered)" QUENZA_SCALE=2 WITH_XVFB_SCREEN=1600x1000 \
    "$with_xvfb" "$0" "$quenza"
step reopened env CHECK_DRIVE=reopened QUENZA_SCALE=1 WITH_XVFB_SCREEN=2048x1536 "$with_xvfb" "$0" "$quenza"

rm -rf "$run"
rmdir "$logs" 2>/dev/null
echo "1 passed, 0 failed"

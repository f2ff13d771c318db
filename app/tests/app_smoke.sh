#!/usr/bin/env bash
# The real program under Xvfb: it shows its main window, a task typed into the new-task card is
# stored, so is one typed while the program was busy (stopped) right after the Ctrl+N that opens
# the card, Ctrl+Q quits it with status 0, and a database it cannot open, or cannot bring up to
# date, ends it with the start-up failure line and status 1. Under openbox, its own title bar
# moves, maximises and restores the window, its close button quits, and it reopens where it was
# left. Online, its cloud worker begins after the window is up.
#
# A loaded machine can take seconds for any step, so each step waits for the program to wait
# for input instead of sleeping.
set -u
quenza="$1"

# Succeeds once the process's main thread waits for input: it has then handled every event
# already sent to it and drawn the frame that followed. Fails if that does not happen within the
# given seconds or the process ends. One look is enough: an event waiting in its connection
# wakes the thread, and a woken thread no longer shows as sleeping.
waits_for_input() {
    local pid=$1 nr stat wchan
    # The call a sleeping thread is in, read at one moment; "running" once woken. Poll or ppoll
    # on x86-64.
    if read -r nr _ <"/proc/$pid/task/$pid/syscall" 2>/dev/null; then
        [ "$nr" = 7 ] || [ "$nr" = 271 ]
        return
    fi
    # Without that file, its state and wait channel, read one after the other.
    stat=$(cat "/proc/$pid/task/$pid/stat" 2>/dev/null) || return 1
    # The command name in parentheses may hold spaces; the fields after it do not.
    stat=${stat##*) }
    wchan=$(cat "/proc/$pid/task/$pid/wchan" 2>/dev/null)
    [ "${stat%% *}" = S ] && [[ $wchan == *poll* ]]
}
wait_idle() {
    local pid=$1 deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        kill -0 "$pid" 2>/dev/null || return 1
        waits_for_input "$pid" && return 0
        sleep 0.05
    done
    return 1
}

# Starts the program and waits for its window and for it to settle; from then on `fail` ends
# it, and the processes in `also_kill`. `where` ends the messages ("", " online", …).
also_kill=""
start_quenza() {
    local where=$1 visible=$2
    "$quenza" &
    pid=$!
    fail() {
        echo "$1"
        kill $pid $also_kill 2>/dev/null
        exit 1
    }
    if ! window=$(timeout 60 xdotool search --sync $visible --name "^The Quenza$" | head -n 1) || [ -z "$window" ]; then
        fail "no main window appeared$where"
    fi
}

# Waits up to 30 s for the program to end after `what`, which must leave it with status 0.
expect_quit() {
    local what=$1 where=$2
    for _ in $(seq 300); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    kill -0 $pid 2>/dev/null && fail "$what did not quit$where"
    wait $pid
    local status=$?
    [ $status -eq 0 ] || fail "quit$where with status $status"
}

# The steps inside the virtual X server.
if [ "${SMOKE_DRIVE:-}" = 1 ]; then
    start_quenza "" ""
    wait_idle $pid 60 || fail "the program did not settle after starting"
    # Docks match the window to the desktop entry by its class.
    class=$(xprop -id "$window" WM_CLASS)
    [[ $class == *'"com.ostrel.thequenza"'* ]] || fail "the window's class is not the desktop entry's: $class"
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    xdotool key --window "$window" ctrl+n
    wait_idle $pid 30 || fail "the program did not settle after Ctrl+N"
    xdotool type --window "$window" --delay 20 "Buy milk"
    xdotool key --window "$window" Return
    wait_idle $pid 30 || fail "the program did not settle after Return"
    # Keys that come while the program is busy reach it together, before it has handled the
    # Ctrl+N among them: the title typed after it must still land in the card.
    kill -STOP $pid
    xdotool key --window "$window" ctrl+n
    xdotool type --window "$window" --delay 20 "Eggs"
    kill -CONT $pid
    wait_idle $pid 30 || fail "the program did not settle after typing while busy"
    xdotool key --window "$window" Return
    wait_idle $pid 30 || fail "the program did not settle after the second Return"
    # The window is gone before the key's release reaches it; that error is expected.
    xdotool key --window "$window" ctrl+q 2>/dev/null
    expect_quit ctrl+q ""
    exit 0
fi

# Online: the cloud worker begins once the window is up, and the keyring library it uses is
# loaded then, not with the program. The bus named does not exist, so no keyring answers and
# none is launched.
if [ "${SMOKE_DRIVE:-}" = online ]; then
    start_quenza " online" ""
    wait_idle $pid 60 || fail "the program did not settle online"
    for _ in $(seq 300); do
        grep -q "libsecret-1" "/proc/$pid/maps" 2>/dev/null && break
        sleep 0.1
    done
    grep -q "libsecret-1" "/proc/$pid/maps" || fail "the cloud worker did not begin after the first frame"
    xdotool key --window "$window" ctrl+q 2>/dev/null
    expect_quit ctrl+q " online"
    exit 0
fi

# The window's own frame, under openbox.
if [ "${SMOKE_DRIVE:-}" = frame ]; then
    openbox >/dev/null 2>&1 &
    openbox_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    also_kill=$openbox_pid
    start_quenza " under openbox" --onlyvisible
    wait_idle $pid 60 || fail "the program did not settle under openbox"
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS)
    [[ $extents == *"= 0, 0, 0, 0"* ]] || fail "openbox still frames the window: $extents"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    x0=$X y0=$Y
    # A press on the header that moves drags the window along; the header starts at 215 px or so.
    xdotool mousemove --window "$window" 450 26 mousedown 1
    for step in 1 2 3 4; do
        xdotool mousemove --window "$window" $((450 + 10 * step)) $((26 + 8 * step))
        sleep 0.1
    done
    xdotool mouseup 1
    wait_idle $pid 30 || fail "the program did not settle after the move"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$X" != "$x0" ] || [ "$Y" != "$y0" ] || fail "dragging the header did not move the window"
    # A double click on the header maximises the window.
    xdotool mousemove --window "$window" 450 26 click --repeat 2 --delay 60 1
    for _ in $(seq 50); do
        xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED_HORZ && break
        sleep 0.1
    done
    xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED_HORZ || fail "a double click did not maximise"
    wait_idle $pid 30 || fail "the program did not settle after maximising"
    # Another restores it where it was.
    xdotool mousemove --window "$window" 450 26 click --repeat 2 --delay 60 1
    for _ in $(seq 50); do
        xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED_HORZ || break
        sleep 0.1
    done
    wait_idle $pid 30 || fail "the program did not settle after restoring"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    moved="$X,$Y"
    # The close button at the header's right end quits.
    xdotool mousemove --window "$window" $((WIDTH - 14 - 12)) 26 click 1
    expect_quit "the close button" " by its close button"
    # Started again, the window opens where it was left.
    start_quenza " the second time" --onlyvisible
    wait_idle $pid 60 || fail "the program did not settle the second time"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$X,$Y" = "$moved" ] || fail "the window reopened at $X,$Y, not at $moved"
    xdotool key --window "$window" ctrl+q 2>/dev/null
    wait $pid
    kill $openbox_pid 2>/dev/null
    exit 0
fi

with_xvfb="$(cd "$(dirname "$0")/../.." && pwd)/scripts/with_xvfb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QUENZA_DATABASE="$work/data/tasks.sqlite3" QUENZA_OFFLINE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The sanitizer build reports the desktop libraries' process-lifetime caches as leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

SMOKE_DRIVE=1 "$with_xvfb" "$0" "$quenza" || exit 1
if command -v openbox >/dev/null; then
    SMOKE_DRIVE=frame QUENZA_DATABASE="$work/frame/tasks.sqlite3" "$with_xvfb" "$0" "$quenza" || exit 1
else
    echo "openbox is not installed: the window frame was not checked"
fi

env -u QUENZA_OFFLINE DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" SMOKE_DRIVE=online \
    QUENZA_DATABASE="$work/online/tasks.sqlite3" "$with_xvfb" "$0" "$quenza" || exit 1

titles=$(sqlite3 "$QUENZA_DATABASE" "SELECT title FROM tasks ORDER BY title" | tr '\n' ',')
if [ "$titles" != "Buy milk,Eggs," ]; then
    echo "the typed task was not stored; tasks: $titles"
    exit 1
fi

# A database path inside a plain file cannot be opened.
touch "$work/not-a-folder"
output=$(QUENZA_DATABASE="$work/not-a-folder/tasks.sqlite3" "$quenza" 2>&1 >/dev/null)
status=$?
if [ $status -ne 1 ] || [[ "$output" != "Could not open The Quenza: "* ]]; then
    echo "a database that cannot be opened gave status $status and: $output"
    exit 1
fi
# A store that opens but cannot be brought up to date: the window waits for its first rows, so
# the failure line comes with status 1 and the program does not stay.
sqlite3 "$work/view.sqlite3" "CREATE VIEW tasks AS SELECT 1 AS id"
output=$(QUENZA_DATABASE="$work/view.sqlite3" timeout 60 "$with_xvfb" "$quenza" 2>&1 >/dev/null)
status=$?
if [ $status -ne 1 ] || [[ "$output" != "Could not open The Quenza: opening $work/view.sqlite3: "* ]]; then
    echo "a database that cannot be brought up to date gave status $status and: $output"
    exit 1
fi
echo "1 passed, 0 failed"

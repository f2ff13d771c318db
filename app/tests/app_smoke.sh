#!/usr/bin/env bash
# The real program under Xvfb: it shows its main window, a task typed into the new-task card is
# stored, so is one typed while the program was busy (stopped) right after the Ctrl+N that opens
# the card, Ctrl+Q quits it with status 0, and a database it cannot open, or cannot bring up to
# date, ends it with the start-up failure line and status 1. Under openbox, its own title bar
# moves, maximises and restores the window (the drag also when the press on it is the one that
# activates it), a tap on it with a little motion leaves the window in place, its close button
# quits, and a window closed maximised reopens maximised and restores to where it was. Settings
# at scale 2 on a screen barely taller opens with its frame on screen and its content drawn.
# Online, its cloud worker begins after the window is up.
#
# A loaded machine can take seconds for any step, so each step waits for the program to wait
# for input, or for what it should do to show, instead of sleeping.
#
# Each step's output (the steps' own lines, with times, and the program's) goes to a file of its
# own under app_smoke_logs/ in the working folder (QUENZA_SMOKE_LOGS names another), and so
# does its X server's. A failing step prints its name and that output, and the run's folder is
# kept with the databases; a passing run leaves nothing.
set -u
quenza="$1"

. "$(dirname "$0")/window_test_helpers.sh"

# Starts the program and waits for its window and for it to settle; from then on `fail` ends
# it, and the processes in `also_kill`. `where` ends the messages ("", " online", …).
also_kill=""
start_quenza() {
    local where=$1 visible=$2
    "$quenza" &
    pid=$!
    say "started the program$where: process $pid"
    fail() {
        say "FAILED: $1"
        kill $pid $also_kill 2>/dev/null
        exit 1
    }
    if ! window=$(find_window $patience $visible --name "^The Quenza$"); then
        fail "no main window appeared$where"
    fi
    say "its window is $window"
}

# Waits for the program to end after `what`, which must leave it with status 0.
expect_quit() {
    local what=$1 where=$2
    wait_for $patience eval '! kill -0 $pid 2>/dev/null' || fail "$what did not quit$where"
    wait $pid
    local status=$?
    [ $status -eq 0 ] || fail "quit$where with status $status"
    say "it quit after $what"
}

# The window's place on the screen, as X and Y (and WIDTH and HEIGHT).
read_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

is_maximized() {
    xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED_HORZ
}
is_not_maximized() {
    ! is_maximized
}
has_moved() {
    read_geometry
    [ "$X" != "$x0" ] || [ "$Y" != "$y0" ]
}

# A double click on the header at `x`, until the window's state is `want` (is_maximized or
# is_not_maximized). A loaded program that sees the clicks too far apart takes them for two
# single clicks, which do nothing; then the double click is made again. Clicks soon after
# others at the same place count on from them (a third and a fourth click), so each try is
# made away from the one before, and callers start away from the last double click.
double_click_header_until() {
    local x=$1 want=$2
    for _ in 1 2 3; do
        xdotool mousemove --window "$window" $x 26 click --repeat 2 --delay 60 1
        wait_idle $pid $patience || return 1
        wait_for 10 $want && return 0
        say "no change after a double click on the header at $x; once more"
        x=$((x == 450 ? 380 : 450))
    done
    return 1
}

# The steps inside the virtual X server.
if [ "${SMOKE_DRIVE:-}" = 1 ]; then
    start_quenza "" ""
    wait_idle $pid $patience || fail "the program did not settle after starting"
    # Docks match the window to the desktop entry by its class.
    class=$(xprop -id "$window" WM_CLASS)
    [[ $class == *'"com.ostrel.thequenza"'* ]] || fail "the window's class is not the desktop entry's: $class"
    give_focus "$window" $patience || fail "the window did not get the keyboard focus"
    xdotool key --window "$window" ctrl+n
    wait_idle $pid $patience || fail "the program did not settle after Ctrl+N"
    xdotool type --window "$window" --delay 20 "Buy milk"
    xdotool key --window "$window" Return
    wait_idle $pid $patience || fail "the program did not settle after Return"
    # Keys that come while the program is busy reach it together, before it has handled the
    # Ctrl+N among them: the title typed after it must still land in the card.
    kill -STOP $pid
    xdotool key --window "$window" ctrl+n
    xdotool type --window "$window" --delay 20 "Eggs"
    kill -CONT $pid
    wait_idle $pid $patience || fail "the program did not settle after typing while busy"
    xdotool key --window "$window" Return
    wait_idle $pid $patience || fail "the program did not settle after the second Return"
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
    wait_idle $pid $patience || fail "the program did not settle online"
    secret_loaded() {
        grep -q "libsecret-1" "/proc/$pid/maps" 2>/dev/null
    }
    wait_for $patience secret_loaded || fail "the cloud worker did not begin after the first frame"
    xdotool key --window "$window" ctrl+q 2>/dev/null
    expect_quit ctrl+q " online"
    exit 0
fi

start_openbox() {
    openbox &
    openbox_pid=$!
    also_kill=$openbox_pid
    wm_running() {
        kill -0 $openbox_pid 2>/dev/null || return 0
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
    }
    wait_for $patience wm_running && kill -0 $openbox_pid 2>/dev/null || {
        say "FAILED: openbox did not start"
        kill $openbox_pid 2>/dev/null
        exit 1
    }
    say "openbox runs"
}

# The colour (RRGGBB) at X,Y of a picture saved by scripts/x11_screenshot.
pixel_at() {
    python3 - "$@" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
width, height = struct.unpack(">II", data[16:24])
at = data.index(b"IDAT")
rows = zlib.decompress(data[at + 4:at + 4 + struct.unpack(">I", data[at - 4:at])[0]])
x, y = int(sys.argv[2]), int(sys.argv[3])
start = y * (width * 3 + 1) + 1 + x * 3
print(rows[start:start + 3].hex())
PY
}

# Settings at scale 2 is nearly as tall as the screen: under openbox it opens with its frame, title
# bar included, inside the screen, unmaximised, and its content drawn.
if [ "${SMOKE_DRIVE:-}" = settings ]; then
    start_openbox
    start_quenza " under openbox at scale 2" --onlyvisible
    wait_idle $pid $patience || fail "the program did not settle"
    xdotool key --window "$window" ctrl+comma
    settings=$(find_window $patience --onlyvisible --name "^Settings$")
    [ -n "$settings" ] || fail "Settings did not open"
    wait_idle $pid $patience || fail "the program did not settle after opening Settings"
    sleep 0.5
    wait_idle $pid $patience || fail "the program did not settle after opening Settings"
    # xdotool reports a framed window's place wrongly; xwininfo gives where its content is.
    info=$(xwininfo -id "$settings")
    X=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
    Y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
    W=$(awk '/Width:/ { print $NF }' <<<"$info")
    H=$(awk '/Height:/ { print $NF }' <<<"$info")
    IFS=', ' read -r left right top bottom < <(xprop -id "$settings" _NET_FRAME_EXTENTS | sed 's/.*= //')
    read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }')
    frame="$((X - left)),$((Y - top)) $((W + left + right))x$((H + top + bottom))"
    say "Settings: content ${W}x$H at $X,$Y, frame $frame, screen ${screen_w}x$screen_h"
    ((X - left >= 0 && Y - top >= 0 && X + W + right <= screen_w && Y + H + bottom <= screen_h)) ||
        fail "the Settings window's frame $frame is not inside the ${screen_w}x$screen_h screen"
    main_window=$window
    window=$settings
    is_not_maximized || fail "Settings opened maximised"
    picture="$(mktemp -d)/screen.png"
    "$(dirname "$0")/../../scripts/x11_screenshot" "$picture" || fail "no screenshot"
    for spot in "$((X + W / 2)) $((Y + 10))" "$((X + 20)) $((Y + H / 2))" "$((X + W - 20)) $((Y + H - 20))"; do
        colour=$(pixel_at "$picture" $spot)
        [ "$colour" != 000000 ] || fail "the Settings content is not drawn: black at $spot"
    done
    say "Settings fits the screen with its frame, and its content is drawn"
    rm -rf "$(dirname "$picture")"
    window=$main_window
    xdotool key --window "$window" ctrl+q 2>/dev/null
    expect_quit ctrl+q " from Settings"
    kill $openbox_pid 2>/dev/null
    exit 0
fi

# The window's own frame, under openbox.
if [ "${SMOKE_DRIVE:-}" = frame ]; then
    start_openbox
    start_quenza " under openbox" --onlyvisible
    wait_idle $pid $patience || fail "the program did not settle under openbox"
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS)
    [[ $extents == *"= 0, 0, 0, 0"* ]] || fail "openbox still frames the window: $extents"
    read_geometry
    x0=$X y0=$Y
    # The press that starts the drag also activates the window: another window has the focus
    # first, so the window manager focuses ours on that press and hands the press on to it.
    xmessage -name quenza-smoke-focus "Elsewhere" &
    focus_pid=$!
    also_kill="$openbox_pid $focus_pid"
    focus_window=$(find_window $patience --onlyvisible --classname quenza-smoke-focus)
    [ -n "$focus_window" ] || fail "no other window to take the focus appeared"
    xdotool windowmove "$focus_window" 0 0
    xdotool windowactivate --sync "$focus_window" || fail "the other window did not take the focus"
    wait_idle $pid $patience || fail "the program did not settle after losing the focus"
    # A press on the header that moves drags the window along; the header starts at 215 px or so.
    # The program starts the move on the first motion after the press: once it has handled that,
    # the window manager has the pointer, and the motions after it move the window until it
    # shows moved.
    xdotool mousemove --window "$window" 450 26 mousedown 1
    xdotool mousemove $((x0 + 460)) $((y0 + 34))
    wait_idle $pid $patience || fail "the program did not settle after the press on the header"
    say "pressed the header and moved"
    moved_by_drag=no
    deadline=$((SECONDS + patience))
    for ((step = 2; SECONDS < deadline; step = step % 30 + 1)); do
        xdotool mousemove $((x0 + 450 + 10 * step)) $((y0 + 26 + 8 * step))
        sleep 0.1
        if has_moved; then
            moved_by_drag=yes
            break
        fi
    done
    if [ $moved_by_drag = no ]; then
        say "the pointer: $(xdotool getmouselocation); the window: $X,$Y; $(xprop -id "$window" _NET_WM_STATE)"
    fi
    xdotool mouseup 1
    [ $moved_by_drag = yes ] || fail "dragging the header did not move the window"
    wait_idle $pid $patience || fail "the program did not settle after the move"
    say "the window moved from $x0,$y0 to $X,$Y"
    kill $focus_pid
    also_kill=$openbox_pid
    # A tap with a little motion (a touchpad's): the release comes before the window manager can
    # take the move, and the window must not follow the pointer afterwards.
    read_geometry
    x0=$X y0=$Y
    # Past the double-click time: a tap soon after the drag's press is a double click, which
    # maximises the window.
    sleep 1
    xdotool mousemove --window "$window" 450 26 mousedown 1 mousemove_relative 2 1 mouseup 1
    wait_idle $pid $patience || fail "the program did not settle after a tap on the header"
    xdotool mousemove $((x0 + 700)) $((y0 + 400))
    sleep 0.5
    xdotool mousemove $((x0 + 300)) $((y0 + 500))
    sleep 0.5
    read_geometry
    if [ "$X,$Y" != "$x0,$y0" ]; then
        state=$(xprop -id "$window" _NET_WM_STATE)
        xdotool click 1
        fail "after a tap with a little motion on the header the window followed the pointer from $x0,$y0 to $X,$Y ($state)"
    fi
    say "a tap with a little motion left the window in place"
    # A double click on the header maximises the window.
    double_click_header_until 450 is_maximized || fail "a double click did not maximise"
    say "maximised"
    # Another restores it where it was.
    double_click_header_until 380 is_not_maximized || fail "a double click did not restore"
    wait_idle $pid $patience || fail "the program did not settle after restoring"
    read_geometry
    moved="$X,$Y"
    say "restored at $moved"
    # Maximised again, the close button at the header's right end quits.
    double_click_header_until 450 is_maximized || fail "a double click did not maximise again"
    wait_idle $pid $patience || fail "the program did not settle after maximising again"
    read_geometry
    xdotool mousemove --window "$window" $((WIDTH - 14 - 12)) 26 click 1
    expect_quit "the close button" " by its close button"
    # Started again, the window opens maximised, and restores to where it was left.
    start_quenza " the second time" --onlyvisible
    wait_idle $pid $patience || fail "the program did not settle the second time"
    wait_for $patience is_maximized || fail "the window closed maximised did not reopen maximised"
    say "reopened maximised"
    double_click_header_until 380 is_not_maximized || fail "a double click did not restore the reopened window"
    wait_idle $pid $patience || fail "the program did not settle after restoring the reopened window"
    read_geometry
    [ "$X,$Y" = "$moved" ] || fail "the reopened window restored to $X,$Y, not to $moved"
    xdotool key --window "$window" ctrl+q 2>/dev/null
    expect_quit ctrl+q " the second time"
    kill $openbox_pid 2>/dev/null
    exit 0
fi

with_xvfb="$(cd "$(dirname "$0")/../.." && pwd)/scripts/with_xvfb"
work=$(mktemp -d)
logs="${QUENZA_SMOKE_LOGS:-$PWD/app_smoke_logs}"
run="$logs/$(date -u +%Y%m%d-%H%M%S)-$$"
mkdir -p "$run" || exit 1
trap 'rm -rf "$work"' EXIT
echo "app_smoke: the steps' output goes to $run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QUENZA_DATABASE="$work/data/tasks.sqlite3" QUENZA_OFFLINE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The sanitizer build reports the desktop libraries' process-lifetime caches as leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# Runs one step, its output into its own file. A failure names the step, prints the output and
# keeps it with the run's files (databases, preferences), and ends the test.
step() {
    local name=$1
    shift
    local log="$run/$name.log"
    if WITH_XVFB_LOG="$run/$name.xvfb.log" "$@" >"$log" 2>&1; then
        return 0
    fi
    local reason
    reason=$(grep -h "FAILED: " "$log" | tail -n 1)
    echo "app_smoke: the step \"$name\" failed${reason:+: ${reason#*FAILED: }}"
    echo "Its output (kept in $log):"
    sed 's/^/    /' "$log"
    if [ -s "$run/$name.xvfb.log" ]; then
        echo "The X server's output:"
        sed 's/^/    /' "$run/$name.xvfb.log"
    fi
    tar -C "$work" --exclude=./run -cf "$run/files.tar" . 2>/dev/null
    exit 1
}

step typing env SMOKE_DRIVE=1 "$with_xvfb" "$0" "$quenza"
if command -v openbox >/dev/null; then
    step frame env SMOKE_DRIVE=frame QUENZA_DATABASE="$work/frame/tasks.sqlite3" "$with_xvfb" "$0" "$quenza"
    step settings env SMOKE_DRIVE=settings QUENZA_SCALE=2 WITH_XVFB_SCREEN=1600x1000 \
        QUENZA_DATABASE="$work/settings/tasks.sqlite3" "$with_xvfb" "$0" "$quenza"
else
    echo "openbox is not installed: the window frame was not checked"
fi
step online env -u QUENZA_OFFLINE DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" SMOKE_DRIVE=online \
    QUENZA_DATABASE="$work/online/tasks.sqlite3" "$with_xvfb" "$0" "$quenza"

typed_tasks_stored() {
    local titles
    titles=$(sqlite3 "$QUENZA_DATABASE" "SELECT title FROM tasks ORDER BY title" | tr '\n' ',')
    if [ "$titles" != "Buy milk,Eggs," ]; then
        say "FAILED: the typed task was not stored; tasks: $titles"
        return 1
    fi
}
step stored-tasks typed_tasks_stored

# A database path inside a plain file cannot be opened.
unopenable_database_fails() {
    touch "$work/not-a-folder"
    local output status
    output=$(QUENZA_DATABASE="$work/not-a-folder/tasks.sqlite3" "$quenza" 2>&1 >/dev/null)
    status=$?
    if [ $status -ne 1 ] || [[ "$output" != "Could not open The Quenza: "* ]]; then
        say "FAILED: a database that cannot be opened gave status $status and: $output"
        return 1
    fi
}
step unopenable-database unopenable_database_fails

# A store that opens but cannot be brought up to date: the window waits for its first rows, so
# the failure line comes with status 1 and the program does not stay.
outdated_database_fails() {
    sqlite3 "$work/view.sqlite3" "CREATE VIEW tasks AS SELECT 1 AS id"
    local output status
    output=$(QUENZA_DATABASE="$work/view.sqlite3" timeout $patience "$with_xvfb" "$quenza" 2>&1 >/dev/null)
    status=$?
    if [ $status -ne 1 ] || [[ "$output" != "Could not open The Quenza: opening $work/view.sqlite3: "* ]]; then
        say "FAILED: a database that cannot be brought up to date gave status $status and: $output"
        return 1
    fi
}
step outdated-database outdated_database_fails

rm -rf "$run"
rmdir "$logs" 2>/dev/null
echo "1 passed, 0 failed"

# Helpers for the scripts that drive the real program under Xvfb with xdotool; sourced. A loaded
# machine can take seconds for any step, so the scripts wait for conditions, never only sleep.

# How long one wait (for a window, for the program to settle, for a row or for it to quit) may
# take before the step fails. Only a failure waits that long: each takes a few seconds at most
# here idle, and a shared machine under load can be many times slower.
patience=120

say() {
    echo "[$(date +%T.%3N)] $*"
}

# Succeeds once the process's main thread waits for input: it has then handled every event
# already sent to it and drawn the frame that followed. One look is enough: an event waiting in
# its connection wakes the thread, and a woken thread no longer shows as sleeping.
waits_for_input() {
    local pid=$1 nr stat wchan
    # The call a sleeping thread is in, read at one moment; "running" once woken. Poll or ppoll
    # on x86-64.
    if read -r nr _ <"/proc/$pid/task/$pid/syscall" 2>/dev/null; then
        [ "$nr" = 7 ] || [ "$nr" = 271 ]
        return
    fi
    stat=$(cat "/proc/$pid/task/$pid/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    wchan=$(cat "/proc/$pid/task/$pid/wchan" 2>/dev/null)
    [ "${stat%% *}" = S ] && [[ $wchan == *poll* ]]
}

# Waits up to `seconds` for `state` (waits_for_input, waits_still) to hold of the process; fails
# if it ends first.
wait_for_state() {
    local pid=$1 deadline=$((SECONDS + $2)) state=$3
    while ((SECONDS < deadline)); do
        kill -0 "$pid" 2>/dev/null || return 1
        "$state" "$pid" && return 0
        sleep 0.05
    done
    return 1
}

# Waits up to `seconds` for the process to wait for input; fails if it ends first.
wait_idle() {
    wait_for_state "$1" "$2" waits_for_input
}

# Whether the main thread waits for input with no frame due: an animation (a card opening, a
# scroll settling) wakes it every frame, so it polls with a few milliseconds at most, while a
# still window waits with no limit or for a timer such as the caret's blink. A timer that is
# nearly due looks short too; the callers look again.
waits_still() {
    local nr timeout
    read -r nr _ _ timeout _ <"/proc/$1/task/$1/syscall" 2>/dev/null || return 1
    case $nr in
    7) ((timeout < 0 || timeout > 40)) ;;
    # ppoll's limit is behind a pointer: take it as still.
    271) return 0 ;;
    *) return 1 ;;
    esac
}

# As wait_idle, until the window is also still: what is drawn is where the next click lands.
wait_still() {
    wait_for_state "$1" "$2" waits_still
}

# Whether the process's main thread sleeps right now (nanosleep or clock_nanosleep on x86-64):
# the program sleeps only while SQLite waits between its tries for another connection's lock.
sleeps() {
    local nr
    read -r nr _ <"/proc/$1/task/$1/syscall" 2>/dev/null || return 1
    [ "$nr" = 35 ] || [ "$nr" = 230 ]
}

# As wait_idle, looking often enough to see any wait for a lock, which lasts a second: status 2
# as soon as the process is seen sleeping.
wait_idle_never_sleeping() {
    local pid=$1 deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        kill -0 "$pid" 2>/dev/null || return 1
        sleeps "$pid" && return 2
        waits_for_input "$pid" && return 0
        sleep 0.02
    done
    return 1
}

# Gives the window the keyboard focus, through the window manager when one runs, and waits up
# to `seconds` until it has it: keys sent before would go to whatever had it.
give_focus() {
    local window=$1 deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
        xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
        sleep 0.1
    done
    return 1
}

# Waits up to `seconds` for `condition` (a command) to hold.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# The first window `xdotool search` finds with the given options, polling for up to `seconds`;
# each look is a fresh search.
find_window() {
    local seconds=$1 found
    shift
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        found=$(xdotool search "$@" 2>/dev/null | head -n 1)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The windows of the program's main window title that are shown, one a line. Each look is a
# fresh search: a window that goes away while xdotool walks the tree ends it with BadWindow.
main_windows() {
    xdotool search --onlyvisible --name "^The Quenza$" 2>/dev/null
}

# Waits up to `seconds` for exactly `count` main windows; prints them.
wait_for_main_windows() {
    local count=$1 seconds=$2 found
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        found=$(main_windows)
        if [ "$(grep -c . <<<"$found")" = "$count" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Starts openbox and waits until it manages the screen; sets openbox_pid.
start_openbox() {
    openbox &
    openbox_pid=$!
    wm_running() {
        kill -0 $openbox_pid 2>/dev/null || return 0
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
    }
    if ! wait_for $patience wm_running || ! kill -0 $openbox_pid 2>/dev/null; then
        say "FAILED: openbox did not start"
        return 1
    fi
    say "openbox runs"
}

# Runs one step (a command on a virtual X server of its own, as a rule) with its output in a
# file of its own under `run`. A failure names the step, prints the output, keeps it with the
# run's files from `work`, and ends the script.
step() {
    local name=$1
    shift
    local log="$run/$name.log"
    if WITH_XVFB_LOG="$run/$name.xvfb.log" "$@" >"$log" 2>&1; then
        return 0
    fi
    local reason
    reason=$(grep -h "FAILED: " "$log" | tail -n 1)
    echo "$(basename "$0"): the step \"$name\" failed${reason:+: ${reason#*FAILED: }}"
    echo "Its output (kept in $log):"
    sed 's/^/    /' "$log"
    if [ -s "$run/$name.xvfb.log" ]; then
        echo "The X server's output:"
        sed 's/^/    /' "$run/$name.xvfb.log"
    fi
    tar -C "$work" --exclude=./run -cf "$run/files.tar" . 2>/dev/null
    exit 1
}

# For the steps of a script run by drive_under_xvfb: ends them, with the program, the lock
# holder, the terminal and openbox where they run (and `also_kill`).
fail() {
    say "FAILED: $1"
    kill ${pid:-} ${holder:-} ${terminal:-} ${also_kill:-} ${openbox_pid:-} 2>/dev/null
    exit 1
}

# For scripts that drive one program at a time: `quenza` names it and `fail` ends the script.
# Starts it in the background and waits for its main window to settle; sets `pid` and `window`.
open_program() {
    "$quenza" &
    pid=$!
    window=$(wait_for_main_windows 1 $patience) || fail "no main window appeared"
    wait_idle $pid $patience || fail "the program did not settle after starting"
    give_focus "$window" $patience || fail "the main window did not get the keyboard focus"
    say "started the program: process $pid, window $window"
}

# Keys to the main window; waits for the program to handle them.
press() {
    xdotool key --window "$window" "$@"
    wait_idle $pid $patience || fail "the program did not settle after $*"
}

type_keys() {
    xdotool type --window "$window" --delay 20 "$1"
    wait_idle $pid $patience || fail "the program did not settle after typing $1"
}

# Waits up to `seconds` for the program to end after `what`, with status 0.
expect_exit() {
    local what=$1 seconds=$2
    ended() { ! kill -0 $pid 2>/dev/null; }
    wait_for "$seconds" ended || fail "$what did not end the program within $seconds s"
    wait $pid
    local status=$?
    [ $status -eq 0 ] || fail "$what ended the program with status $status"
    say "the program ended after $what"
}

# Whether the first column of `query` on the database is `expected`.
db_holds() {
    [ "$(sqlite3 "$QUENZA_DATABASE" "$1" 2>&1)" = "$2" ]
}

# For the steps of a script run by drive_under_xvfb: an sqlite3 shell holds the database in
# BEGIN EXCLUSIVE, as a backup tool would hold the file, until `unlock`; sets `holder`.
lock() {
    rm -f "$CHECK_WORK/lock.in"
    mkfifo "$CHECK_WORK/lock.in"
    sqlite3 "$QUENZA_DATABASE" <"$CHECK_WORK/lock.in" &
    holder=$!
    exec 7>"$CHECK_WORK/lock.in"
    # The program may be writing at that moment: the shell waits for it as a backup tool would.
    echo ".timeout 120000" >&7
    echo "BEGIN EXCLUSIVE; SELECT 'locked';" >&7
    is_locked() {
        sqlite3 "$QUENZA_DATABASE" "PRAGMA busy_timeout = 0; BEGIN IMMEDIATE; ROLLBACK;" 2>&1 | grep -q locked
    }
    wait_for $patience is_locked || fail "the sqlite3 shell did not take the lock"
    say "an sqlite3 shell holds the database"
}
unlock() {
    echo "ROLLBACK;" >&7
    exec 7>&-
    wait $holder
    holder=
    say "the sqlite3 shell let go"
}

# The outer half of a script whose steps run inside a virtual X server of their own: runs the
# script again there with `drive` (an assignment such as CHECK_DRIVE=typing) in its environment,
# against a database in a scratch home, and reports as `name`. The steps find the scratch folder
# in CHECK_WORK (with_xvfb has a `work` of its own). A failure prints the steps' output and keeps
# it, with the run's files, in a folder of its own under `logs`. Ends the script.
drive_under_xvfb() {
    local name=$1 drive=$2 logs=$3 quenza=$4
    if ! command -v openbox >/dev/null || ! command -v sqlite3 >/dev/null; then
        echo "$name: openbox or sqlite3 is not installed: nothing was checked"
        exit 77
    fi
    local with_xvfb script
    with_xvfb="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/with_xvfb"
    script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
    work=$(mktemp -d)
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QUENZA_DATABASE="$work/data/tasks.sqlite3" QUENZA_OFFLINE=1
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    # The sanitizer build reports the desktop libraries' process-lifetime caches as leaks.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
    if env "$drive" CHECK_WORK="$work" WITH_XVFB_LOG="$work/xvfb.log" "$with_xvfb" "$script" "$quenza" \
        >"$work/drive.log" 2>&1; then
        rm -rf "$work"
        echo "$name: passed"
        exit 0
    fi
    local kept reason
    kept="$logs/$(date -u +%Y%m%d-%H%M%S)-$$"
    mkdir -p "$kept"
    cp -r "$work"/. "$kept"/ 2>/dev/null
    rm -rf "$work"
    reason=$(grep -h "FAILED: " "$kept/drive.log" | tail -n 1)
    echo "$name: failed${reason:+: ${reason#*FAILED: }}"
    echo "Its output (kept in $kept):"
    sed 's/^/    /' "$kept/drive.log"
    exit 1
}

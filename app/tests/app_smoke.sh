#!/usr/bin/env bash
# The real program under Xvfb: it shows its main window, a task typed into the new-task card is
# stored, Ctrl+Q quits it with status 0, and a database it cannot open ends it with the start-up
# failure line and status 1.
set -u
quenza="$1"
with_xvfb="$(cd "$(dirname "$0")/../.." && pwd)/scripts/with_xvfb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QUENZA_DATABASE="$work/data/tasks.sqlite3" QUENZA_OFFLINE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The sanitizer build reports the desktop libraries' process-lifetime caches as leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

"$with_xvfb" bash -c '
    "$0" & pid=$!
    if ! window=$(timeout 20 xdotool search --sync --name "^The Quenza$" | head -n 1) || [ -z "$window" ]; then
        echo "no main window appeared"; kill $pid; exit 1
    fi
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    # Typed keys reach the card only through the platform'"'"'s text input.
    xdotool key --window "$window" ctrl+n
    sleep 0.5
    xdotool type --window "$window" --delay 20 "Buy milk"
    xdotool key --window "$window" Return
    sleep 0.5
    xdotool key --window "$window" ctrl+q
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then echo "ctrl+q did not quit"; kill $pid; exit 1; fi
    wait $pid; status=$?
    [ $status -eq 0 ] || { echo "quit with status $status"; exit 1; }
' "$quenza" || exit 1

titles=$(sqlite3 "$QUENZA_DATABASE" "SELECT title FROM tasks")
if [ "$titles" != "Buy milk" ]; then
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
echo "1 passed, 0 failed"

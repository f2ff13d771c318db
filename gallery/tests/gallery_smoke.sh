#!/usr/bin/env bash
# The gallery's smoke test on the X server with_xvfb started: openbox manages its window, as a
# desktop's window manager would, so that the tour can end by closing the window with Alt+F4.
# usage: gallery_smoke.sh GALLERY SCREENSHOT
# The gallery's own status is returned: 0 when every check passed and closing its window ended it.
set -u
openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill $openbox_pid 2>/dev/null; wait $openbox_pid 2>/dev/null' EXIT
# Up to two minutes: a loaded machine can be many times slower than the moment it takes idle.
deadline=$((SECONDS + 120))
while ((SECONDS < deadline)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 $openbox_pid 2>/dev/null || break
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    echo "FAILED: openbox did not start" >&2
    exit 1
fi
"$1" --screenshot "$2"
status=$?
echo "the gallery ended with status $status"
exit $status

#!/usr/bin/env bash
# A selection in the gallery's Markdown sample on a real X server (with_xvfb's), under openbox:
# a triple click on the sample's heading, sent through the X server with xdotool, selects it in
# the app's opaque colour, and the heading's letters must still show through it. The screen is
# read before and after; the heading's dark pixels are counted in its row's box.
# usage: gallery_selection_check.sh GALLERY PNG_PREFIX   (QUENZA_SCALE: the window's scale)
# Leaves PNG_PREFIX_before.png and PNG_PREFIX_selected.png to look at.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../app/tests/window_test_helpers.sh"
gallery=$1
prefix=$2
scale=${QUENZA_SCALE:-1}
screenshot="$here/../../scripts/x11_screenshot"

start_openbox >/dev/null 2>&1 || { say "FAILED: openbox did not start"; exit 1; }
"$gallery" &
gallery_pid=$!
trap 'kill $gallery_pid $openbox_pid 2>/dev/null; wait $gallery_pid $openbox_pid 2>/dev/null' EXIT

window=$(find_window $patience --onlyvisible --name "^Quenza rich text gallery$") || {
    say "FAILED: the gallery's window did not show"
    exit 1
}
wait_idle $gallery_pid $patience || { say "FAILED: the gallery did not settle"; exit 1; }
origin_x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
origin_y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')

# The heading's row in the window, in logical pixels: the sample's frame starts 81 down, its
# text 23 in; "Rich text gallery" is about 220 wide.
box_x=$((origin_x + 23 * scale))
box_y=$((origin_y + 81 * scale))
box_w=$((220 * scale))
box_h=$((20 * scale))

# Prints the dark pixels and the selection-coloured ones (0xD3E5F7) in the box of a screenshot.
count() {
    python3 - "$1" $box_x $box_y $box_w $box_h <<'EOF'
import struct, sys, zlib
path, x0, y0, w, h = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, "rb").read()
pos, idat = 8, b""
while pos < len(data):
    n = struct.unpack(">I", data[pos:pos + 4])[0]
    kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        width = struct.unpack(">I", body[:4])[0]
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
raw = zlib.decompress(idat)
stride = 1 + width * 3  # x11_screenshot writes RGB rows without filters
dark = selected = 0
for y in range(y0, y0 + h):
    row = raw[y * stride + 1:(y + 1) * stride]
    for x in range(x0, x0 + w):
        r, g, b = row[3 * x:3 * x + 3]
        dark += r + g + b < 300
        selected += abs(r - 0xD3) < 6 and abs(g - 0xE5) < 6 and abs(b - 0xF7) < 6
print(dark, selected)
EOF
}

"$screenshot" "${prefix}_before.png" || exit 1
read -r ink_before _ < <(count "${prefix}_before.png")
say "the heading's dark pixels: $ink_before"
if [ "$ink_before" -lt $((300 * scale * scale)) ]; then
    say "FAILED: the heading is not where it was looked for"
    exit 1
fi

xdotool mousemove --window "$window" $((60 * scale)) $((91 * scale)) click --repeat 3 --delay 60 1
selected_shown() {
    wait_idle $gallery_pid $patience || return 1
    "$screenshot" "${prefix}_selected.png" || return 1
    read -r ink_after selection < <(count "${prefix}_selected.png")
    [ "$selection" -gt $((box_w * box_h / 4)) ]
}
if ! wait_for $patience selected_shown; then
    say "FAILED: the triple click did not select the heading"
    exit 1
fi
say "selected: $selection pixels of the selection colour, $ink_after dark pixels"
if [ "$ink_after" -lt $((ink_before * 9 / 10)) ]; then
    say "FAILED: the selection hides the heading's letters ($ink_after of $ink_before dark pixels left)"
    exit 1
fi
say "the selected heading stays legible"

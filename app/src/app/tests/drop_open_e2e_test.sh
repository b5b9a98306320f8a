#!/usr/bin/env bash
# A workbook dropped on the real application's window opens without a file chooser: the drop
# travels from the window through the page to the host as a dropped path.
#   drop_open_e2e_test.sh APP CONVERT DRAG_SOURCE
# A small helper window offers the file as a drag (text/uri-list), as a file manager does; the
# pointer is moved by XTEST, so the window system carries the drag like a user's.
app="$1"
convert_tool="$2"
drag_source="$3"
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

mkdir -p "$work/in folder #1"
workbook="$work/in folder #1/dropped map.xlsx"   # spaces and "#" must survive the trip
cat >"$work/Labels.jsn" <<'JSN'
{"InputBitLabels":{"nNumberOfLabels":1,"LabelsArray":[{"nLabelId":0,"nIndex":7,"sLabel":"DroppedSensor","sDescription":"","sOriginalName":"InputBit[7]"}]}}
JSN
"$convert_tool" "$work/Labels.jsn" "$workbook" 2>/dev/null || fail "could not make the workbook"

mkdir -p "$(dirname "$language_file")"
printf en >"$language_file"
start_and_capture main

"$drag_source" "$workbook" >"$work/drag.log" 2>&1 &
session_pids+=($!)
source_window="$(wait_for_window "drag source")"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$source_window")"
source_x=$((X + WIDTH / 2)) source_y=$((Y + HEIGHT / 2))
eval "$(xdotool getwindowgeometry --shell "$window")"
target_x=$((X + WIDTH / 2)) target_y=$((Y + HEIGHT / 2))

# Press on the source, move in steps (the drag starts after a few pixels), release on the page.
xdotool mousemove $source_x $source_y
sleep 0.3
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((source_x + (target_x - source_x) * step / 10)) $((source_y + (target_y - source_y) * step / 10))
    sleep 0.15
done
# The page answers through its web process whether it takes the drop; until that answer has
# reached the source, a release would cancel the drag. The pointer keeps moving meanwhile, as a
# hand does, so that every answer is followed by a fresh position.
accepted=""
for step in $(seq 600); do
    xdotool mousemove $((target_x + 5 + step % 2)) $((target_y + 5))
    grep -q '^accepted$' "$work/drag.log" && accepted=yes && break
    sleep 0.1
done
[ -n "$accepted" ] || fail "the window did not accept the drag: $(cat "$work/drag.log")"
xdotool mouseup 1

locate_word DroppedSensor 110 >/dev/null
if xdotool search --onlyvisible --name '^Open Excel$' >/dev/null 2>&1; then
    fail "a file chooser opened for a dropped file"
fi
close_and_expect_exit_0 main
echo PASS

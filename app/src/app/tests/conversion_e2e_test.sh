#!/usr/bin/env bash
# One whole conversion through the real application's page, driven as a user would: open a
# workbook through the file chooser, edit a description, standardise the names, save a label file
# through the save chooser, and read the file back; then close the window just after asking for
# another save.
#   conversion_e2e_test.sh APP CONVERT
# The window is read by OCR (captions in English) and by colour; the program has no test switch.
app="$1"
convert_tool="$2"
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

# The workbook to open, made from a label file by the command-line converter.
mkdir -p "$work/in" "$work/out"
cat >"$work/in/Labels.jsn" <<'JSN'
{"InputBitLabels":{"nNumberOfLabels":1,"LabelsArray":[{"nLabelId":0,"nIndex":0,"sLabel":"XStart","sDescription":"start button","sOriginalName":"InputBit[0]"}]},
 "OutputBitLabels":{"nNumberOfLabels":1,"LabelsArray":[{"nLabelId":0,"nIndex":1,"sLabel":"xLampRed","sDescription":"red lamp","sOriginalName":"OutputBit[1]"}]}}
JSN
"$convert_tool" "$work/in/Labels.jsn" "$work/in/io-map.xlsx" 2>/dev/null || fail "could not make the workbook"

mkdir -p "$(dirname "$language_file")"
printf en >"$language_file"
start_and_capture main

# Open: the primary button in the header bar, then the open chooser.
open_button="$(locate_colour '#195c87' 970x45+0+0)"
[ -n "$open_button" ] || fail "no primary button in the header bar"
click_at $open_button
answer_file_chooser "Open Excel" "$work/in/io-map.xlsx"
locate_word XStart 110 >/dev/null

# Edit the first row's description.
at="$(locate_word start 110)"
click_at $at
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "edited by test"
xdotool key Tab

# Standardise and apply the proposals: Apply is the primary button left of Cancel.
at="$(locate_word Standardize 40 90)"
click_at $at
read -r cancel_x cancel_y <<<"$(locate_word Cancel 150)"
apply_button="$(locate_colour '#195c87' "${cancel_x}x30+0+$((cancel_y - 15))")"
[ -n "$apply_button" ] || fail "no Apply button beside Cancel"
click_at $apply_button
locate_word yLampRed 110 >/dev/null

# Save as a label file through the save chooser.
save_button="$(locate_word Save 0 45)"
click_at $save_button
answer_file_chooser "Save JSN" "$work/out/Labels.jsn"
for _ in $(seq 600); do [ -f "$work/out/Labels.jsn" ] && break; sleep 0.1; done
[ -f "$work/out/Labels.jsn" ] || fail "no label file written"
ls -A "$work/out" | grep -q '^\.tmp' && fail "a temporary file was left beside the label file"

rows="$("$convert_tool" open "$work/out/Labels.jsn" 2>/dev/null)"
expected='[{"kind":"InputBit","index":0,"label":"xStart","desc":"edited by test","original":"InputBit[0]"},{"kind":"OutputBit","index":1,"label":"yLampRed","desc":"red lamp","original":"OutputBit[1]"}]'
[ "$rows" = "$expected" ] || fail "the saved label file reads back as $rows"

# Close the window right after a second save has been asked for: the process must still finish
# that save, whole, before it ends with exit code 0.
# The button stays where it was (its caption, focused now, reads badly).
click_at $save_button
answer_file_chooser "Save JSN" "$work/out/again.jsn"
close_and_expect_exit_0 main
[ -f "$work/out/again.jsn" ] || fail "the save asked for before the close was not written"
[ "$("$convert_tool" open "$work/out/again.jsn" 2>/dev/null)" = "$expected" ] || fail "the save finished during the close is not whole"
ls -A "$work/out" | grep -q '^\.tmp' && fail "a temporary file was left behind by the close"
echo PASS

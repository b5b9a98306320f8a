#!/usr/bin/env bash
# The usual keys in the real window (WebKitGTK leaves some of them to the page): Ctrl+Z undoes the
# typing in a field, Escape puts a cell's text back, Ctrl+W closes a window with nothing unsaved
# at once, and Ctrl+Q asks first while there are unsaved edits. The title names the open file and
# shows whether it is changed.
#   keys_e2e_test.sh APP CONVERT
app="$1"
convert_tool="$2"
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

mkdir -p "$work/in"
cat >"$work/in/Labels.jsn" <<'JSN'
{"InputBitLabels":{"nNumberOfLabels":1,"LabelsArray":[{"nLabelId":0,"nIndex":0,"sLabel":"XStart","sDescription":"start button","sOriginalName":"InputBit[0]"}]}}
JSN
"$convert_tool" "$work/in/Labels.jsn" "$work/in/io-map.xlsx" 2>/dev/null || fail "could not make the workbook"
mkdir -p "$(dirname "$language_file")"
printf en >"$language_file"

named="io-map.xlsx — $title"
title_becomes() {
    for _ in $(seq 100); do [ "$(xdotool getwindowname "$window")" = "$1" ] && return 0; sleep 0.1; done
    fail "$2: the title reads \"$(xdotool getwindowname "$window")\", not \"$1\""
}
open_workbook() {
    click_at $(locate_colour '#195c87' 970x45+0+0)
    answer_file_chooser "Open Excel" "$work/in/io-map.xlsx"
    locate_word XStart 110 >/dev/null
    title_becomes "$named" "a table just opened"
}
exit_code_after_close() {
    local status=0
    for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "$1 did not close the application"
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "exit code $status after $1"
}

start_and_capture keys
open_workbook
# Into the description cell, at the end of its text.
click_at $(locate_word start 110)
xdotool key --clearmodifiers End
xdotool type --delay 15 " now"
title_becomes "*$named" "typing"
xdotool key --clearmodifiers ctrl+z
title_becomes "$named" "Ctrl+Z in the field"
xdotool type --delay 15 " again"
title_becomes "*$named" "typing again"
xdotool key --clearmodifiers Escape
title_becomes "$named" "Escape in the cell"
locate_word button 110 >/dev/null
words="$(read_words | awk '{ printf "%s ", $5 }')"
grep -q 'again' <<<"$words" && fail "Escape left the typed text in the cell: $words"

# Nothing unsaved: Ctrl+W closes at once.
xdotool key --clearmodifiers ctrl+w
exit_code_after_close "Ctrl+W"

# With an unsaved edit Ctrl+Q asks first; Escape keeps the window.
start_and_capture asked
open_workbook
click_at $(locate_word start 110)
xdotool key --clearmodifiers End
xdotool type --delay 15 " edited"
xdotool key Tab
title_becomes "*$named" "an edit"
asked() {
    local text=""
    for _ in $(seq 30); do
        import -window root "$work/question.png"
        text="$(tesseract "$work/question.png" - -l eng 2>/dev/null | tr '\n' ' ')"
        grep -q 'Discard the changes' <<<"$text" && return 0
        sleep 1
    done
    fail "no question before closing; the screen reads: $text"
}
xdotool key --clearmodifiers ctrl+q
asked
xdotool key Escape
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "Escape in the question closed the application"
xdotool key --clearmodifiers ctrl+q
asked
xdotool key Tab Return
exit_code_after_close "discarding"
echo PASS

#!/usr/bin/env bash
# Closing the real application with edits that were not saved: the window's title names the open
# file and carries the page's "*", the close asks first (Escape and Return keep the window and the edits), and
# discarding closes it with exit code 0.
#   unsaved_close_e2e_test.sh APP CONVERT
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

start_and_capture unsaved
open_button="$(locate_colour '#195c87' 970x45+0+0)"
click_at $open_button
answer_file_chooser "Open Excel" "$work/in/io-map.xlsx"
locate_word XStart 110 >/dev/null
# The title names the open file.
[ "$(xdotool getwindowname "$window")" = "io-map.xlsx — $title" ] || fail "a table just opened is not titled by its file, or is marked unsaved: $(xdotool getwindowname "$window")"

# Edit the first row's description.
at="$(locate_word start 110)"
click_at $at
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "edited by test"
xdotool key Tab
for _ in $(seq 100); do [ "$(xdotool getwindowname "$window")" = "*io-map.xlsx — $title" ] && break; sleep 0.1; done
[ "$(xdotool getwindowname "$window")" = "*io-map.xlsx — $title" ] || fail "the window's title does not mark the edit: $(xdotool getwindowname "$window")"

# The question, read off the screen, until it shows.
wait_for_question() {
    local text=""
    for _ in $(seq 30); do
        import -window root "$work/question.png"
        text="$(tesseract "$work/question.png" - -l eng 2>/dev/null | tr '\n' ' ')"
        grep -q 'Discard the changes' <<<"$text" && return 0
        sleep 1
    done
    fail "no question before closing; the screen reads: $text"
}
question_gone() {
    for _ in $(seq 30); do
        import -window root "$work/question.png"
        tesseract "$work/question.png" - -l eng 2>/dev/null | grep -q 'Discard the changes' || return 0
        sleep 1
    done
    fail "the question did not go"
}

# Escape, then Return (the default answer): the window and the edit stay.
for answer in Escape Return; do
    wmctrl -c "$title" || fail "wmctrl could not ask the window to close"
    wait_for_question
    xdotool key "$answer"
    question_gone
    kill -0 "$app_pid" 2>/dev/null || fail "$answer closed the application"
    locate_word edited 110 >/dev/null
done

# Discarding closes it.
wmctrl -c "$title" || fail "wmctrl could not ask the window to close"
wait_for_question
xdotool key Tab Return
status=0
for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "discarding did not close the application"
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit code $status after discarding"

# Nothing unsaved: the close asks nothing.
start_and_capture clean
close_and_expect_exit_0 clean
echo PASS

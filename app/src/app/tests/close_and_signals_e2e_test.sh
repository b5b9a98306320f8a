#!/usr/bin/env bash
# The real application, driven as a user and a desktop session would: a name typed into the open
# chooser that does not exist, a close request that comes just after Return in the save chooser,
# and the session's signals (SIGTERM, SIGINT, SIGHUP) during a save and while a chooser is open.
#   close_and_signals_e2e_test.sh APP CONVERT
# Every save asked for must be written whole, no temporary file may stay, and the process must end
# with exit code 0.
app="$1"
convert_tool="$2"
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

mkdir -p "$work/in" "$work/out"
cat >"$work/in/Labels.jsn" <<'JSN'
{"InputBitLabels":{"nNumberOfLabels":1,"LabelsArray":[{"nLabelId":0,"nIndex":0,"sLabel":"XStart","sDescription":"start button","sOriginalName":"InputBit[0]"}]}}
JSN
"$convert_tool" "$work/in/Labels.jsn" "$work/in/io-map.xlsx" 2>/dev/null || fail "could not make the workbook"
expected='[{"kind":"InputBit","index":0,"label":"XStart","desc":"start button","original":"InputBit[0]"}]'
mkdir -p "$(dirname "$language_file")"
printf en >"$language_file"

# Waits for the application to end; its exit code must be 0 and no error may be written.
expect_exit_0() {
    local status=0
    for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "$1: the application did not end"
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "$1: exit code $status"
}

open_workbook() {
    start_and_capture "$1"
    open_button="$(locate_colour '#195c87' 970x45+0+0)"
    [ -n "$open_button" ] || fail "no primary button in the header bar"
    click_at $open_button
    answer_file_chooser "Open Excel" "$work/in/io-map.xlsx"
    locate_word XStart 110 >/dev/null
}

expect_saved() {
    [ -f "$1" ] || fail "$2: the save asked for was not written"
    [ "$("$convert_tool" open "$1" 2>/dev/null)" = "$expected" ] || fail "$2: the saved file is not whole"
    if ls -A "$work/out" | grep -q '^\.tmp'; then fail "$2: a temporary file was left behind"; fi
}

# 1. A missing name typed into the open chooser: a notice names it, the chooser comes back, and
# no open is attempted (the status line shows no error).
open_workbook missing
click_at $open_button
type_into_chooser "Open Excel" "$work/in/nope.xlsx"
notice=""
for _ in $(seq 30); do
    import -window root "$work/notice.png"
    notice="$(tesseract "$work/notice.png" - -l eng 2>/dev/null | tr '\n' ' ')"
    grep -q 'nope.*not found' <<<"$notice" && break
    sleep 1
done
grep -q 'nope.*not found' <<<"$notice" || fail "no notice that nope.xlsx was not found; the screen reads: $notice"
xdotool key Return
wait_for_window "Open Excel" >/dev/null
xdotool key Escape
chooser_gone "Open Excel"
sleep 1
words="$(read_words | awk '{ printf "%s ", $5 }')"
grep -qi 'error' <<<"$words" && fail "the missing file was opened anyway: $words"
close_and_expect_exit_0 missing

# 2. A close request that comes just after Return in the save chooser (while GTK is still writing
# its list of recent files) is kept: the save is written and the window closes.
open_workbook close
save_button="$(locate_word Save 0 45)"
click_at $save_button
type_into_chooser "Save JSN" "$work/out/close.jsn"
sleep 0.2
wmctrl -c "$title" || fail "wmctrl could not ask the window to close"
expect_exit_0 "close after Return"
expect_saved "$work/out/close.jsn" "close after Return"

# 3. The session's signals during a save: the window goes, the save finishes, exit code 0.
for signal in TERM INT HUP; do
    open_workbook "signal-$signal"
    save_button="$(locate_word Save 0 45)"
    click_at $save_button
    type_into_chooser "Save JSN" "$work/out/$signal.jsn"
    chooser_gone "Save JSN"
    kill -s "$signal" "$app_pid"
    expect_exit_0 "SIG$signal during a save"
    expect_saved "$work/out/$signal.jsn" "SIG$signal during a save"
done

# 4. A signal while a chooser is open cancels it and ends the application at once.
start_and_capture chooser-signal
open_button="$(locate_colour '#195c87' 970x45+0+0)"
click_at $open_button
wait_for_window "Open Excel" >/dev/null
kill -s TERM "$app_pid"
expect_exit_0 "SIGTERM while a chooser is open"
echo PASS

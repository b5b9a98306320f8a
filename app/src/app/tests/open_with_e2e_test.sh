#!/usr/bin/env bash
# "Open with": the real application started with a file shows its rows, in the direction the
# file's kind belongs to; a missing file shows the usual error in the status line; two files are
# refused in a notice before any main window, with exit code 2.
#   open_with_e2e_test.sh APP CONVERT
app="$(realpath "$1")"
convert_tool="$2"
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

mkdir -p "$work/in" "$work/other folder"
cat >"$work/in/Labels.jsn" <<'JSN'
{"InputBitLabels":{"nNumberOfLabels":1,"LabelsArray":[{"nLabelId":0,"nIndex":0,"sLabel":"XStart","sDescription":"start button","sOriginalName":"InputBit[0]"}]}}
JSN
cat >"$work/in/Other.jsn" <<'JSN'
{"OutputBitLabels":{"nNumberOfLabels":1,"LabelsArray":[{"nLabelId":0,"nIndex":3,"sLabel":"yLampGreen","sDescription":"green lamp","sOriginalName":"OutputBit[3]"}]}}
JSN
"$convert_tool" "$work/in/Other.jsn" "$work/other folder/io-map.XLSX" 2>/dev/null || fail "could not make the workbook"
mkdir -p "$(dirname "$language_file")"
printf en >"$language_file"

# Starts the application with the arguments given and waits for its window.
start_with() {
    local shot="$1"
    shift
    "$app" "$@" >"$work/$shot.out" 2>"$work/$shot.err" &
    app_pid=$!
    window="$(wait_for_window "$title")"
}

# A label file: the JSN -> Excel direction, with the file's rows. Started from another folder
# with a relative path, as a terminal user would.
cd "$work/in"
start_with jsn Labels.jsn
cd - >/dev/null
# The page takes a label file only in that direction: its rows show that it was switched.
locate_word XStart 110 >/dev/null
close_and_expect_exit_0 jsn

# A workbook (upper-case extension, a space in its folder): Excel -> JSN, with its rows.
start_with xlsx "$work/other folder/io-map.XLSX"
locate_word yLampGreen 110 >/dev/null
close_and_expect_exit_0 xlsx

# A file that is not there: the usual error, in the status line.
start_with missing "$work/in/nope.jsn"
locate_word 'os' 600 >/dev/null
words="$(read_words | awk '{ printf "%s ", $5 }')"
grep -q 'directory' <<<"$words" || fail "no error for the missing file in the status line: $words"
close_and_expect_exit_0 missing

# A file of another kind: the page refuses it as it refuses such a drop.
printf 'notes' >"$work/in/notes.txt"
start_with other "$work/in/notes.txt"
locate_word 'direction' 600 >/dev/null
close_and_expect_exit_0 other

# Two files: refused on standard error and in a notice window (no terminal is at hand when a
# file manager starts the program), exit code 2 once the notice is closed, no main window.
status=0
"$app" "$work/in/Labels.jsn" "$work/in/Other.jsn" >"$work/two.out" 2>"$work/two.err" &
app_pid=$!
notice="$(wait_for_window "$title")"
words=""
for _ in $(seq 30); do
    import -window "$notice" "$work/notice.png" 2>/dev/null || true
    words="$(tesseract "$work/notice.png" - -l eng 2>/dev/null | tr '\n' ' ')"
    grep -q 'Only one file can be opened at a time, 2 were given' <<<"$words" && break
    sleep 1
done
grep -q 'Only one file can be opened at a time, 2 were given' <<<"$words" || fail "two files: the notice reads $words"
if xdotool search --onlyvisible --name "Kestrel Label Generator" 2>/dev/null | grep -v "^$notice\$" | grep -q .; then
    fail "a main window was shown for two files"
fi
xdotool windowactivate --sync "$notice" 2>/dev/null || true
xdotool key --clearmodifiers Return
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 2 ] || fail "two files: exit code $status"
grep -q '^Error: only one file can be opened at a time, 2 were given$' "$work/two.err" ||
    fail "two files: standard error reads $(cat "$work/two.err")"
echo PASS

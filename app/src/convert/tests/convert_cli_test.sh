#!/usr/bin/env bash
# Drives kestrel-convert as a user would: exit codes, outputs and error texts.
set -u
convert="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

printf '\xEF\xBB\xBF\xEF\xBB\xBF{"DVarLabels":{"LabelsArray":[{"nIndex":3,"sLabel":"d"}]},"InputBitLabels":{"LabelsArray":[{"nLabelId":7,"nIndex":1,"sLabel":"b","sDescription":"x","sOriginalName":"InputBit[1]","junk":[]}]}}' >"$work/in.jsn"

out="$("$convert" open "$work/in.jsn")"; code=$?
check "open rows" '[{"kind":"InputBit","index":1,"label":"b","desc":"x","original":"InputBit[1]"},{"kind":"DVar","index":3,"label":"d","desc":"","original":""}]' "$out"
check "open exit" 0 "$code"

: >"$work/empty.jsn"
err="$("$convert" open "$work/empty.jsn" 2>&1 >/dev/null)"; code=$?
check "empty file" "EOF while parsing a value at line 1 column 0" "$err"
check "empty exit" 1 "$code"

printf '\xFF\xFE{\0}\0' >"$work/utf16.jsn"
check "utf16" "stream did not contain valid UTF-8" "$("$convert" open "$work/utf16.jsn" 2>&1)"
check "missing" "No such file or directory (os error 2)" "$("$convert" open "$work/none.jsn" 2>&1)"

# Two-path conversion, and the written file converts again to identical bytes.
"$convert" "$work/in.jsn" "$work/out.JSN"; check "convert exit" 0 "$?"
"$convert" "$work/out.JSN" "$work/again.jsn"
cmp -s "$work/out.JSN" "$work/again.jsn"; check "rewrite identical" 0 "$?"
check "no final newline" "}" "$(tail -c 1 "$work/out.JSN")"

# Save from a request on standard input; an empty rows array writes eleven empty groups.
echo '{"ext":"jsn","rows":[]}' | "$convert" save "$work/empty-out.jsn"; check "save exit" 0 "$?"
check "eleven groups" 11 "$(grep -c '"nNumberOfLabels": 0' "$work/empty-out.jsn")"

# A failing save leaves the existing target as it was, and no temporary file.
printf 'keep me' >"$work/target.jsn"
err="$(echo '{"ext":"xlsm","rows":[]}' | "$convert" save "$work/target.jsn" 2>&1)"; code=$?
check "bad ext" "Unsupported format" "$err"
check "bad ext exit" 1 "$code"
check "target kept" "keep me" "$(cat "$work/target.jsn")"
check "no temp" "" "$(ls -A "$work" | grep '^\.tmp' || true)"
check "missing rows" "Missing entries" "$(echo '{"ext":"xlsm"}' | "$convert" save "$work/target.jsn" 2>&1)"
check "bad request" "expected value at line 1 column 1" "$(echo 'x' | "$convert" save "$work/target.jsn" 2>&1)"
check "unknown output" "Unsupported format" "$("$convert" "$work/in.jsn" "$work/out.txt" 2>&1)"

# Usage errors.
"$convert" >/dev/null 2>&1; check "no args" 2 "$?"
"$convert" a b --format >/dev/null 2>&1; check "format without value" 2 "$?"
"$convert" --bogus a b >/dev/null 2>&1; check "unknown option" 2 "$?"
"$convert" --help | grep -q 'kestrel-convert \[--format FORMAT\] \[--report\] \[--\] INPUT OUTPUT'; check "help" 0 "$?"
"$convert" --help >/dev/full 2>/dev/null; check "help onto a full device" 1 "$?"

# Standard output is checked like any file: a full device is a failure, not a cut-off success.
err="$("$convert" open "$work/in.jsn" 2>&1 >/dev/full)"; code=$?
check "open onto a full device" "could not write to standard output: No space left on device (os error 28)" "$err"
check "open onto a full device exit" 1 "$code"

# A pipe is refused at once instead of waited on; a device such as /dev/zero is not read.
mkfifo "$work/pipe.jsn"
ln -s /dev/zero "$work/zero.jsn"
for name in pipe.jsn zero.jsn; do
  err="$(timeout 10 "$convert" open "$work/$name" 2>&1)"; code=$?
  check "open $name" "the path names a device or a pipe, not a file" "$err"
  check "open $name exit" 1 "$code"
done

# A target that is a link stays one; the file it names gets the output, its temporary file
# beside it. A dangling link's file is made.
mkdir -p "$work/a" "$work/b"
printf 'old' >"$work/b/real.jsn"
ln -s ../b/real.jsn "$work/a/link.jsn"
"$convert" "$work/in.jsn" "$work/a/link.jsn"; check "convert onto a link" 0 "$?"
check "link kept" "../b/real.jsn" "$(readlink "$work/a/link.jsn")"
cmp -s "$work/out.JSN" "$work/b/real.jsn"; check "linked file replaced" 0 "$?"
ln -s ../b/made.jsn "$work/a/dangling.jsn"
"$convert" "$work/in.jsn" "$work/a/dangling.jsn"; check "convert onto a dangling link" 0 "$?"
cmp -s "$work/out.JSN" "$work/b/made.jsn"; check "dangling link's file made" 0 "$?"
check "dangling link kept" "../b/made.jsn" "$(readlink "$work/a/dangling.jsn")"

# Anything but a regular file is refused as the output, and stays what it was.
ln -s /dev/null "$work/null.jsn"
mkdir "$work/folder.jsn"
for name in pipe.jsn null.jsn; do
  err="$(timeout 10 "$convert" "$work/in.jsn" "$work/$name" 2>&1)"; code=$?
  check "output $name" "failed to persist temporary file: the path names a device or a pipe, not a file" "$err"
  check "output $name exit" 1 "$code"
done
check "output folder" "failed to persist temporary file: Is a directory (os error 21)" \
  "$("$convert" "$work/in.jsn" "$work/folder.jsn" 2>&1)"
[ -p "$work/pipe.jsn" ]; check "pipe stays a pipe" 0 "$?"
check "no temporary files" "" "$(find "$work" -name '.tmp*')"

# "--" ends the options, so names that look like options can be converted.
cp "$work/in.jsn" "$work/--format.jsn"
(cd "$work" && "$convert" -- --format.jsn --out.jsn); check "-- ends the options" 0 "$?"
cmp -s "$work/out.JSN" "$work/--out.jsn"; check "-- output" 0 "$?"
(cd "$work" && "$convert" open -- --format.jsn >/dev/null); check "open --" 0 "$?"
(cd "$work" && "$convert" --format.jsn x.jsn >/dev/null 2>&1); check "option-like name without --" 2 "$?"

# An error about a path with a line break or other controls stays on one line.
err="$(echo '{"ext":"jsn","rows":[]}' | "$convert" save "$work/no
such/x.jsn" 2>&1)"
check "one line" 1 "$(printf '%s\n' "$err" | wc -l)"
case "$err" in *'no\nsuch/.tmp'*) check "newline shown escaped" 0 0 ;; *) check "newline shown escaped" "no\\nsuch/.tmp" "$err" ;; esac

# A workbook has no place for analog labels: the save succeeds and says how many were left out.
printf '{"AdLabels":{"LabelsArray":[{"nIndex":1},{"nIndex":2}]},"DaLabels":{"LabelsArray":[{"nIndex":1}]},"InputBitLabels":{"LabelsArray":[{"nIndex":1,"sLabel":"b"}]}}' >"$work/analog.jsn"
err="$("$convert" "$work/analog.jsn" "$work/analog.xlsx" 2>&1)"; code=$?
check "unplaced warning" "warning: 3 labels have no place in this template and were left out (Ad, Da)" "$err"
check "unplaced exit" 0 "$code"
err="$(printf '{"ext":"xlsx","format":"20_Byte","rows":[{"kind":"OutputBit","index":2048}]}' | "$convert" save "$work/byte.xlsx" 2>&1)"
check "unplaced warning, one" "warning: 1 label has no place in this template and was left out (OutputBit)" "$err"
check "label file leaves nothing out" "" "$("$convert" "$work/analog.jsn" "$work/analog-out.jsn" 2>&1)"

tab="$(printf '\t')"

# --report prints the account on standard output, one label a line, fields separated by tabs;
# the warning stays on standard error. Nothing left out: nothing printed.
out="$("$convert" "$work/analog.jsn" "$work/analog.xlsx" --report 2>"$work/analog.err")"; code=$?
check "report lines" "Ad${tab}1${tab}noRow
Ad${tab}2${tab}noRow
Da${tab}1${tab}noRow" "$out"
check "report exit" 0 "$code"
check "report keeps the warning" "warning: 3 labels have no place in this template and were left out (Ad, Da)" "$(cat "$work/analog.err")"
check "report of a save that keeps all" "" "$("$convert" --report "$work/in.jsn" "$work/report-none.xlsx" 2>&1)"
err="$("$convert" --report "$work/analog.jsn" "$work/analog.xlsx" 2>&1 >/dev/full)"; code=$?
check "report onto a full device" "warning: 3 labels have no place in this template and were left out (Ad, Da)
could not write to standard output: No space left on device (os error 28)" "$err"
check "report onto a full device exit" 1 "$code"

# Rows whose kind is none of the eleven (IVar for a variable kind) have no group in a label file:
# the save keeps its bytes and its exit code, and names each such kind with its number of rows.
request='{"ext":"jsn","rows":[{"kind":"IVar","index":2,"label":"a"},{"kind":"InputBit","index":1,"label":"b"},{"kind":"IVar","index":1},{"kind":"Foo","index":0},{"kind":"IVar","index":"x"},{"kind":"ivar","index":3}]}'
out="$(printf '%s' "$request" | "$convert" save --report "$work/ivar.jsn" 2>"$work/ivar.err")"; code=$?
check "unknown kinds exit" 0 "$code"
check "unknown kinds warning" "warning: rows of unknown kinds were left out: Foo (1 row), IVar (3 rows), ivar (1 row)" "$(cat "$work/ivar.err")"
check "unknown kinds report" "Foo${tab}0${tab}unknownKind
IVar${tab}${tab}unknownKind
IVar${tab}1${tab}unknownKind
IVar${tab}2${tab}unknownKind
ivar${tab}3${tab}unknownKind" "$out"
printf '{"ext":"jsn","rows":[{"kind":"InputBit","index":1,"label":"b"}]}' | "$convert" save "$work/no-ivar.jsn"
cmp -s "$work/ivar.jsn" "$work/no-ivar.jsn"; check "unknown kinds: the same label file" 0 "$?"
err="$(printf '{"ext":"xlsx","rows":[{"kind":"IVar","index":2},{"kind":"InputBit","index":1},{"kind":"IVar","index":1}]}' |
  "$convert" save "$work/ivar.xlsx" 2>&1)"; code=$?
check "unknown kinds in a workbook" "warning: rows of unknown kinds were left out: IVar (2 rows)" "$err"
check "unknown kinds in a workbook exit" 0 "$code"

# check writes nothing and prints the account the conversion would report: a label file as the
# workbook of the format, exit 1 when a label would not be kept, 0 when every one would.
printf '{"InputBitLabels":{"LabelsArray":[{"nIndex":16,"sLabel":"bit16","sDescription":"b"},{"nIndex":2048,"sLabel":"high"}]},"InputByteLabels":{"LabelsArray":[{"nIndex":2,"sLabel":"byte2","sDescription":"d"},{"nIndex":300,"sLabel":"far"}]},"InputWordLabels":{"LabelsArray":[{"nIndex":1,"sLabel":"w1","sDescription":"Speed (2 words)"},{"nIndex":2,"sLabel":"w2"},{"nIndex":7,"sLabel":"w7"}]},"AdLabels":{"LabelsArray":[{"nIndex":0,"sLabel":"a0"}]}}' >"$work/mixed.jsn"
before="$(ls -A "$work" | wc -l)"
for format in 20_Word 20_Byte 64_Word 64_Byte; do
  report="$("$convert" "$work/mixed.jsn" "$work/mixed-$format.xlsx" --format "$format" --report 2>/dev/null)"
  before="$(ls -A "$work" | wc -l)"
  out="$("$convert" check "$work/mixed.jsn" --format "$format")"; code=$?
  check "check $format: the conversion's account" "$report" "$out"
  check "check $format exit" 1 "$code"
  check "check $format writes nothing" "$before" "$(ls -A "$work" | wc -l)"
done
check "check: all kept" "" "$("$convert" check "$work/in.jsn" 2>&1)"
"$convert" check -- "$work/in.jsn"; check "check: all kept exit" 0 "$?"

# Names the controller would not take, and addresses two rows share (a label file may hold them;
# a workbook save refuses them, so the account is made of the first row of each).
printf '{"InputBitLabels":{"LabelsArray":[{"nIndex":1,"sLabel":"DOOR_OPEN"},{"nIndex":2,"sLabel":"ABCDEFGHIJKLMNOPQRSTU"},{"nIndex":1,"sLabel":"DOOR_OPEN"},{"nIndex":3,"sLabel":"door_open"}]},"AdLabels":{"LabelsArray":[{"nIndex":0,"sLabel":"a"}]}}' >"$work/names.jsn"
out="$("$convert" check "$work/names.jsn" --format 20_Word)"; code=$?
check "check names" "Ad${tab}0${tab}noRow
InputBit${tab}2${tab}tooLong${tab}21${tab}20
InputBit${tab}1${tab}duplicateName${tab}DOOR_OPEN
InputBit${tab}1${tab}duplicateName${tab}DOOR_OPEN
InputBit${tab}1${tab}duplicateAddress${tab}2" "$out"
check "check names exit" 1 "$code"
out="$("$convert" check "$work/names.jsn" --format 64_Word)"
check "check names within 64" "Ad${tab}0${tab}noRow
InputBit${tab}1${tab}duplicateName${tab}DOOR_OPEN
InputBit${tab}1${tab}duplicateName${tab}DOOR_OPEN
InputBit${tab}1${tab}duplicateAddress${tab}2" "$out"

# A workbook is checked as the label file it would become: that holds every kind the workbook
# gives, so only names and addresses can be wrong.
"$convert" check "$work/analog.xlsx" --format 20_Byte; check "check of a workbook exit" 0 "$?"
printf '{"ext":"xlsx","rows":[{"kind":"InputBit","index":0,"label":"ABCDEFGHIJKLMNOPQRSTU"},{"kind":"Ad","index":0}]}' | "$convert" save "$work/long.xlsx" 2>/dev/null
out="$("$convert" check "$work/long.xlsx")"; code=$?
check "check of a workbook" "InputBit${tab}0${tab}tooLong${tab}21${tab}20" "$out"
check "check of a workbook exit 1" 1 "$code"

# A save that would fail says why, as the conversion would, and the name checks still print.
long_desc="$(head -c 32768 /dev/zero | tr '\0' x)"
printf '{"InputBitLabels":{"LabelsArray":[{"nIndex":1,"sLabel":"ABCDEFGHIJKLMNOPQRSTU","sDescription":"%s"}]}}' "$long_desc" >"$work/too-long.jsn"
out="$("$convert" check "$work/too-long.jsn" 2>"$work/too-long.err")"; code=$?
check "check of a failing save" "InputBit${tab}1${tab}tooLong${tab}21${tab}20" "$out"
check "check of a failing save: why" 'The text of "InputBit"[1] has 32768 characters, more than the 32767 that a spreadsheet cell holds' "$(cat "$work/too-long.err")"
check "check of a failing save exit" 1 "$code"
check "check of a missing file" "No such file or directory (os error 2)" "$("$convert" check "$work/none.jsn" 2>&1)"

# Wrong usage of the commands and their options.
for usage in "check" "check a b" "check --report a" "check a --format" "save --format 20_Word a" "open --report a" "--report a"; do
  # shellcheck disable=SC2086
  "$convert" $usage >/dev/null 2>&1; check "usage: $usage" 2 "$?"
done
"$convert" --help | grep -q 'kestrel-convert check \[--format FORMAT\] INPUT'; check "help names check" 0 "$?"
"$convert" --help | grep -q -- '--report prints'; check "help names --report" 0 "$?"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"

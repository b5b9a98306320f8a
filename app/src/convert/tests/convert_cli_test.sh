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
"$convert" --help | grep -q 'kestrel-convert INPUT OUTPUT'; check "help" 0 "$?"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"

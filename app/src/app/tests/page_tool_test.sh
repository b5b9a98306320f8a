#!/usr/bin/env bash
# kestrel-page writes the page the application shows, for each language; the build's Korean copy
# is that same page.
#   page_tool_test.sh KESTREL_PAGE BUILT_KOREAN_PAGE
set -euo pipefail
tool="$1"
built="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for code in ko en zh vi; do
    "$tool" "$code" "$work/$code.html" || fail "kestrel-page $code failed"
    [ "$(grep -c "const initialLanguage=\"$code\";" "$work/$code.html")" -eq 1 ] || fail "no language line for $code"
    grep -q '^<!doctype html>' "$work/$code.html" || fail "$code page does not start with the doctype"
    [ ! -e "$work/$code.html.part" ] || fail "temporary file left behind"
done
cmp -s "$work/ko.html" "$built" || fail "$built is not the page kestrel-page writes for ko"
cmp -s <(sed 's/const initialLanguage="en";/const initialLanguage="ko";/' "$work/en.html") "$work/ko.html" ||
    fail "the pages differ in more than the language line"

for bad in "" fr KO en-US; do
    status=0
    "$tool" "$bad" "$work/bad.html" 2>/dev/null || status=$?
    [ "$status" -eq 2 ] || fail "kestrel-page \"$bad\" gave exit code $status, not 2"
    [ ! -e "$work/bad.html" ] || fail "kestrel-page \"$bad\" wrote a page"
done
status=0
"$tool" ko "$work/missing/folder/page.html" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] && grep -q '^Error: ' "$work/err" || fail "an unwritable target must fail with exit code 1"
echo PASS

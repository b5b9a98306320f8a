#!/usr/bin/env bash
# End to end: the real application on a private X server with a window manager and a fresh data
# folder. It must show its window with the rendered page, end with exit code 0 when the window
# manager asks it to close, and start in English once "en" is stored.
#   app_window_test.sh APP
# The page's language is read off the screenshot (OCR): the shipped program has no test switch.
app="$1"
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

# The captions, read off the header part of a fresh screenshot (kept as $work/$1.png), enlarged
# for the OCR, until they contain the pattern $2; up to a minute, since a loaded machine may
# still be drawing the page.
read_captions() {
    local text=""
    for _ in $(seq 30); do
        import -window "$window" "$work/$1.png"
        convert "$work/$1.png" -crop 970x80+0+0 +repage -resize 300% -colorspace Gray "$work/$1-header.png"
        text="$(tesseract "$work/$1-header.png" - -l eng 2>/dev/null | tr '\n' ' ')"
        grep -qE "$2" <<<"$text" && break
        sleep 1
    done
    echo "$text"
}
# Captions of the English page that read reliably (dark text on light buttons).
english_captions='Select all|Clear selection|Standardize|Undo|Save JSN'

start_and_capture korean
geometry="$(xwininfo -id "$window")"
grep -q 'Width: 970' <<<"$geometry" || fail "client width is not 970: $geometry"
grep -q 'Height: 650' <<<"$geometry" || fail "client height is not 650: $geometry"
# The window's icon list: every size of the icon file, largest first.
icon_sizes="$(xprop -len 2000000 -id "$window" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //' | tr -d ' ' |
    tr ',' '\n' | awk '{ a[NR - 1] = $1 } END { i = 0; while (i + 1 < NR) { printf "%s ", a[i]; i += 2 + a[i] * a[i + 1] } }')"
[ "$icon_sizes" = "256 128 96 80 72 64 56 48 40 36 32 28 24 20 16 " ] || fail "window icon sizes: $icon_sizes"
xprop -id "$window" WM_CLASS | grep -q '"Kestrel_Label_Gen", "Kestrel_Label_Gen"' ||
    fail "the window class does not match the menu entry's StartupWMClass: $(xprop -id "$window" WM_CLASS)"
korean="$(read_captions korean Korean)"
echo "first start reads: $korean"
grep -q 'Korean' <<<"$korean" || fail "the first start does not show Korean in the language picker"
grep -qE "$english_captions" <<<"$korean" && fail "the first start shows English captions"
close_and_expect_exit_0 korean
[ ! -e "$language_file" ] || fail "language.txt written without a choice"

mkdir -p "$(dirname "$language_file")"
printf en >"$language_file"
start_and_capture english
english="$(read_captions english "English.*($english_captions)|($english_captions).*English")"
echo "second start reads: $english"
grep -q 'English' <<<"$english" || fail "the second start does not show English in the language picker"
grep -qE "$english_captions" <<<"$english" || fail "the second start does not show English captions"
close_and_expect_exit_0 english

# Start-up failures: exit code 1 and exactly one "Error: " line, no window left behind.
expect_startup_failure() {
    local status=0
    "$@" >"$work/fail.out" 2>"$work/fail.err" || status=$?
    [ "$status" -eq 1 ] || fail "exit code $status on a failed start ($*)"
    [ "$(wc -l <"$work/fail.err")" -eq 1 ] && grep -q '^Error: .' "$work/fail.err" ||
        fail "a failed start must write one \"Error: \" line, wrote: $(cat "$work/fail.err")"
    echo "failed start reports: $(cat "$work/fail.err")"
}
expect_startup_failure env -u DISPLAY -u WAYLAND_DISPLAY "$app"
printf 'a file where the data folder should be' >"$work/blocker"
expect_startup_failure env XDG_DATA_HOME="$work/blocker" "$app"
if xdotool search --onlyvisible --name "Kestrel Label Generator" >/dev/null 2>&1; then
    fail "a window stayed open after a failed start"
fi

if [ -n "${KESTREL_SCREENSHOT_DIR:-}" ]; then
    mkdir -p "$KESTREL_SCREENSHOT_DIR"
    cp "$work/korean.png" "$work/english.png" "$KESTREL_SCREENSHOT_DIR/"
fi
echo "PASS"

#!/usr/bin/env bash
# End to end: the real application on a private X server with a window manager and a fresh data
# folder. It must show its window with the rendered page, end with exit code 0 when the window
# manager asks it to close, and start in English once "en" is stored.
#   app_window_test.sh APP
# The page's language is read off the screenshot (OCR): the shipped program has no test switch.
set -euo pipefail
app="$1"
title="Kestrel Label Generator V2.0 | Quorren"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display number the server picks itself, so parallel tests never collide.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"

# The window manager turns wmctrl's close request into WM_DELETE_WINDOW, as a close button would.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export HOME="$work/home"
mkdir -p "$HOME"

# Pixels of exactly this colour in the image.
count_colour() {
    convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Starts the application, waits for the page to paint (the primary button's fill and the bar
# background appear), leaves the screenshot in $1.png and the window id in $window.
start_and_capture() {
    local shot="$1"
    "$app" >"$work/$shot.out" 2>"$work/$shot.err" &
    app_pid=$!
    window=""
    for _ in $(seq 600); do
        window="$(xdotool search --onlyvisible --name "^${title//|/\\|}\$" 2>/dev/null | head -1 || true)"
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the application ended early: $(cat "$work/$shot.err")"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window titled \"$title\""
    local accent=0 bar=0
    for _ in $(seq 120); do
        import -window "$window" "$work/$shot.png" 2>/dev/null || true
        if [ -s "$work/$shot.png" ]; then
            accent="$(count_colour "$work/$shot.png" '#195c87')"
            bar="$(count_colour "$work/$shot.png" '#f8fbfd')"
            [ "$accent" -gt 200 ] && [ "$bar" -gt 5000 ] && break
        fi
        sleep 0.5
    done
    [ "$accent" -gt 200 ] || fail "no primary button colour #195c87 in the window ($accent pixels)"
    [ "$bar" -gt 5000 ] || fail "no header bar colour #f8fbfd in the window ($bar pixels)"
    # Give the captions a moment after the first paint, then take the picture that is read.
    sleep 1
    import -window "$window" "$work/$shot.png"
}

close_and_expect_exit_0() {
    wmctrl -c "$title"
    local status=0
    for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the application did not end after the close request"
    wait "$app_pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status: $(cat "$work/$1.err")"
    if grep -q '^Error: ' "$work/$1.err"; then fail "error output: $(cat "$work/$1.err")"; fi
}

# The captions, read off the header part of the screenshot, enlarged for the OCR.
read_captions() {
    convert "$work/$1.png" -crop 970x80+0+0 +repage -resize 300% -colorspace Gray "$work/$1-header.png"
    tesseract "$work/$1-header.png" - -l eng 2>/dev/null | tr '\n' ' '
}

# Captions of the English page that read reliably (dark text on light buttons).
english_captions='Select all|Clear selection|Standardize|Undo|Save JSN'

start_and_capture korean
echo "first start: window $window"
geometry="$(xwininfo -id "$window")"
grep -q 'Width: 970' <<<"$geometry" || fail "client width is not 970: $geometry"
grep -q 'Height: 650' <<<"$geometry" || fail "client height is not 650: $geometry"
korean="$(read_captions korean)"
echo "first start reads: $korean"
grep -q 'Korean' <<<"$korean" || fail "the first start does not show Korean in the language picker"
grep -qE "$english_captions" <<<"$korean" && fail "the first start shows English captions"
close_and_expect_exit_0 korean
[ ! -e "$XDG_DATA_HOME/Oberlund/Kestrel_Label_Gen/language.txt" ] || fail "language.txt written without a choice"

mkdir -p "$XDG_DATA_HOME/Oberlund/Kestrel_Label_Gen"
printf en >"$XDG_DATA_HOME/Oberlund/Kestrel_Label_Gen/language.txt"
start_and_capture english
english="$(read_captions english)"
echo "second start reads: $english"
grep -q 'English' <<<"$english" || fail "the second start does not show English in the language picker"
grep -qE "$english_captions" <<<"$english" || fail "the second start does not show English captions"
close_and_expect_exit_0 english

if [ -n "${KESTREL_SCREENSHOT_DIR:-}" ]; then
    mkdir -p "$KESTREL_SCREENSHOT_DIR"
    cp "$work/korean.png" "$work/english.png" "$KESTREL_SCREENSHOT_DIR/"
fi
echo "PASS"

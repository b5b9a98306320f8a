#!/usr/bin/env bash
# The real application under Wayland: a headless weston, the page shown at 970 by 650 on a monitor
# large enough and kept within a small one, a signal closing it with exit code 0; and a start-up
# that finds no display names the display it tried.
#   wayland_e2e_test.sh APP
# Skipped (exit 77) only where weston is not installed, never in CI.
set -euo pipefail
app="$1"
if ! command -v weston >/dev/null || ! command -v weston-screenshooter >/dev/null; then
    if [ "${CI:-}" = "true" ]; then echo "FAIL: weston is not installed" >&2; exit 1; fi
    echo "SKIP: weston is not installed (scripts/install-deps.sh test)" >&2
    exit 77
fi
work="$(mktemp -d)"
pids=()
app_pid=""
end() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap end EXIT
fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log"; tail -20 "$log"; } >&2; done
    exit 1
}
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY

# Pixels of exactly this colour in the image, and the bounding box "WxH" of them.
count_colour() {
    convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info:
}
colour_box() {
    convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -trim -format '%wx%h' info:
}

# A headless compositor with one output of $2 x $3 on socket $1 (--debug allows the screenshooter).
start_weston() {
    weston --backend=headless-backend.so --use-pixman --width="$2" --height="$3" --socket="$1" --no-config \
        --debug --idle-time=0 >"$work/weston-$1.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$1" ] && return 0; sleep 0.1; done
    fail "weston did not start on $1"
}

# Runs the application on socket $1 until its page has painted (the header bar's colour over a
# large area); leaves the screenshot in $work/$1.png and the protocol log in $work/$1-protocol.log.
start_and_see_page() {
    WAYLAND_DISPLAY="$1" GDK_BACKEND=wayland WAYLAND_DEBUG=client "$app" >"$work/$1.out" 2>"$work/$1-protocol.log" &
    app_pid=$!
    local bar=0
    for _ in $(seq 120); do
        kill -0 "$app_pid" 2>/dev/null || fail "the application ended early on $1"
        rm -f "$work"/shots/*.png
        mkdir -p "$work/shots"
        (cd "$work/shots" && WAYLAND_DISPLAY="$1" weston-screenshooter >/dev/null 2>&1) || true
        local shot
        shot="$(ls "$work"/shots/*.png 2>/dev/null | head -1 || true)"
        if [ -n "$shot" ]; then
            bar="$(count_colour "$shot" '#f8fbfd')"
            accent="$(count_colour "$shot" '#195c87')"
            if [ "$bar" -gt 5000 ] && [ "$accent" -gt 200 ]; then cp "$shot" "$work/$1.png"; return 0; fi
        fi
        sleep 0.5
    done
    fail "the page did not paint on $1 ($bar header bar pixels)"
}

close_with_signal() {
    kill -TERM "$app_pid"
    local status=0
    for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the application did not end after SIGTERM"
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "exit code $status after SIGTERM"
}

# A monitor large enough: the page is 970 by 650 (its header bar and status bar span its width
# and reach from its top to its bottom).
start_weston large 1600 1000
start_and_see_page large
box="$(colour_box "$work/large.png" '#f8fbfd')"
[ "$box" = "970x650" ] || fail "the page is $box on a large monitor, not 970x650"
close_with_signal

# A monitor smaller than the window: the window stays within it.
start_weston small 800 560
start_and_see_page small
geometry="$(grep -o 'set_window_geometry([0-9, -]*)' "$work/small-protocol.log" | tail -1)"
read -r width height <<<"$(sed 's/.*(\([-0-9]*\), \([-0-9]*\), \([0-9]*\), \([0-9]*\))/\3 \4/' <<<"$geometry")"
[ -n "$width" ] && [ "$width" -le 800 ] && [ "$height" -le 560 ] ||
    fail "the window ($geometry) does not fit the 800x560 monitor"
close_with_signal

# No display: the report names the display that was tried, not one that was not.
status=0
WAYLAND_DISPLAY=large GDK_BACKEND=x11 DISPLAY=:97 "$app" >/dev/null 2>"$work/x11.err" || status=$?
[ "$status" -eq 1 ] || fail "exit code $status without an X server"
grep -qx 'Error: cannot open display: :97' "$work/x11.err" || fail "without an X server the report reads: $(cat "$work/x11.err")"
echo PASS

# Sourced by the end-to-end tests: a private X server with a window manager, a fresh home and
# data folder, and helpers that start the application, look at its window and drive it the way a
# user does (pointer, keyboard, file choosers). Needs $app; sets $work, $window, $app_pid.
set -euo pipefail
title="Kestrel Label Generator V2.0 | Quorren"
work="$(mktemp -d)"
session_pids=()
end_session() {
    if [ -n "${app_pid:-}" ]; then kill "$app_pid" 2>/dev/null || true; fi
    for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap end_session EXIT
fail() {
    echo "FAIL: $*" >&2
    if [ -n "${KESTREL_SCREENSHOT_DIR:-}" ] && [ -n "${DISPLAY:-}" ]; then
        mkdir -p "$KESTREL_SCREENSHOT_DIR"
        import -window root "$KESTREL_SCREENSHOT_DIR/failure-$(basename "$0" .sh).png" 2>/dev/null || true
    fi
    exit 1
}

# A display number the server picks itself, so parallel tests never collide. Without -noreset the
# server resets whenever its last client leaves, and a client connecting during that reset is
# turned away: a short-lived probe (xprop, xdotool) could so keep the window manager or the
# application from starting.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
session_pids+=($xvfb_pid)
exec 3>&-
display_state() {
    if kill -0 "$xvfb_pid" 2>/dev/null; then echo "Xvfb runs on ${DISPLAY:-no display}"; else echo "Xvfb has ended"; fi
    cat "$work/xvfb.log"
}
# The number is written in two pieces, the line's end last.
for _ in $(seq 600); do [ "$(wc -l <"$work/display")" -ge 1 ] && break; kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
[ "$(wc -l <"$work/display")" -ge 1 ] || fail "Xvfb did not start: $(display_state)"
export DISPLAY=":$(head -1 "$work/display")"
for _ in $(seq 600); do xprop -root >/dev/null 2>&1 && break; kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
xprop -root >/dev/null 2>&1 || fail "no client can connect to the display: $(display_state)"

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export HOME="$work/home"
mkdir -p "$HOME"

# The window manager turns wmctrl's close request into WM_DELETE_WINDOW, as a close button would.
# It runs with the fresh home too, so that it reads no one's settings and writes into no shared
# folder. Without it a close request would go unanswered, so the session does not start without it.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox_pid=$!
session_pids+=($openbox_pid)
window_manager_state() {
    if kill -0 "$openbox_pid" 2>/dev/null; then echo "the window manager runs"; else echo "the window manager has ended"; fi
    cat "$work/openbox.log"
    display_state
}
for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK _NET_CLIENT_LIST 2>/dev/null | grep -c 'window id' | grep -q '^2$' && break
    kill -0 "$openbox_pid" 2>/dev/null || break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && kill -0 "$openbox_pid" 2>/dev/null ||
    fail "the window manager did not start: $(window_manager_state)"
language_file="$XDG_DATA_HOME/Oberlund/Kestrel_Label_Gen/language.txt"

# Pixels of exactly this colour in the image.
count_colour() {
    convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info:
}

# The visible window with exactly this title, waiting up to a minute for it; the application's
# window also when its title leads with an open file's name ("Labels.jsn — ", "*Labels.jsn — ").
wait_for_window() {
    local name="$1" id=""
    local pattern="^$(sed 's/[][\.*^$|()+?{}]/\\&/g' <<<"$name")\$"
    [ "$name" = "$title" ] && pattern="^([*]?.* — )?${pattern#^}"
    for _ in $(seq 600); do
        id="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1 || true)"
        [ -n "$id" ] && break
        if [ -n "${app_pid:-}" ] && ! kill -0 "$app_pid" 2>/dev/null; then fail "the application ended early"; fi
        sleep 0.1
    done
    [ -n "$id" ] || fail "no window titled \"$name\""
    echo "$id"
}

# Starts the application and waits for the page to paint (the primary button's fill and the bar
# background appear); leaves the screenshot in $work/$1.png.
start_and_capture() {
    local shot="$1"
    "$app" >"$work/$shot.out" 2>"$work/$shot.err" &
    app_pid=$!
    window="$(wait_for_window "$title")"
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
    wmctrl -c "$title" || fail "wmctrl could not ask the window to close: $(window_manager_state)"
    local status=0
    for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the application did not end after the close request: $(window_manager_state)"
    wait "$app_pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status: $(cat "$work/$1.err")"
    if grep -q '^Error: ' "$work/$1.err"; then fail "error output: $(cat "$work/$1.err")"; fi
    app_pid=""
}

# Words on the window with their boxes in window pixels: "left top width height word" per line.
# The picture is enlarged three times for the OCR, which reads small captions far better so.
read_words() {
    import -window "$window" "$work/words.png"
    convert "$work/words.png" -resize 300% -colorspace Gray "$work/words-3x.png"
    tesseract "$work/words-3x.png" - -l eng tsv 2>/dev/null |
        awk -F'\t' 'NR > 1 && $12 != "" && $11 >= 10 { printf "%d %d %d %d %s\n", $7/3, $8/3, $9/3, $10/3, $12 }'
}

# The centre "x y" of the first word on the window containing $1, between window rows ${2:-0}
# and ${3:-100000}, waiting up to 30 s for it to appear.
locate_word() {
    local word="$1" below="${2:-0}" above="${3:-100000}" found=""
    for _ in $(seq 30); do
        found="$(read_words | awk -v w="$word" -v b="$below" -v a="$above" \
            'index($5, w) && $2 >= b && $2 <= a { print int($1 + $3 / 2), int($2 + $4 / 2); exit }')"
        [ -n "$found" ] && break
        sleep 1
    done
    [ -n "$found" ] || fail "no \"$word\" on the window; it reads: $(read_words | awk '{ printf "%s ", $5 }')"
    echo "$found"
}

click_at() {
    xdotool mousemove --window "$window" $1 $2 click 1
}

# The centre "x y" of the pixels of colour $1 inside the window strip $2 (WxH+X+Y geometry).
locate_colour() {
    import -window "$window" "$work/colour.png"
    convert "$work/colour.png" -crop "$2" +repage -alpha off -fill black +opaque "$1" -fill white -opaque "$1" \
        -trim -format '%w %h %X %Y' info: 2>/dev/null |
        awk -v g="$2" '{ split(g, a, /[x+]/); printf "%d %d\n", a[3] + $3 + $1 / 2, a[4] + $4 + $2 / 2 }'
}

# Types the full path $2 into the GTK file chooser titled $1 (Ctrl+L opens the location field of
# an open chooser, as a user reaches it; a save chooser has its name field) and presses Return;
# does not wait for the chooser to go.
type_into_chooser() {
    local dialog
    dialog="$(wait_for_window "$1")"
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    sleep 0.5
    xdotool key --clearmodifiers ctrl+l
    sleep 0.5
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 15 "$2"
    sleep 0.3
    xdotool key Return
}

# Waits until the chooser titled $1 has gone.
chooser_gone() {
    for _ in $(seq 300); do xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0; sleep 0.1; done
    fail "the file chooser \"$1\" did not close"
}

# Answers the chooser titled $1 with the path $2 and waits until it has gone: while it is up it
# holds the modal grab.
answer_file_chooser() {
    type_into_chooser "$1" "$2"
    chooser_gone "$1"
}

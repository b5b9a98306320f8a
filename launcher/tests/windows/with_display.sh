#!/bin/sh
# Runs a command with DISPLAY set to a private Xvfb server, started here with -displayfd so that
# parallel tests never race for a display number, and ended with the command:
#   with_display.sh COMMAND [ARGUMENTS...]
set -eu
work="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
# The number is written in two pieces, the line's end last.
for _ in $(seq 600); do
    [ "$(wc -l <"$work/display")" -ge 1 ] && break
    kill -0 $xvfb 2>/dev/null || break
    sleep 0.1
done
if [ "$(wc -l <"$work/display")" -lt 1 ]; then
    echo "with_display.sh: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 1
fi
DISPLAY=":$(head -1 "$work/display")" "$@"

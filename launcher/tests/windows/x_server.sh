#!/bin/sh
# One private Xvfb server for the window tests of a Wine prefix: every program of the prefix must
# see the same display, since the prefix's desktop lives on the display of the program that
# started it and ends with that display.
#   x_server.sh start STATE     starts the server (-displayfd: parallel test runs never race for
#                               a number) and notes its display and process in STATE
#   x_server.sh run STATE COMMAND [ARGUMENTS...]   runs COMMAND with DISPLAY set to it
#   x_server.sh stop STATE      ends the server
set -eu
action="$1" state="$2"
shift 2
case "$action" in
start)
    if [ -f "$state" ] && kill -0 "$(cut -d' ' -f2 "$state")" 2>/dev/null; then
        kill "$(cut -d' ' -f2 "$state")" 2>/dev/null || true
    fi
    rm -f "$state" "$state.display"
    # Its own session and no standard streams of the test's, so that the test can end while it runs.
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$state.display" </dev/null >"$state.log" 2>&1 &
    server=$!
    # The number is written in two pieces, the line's end last.
    for _ in $(seq 600); do
        [ "$(wc -l <"$state.display")" -ge 1 ] && break
        kill -0 $server 2>/dev/null || break
        sleep 0.1
    done
    if [ "$(wc -l <"$state.display")" -lt 1 ]; then
        echo "x_server.sh: Xvfb did not start: $(cat "$state.log")" >&2
        exit 1
    fi
    echo ":$(head -1 "$state.display") $server" >"$state"
    ;;
run)
    [ -f "$state" ] || { echo "x_server.sh: no X server noted in $state (its start test did not run)" >&2; exit 1; }
    DISPLAY="$(cut -d' ' -f1 "$state")" exec "$@"
    ;;
stop)
    if [ -f "$state" ]; then
        kill "$(cut -d' ' -f2 "$state")" 2>/dev/null || true
        rm -f "$state" "$state.display"
    fi
    ;;
esac

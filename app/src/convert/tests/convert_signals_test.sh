#!/usr/bin/env bash
# Interrupts large saves of kestrel-convert with SIGINT, SIGTERM and SIGHUP at random moments:
# no temporary file may stay behind, the target is always either its old content or the whole
# new output, and an interrupted run ends with 128 plus the signal's number.
set -u
convert="$1"
runs="${2:-20}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  printf 'FAIL %s\n' "$1"
  failures=$((failures + 1))
}

python="$(command -v /usr/bin/python3 || command -v python3)"
"$python" - "$work/request.json" <<'PY'
import json, sys
rows = [{"kind": "InputBit", "index": i, "label": f"L{i}_" + "x" * 40,
         "desc": f"description {i} " + "y" * 60, "original": f"InputBit[{i}]"} for i in range(120000)]
with open(sys.argv[1], "w") as out:
    json.dump({"ext": "jsn", "rows": rows}, out)
PY

"$convert" save "$work/expected.jsn" <"$work/request.json" || { echo "reference save failed"; exit 1; }
start=$(date +%s%N)
"$convert" save "$work/timing.jsn" <"$work/request.json"
took_us=$(( ($(date +%s%N) - start) / 1000 ))

signals=(INT TERM HUP)
interrupted=0
for ((i = 0; i < runs; i++)); do
  printf 'old content' >"$work/target.jsn"
  signal="${signals[i % 3]}"
  "$convert" save "$work/target.jsn" <"$work/request.json" &
  pid=$!
  # Anywhere from the start to a little past the usual end of a save.
  delay_us=$(( (RANDOM * 32768 + RANDOM) % (took_us + took_us / 5 + 1) ))
  sleep "$(printf '0.%06d' "$delay_us")"
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid"
  code=$?
  case "$signal" in INT) want=130 ;; TERM) want=143 ;; HUP) want=129 ;; esac
  if [ "$code" -eq "$want" ]; then
    interrupted=$((interrupted + 1))
  elif [ "$code" -ne 0 ]; then
    fail "run $i ($signal after ${delay_us}us): exit $code, expected $want or 0"
  fi
  leftovers="$(find "$work" -name '.tmp*')"
  [ -z "$leftovers" ] || fail "run $i ($signal after ${delay_us}us): temporary file left: $leftovers"
  rm -f $leftovers
  if ! cmp -s "$work/target.jsn" "$work/expected.jsn" && [ "$(cat "$work/target.jsn")" != "old content" ]; then
    fail "run $i ($signal after ${delay_us}us): partial target"
  fi
done
echo "$interrupted of $runs saves interrupted (a save takes about $((took_us / 1000)) ms)"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"

#!/usr/bin/env bash
# Installs the Debian packages that the project needs, and nothing that is already there.
#   scripts/install-deps.sh build   what building and running the application needs
#   scripts/install-deps.sh test    that, and what the tests (the Windows build's among them), fuzzers
#                                   and benchmarks need
#   scripts/install-deps.sh fuzz    what building the application and running the fuzzers needs
#   scripts/install-deps.sh windows what building the Windows programs and testing them under Wine needs
# Package lists live in scripts/deps/*.build.txt, *.test.txt, *.fuzz.txt and *.windows.txt, one
# package a line.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mode="${1:-build}"

lists=("$here"/deps/*.build.txt)
case "$mode" in
  test) lists+=("$here"/deps/*.test.txt "$here"/deps/*.fuzz.txt "$here"/deps/*.windows.txt) ;;
  fuzz) lists+=("$here"/deps/*.fuzz.txt) ;;
  windows) lists+=("$here"/deps/*.windows.txt) ;;
esac

wanted=()
for list in "${lists[@]}"; do
  [ -f "$list" ] || continue
  while read -r pkg _; do
    case "$pkg" in ''|'#'*) continue ;; esac
    # A Node.js that is already on the PATH (for example from another source) serves as it is.
    if { [ "$pkg" = nodejs ] && command -v node >/dev/null; } ||
       { [ "$pkg" = npm ] && command -v npm >/dev/null; }; then
      continue
    fi
    wanted+=("$pkg")
  done <"$list"
done

missing=()
for pkg in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of the tree is not laid out as .clang-format says.
# Run `bash scripts/check-format.sh --fix` to lay them out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find app shared launcher tests bench fuzz cmake -name '*.cpp' -o -name '*.h' | sort)
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
unformatted=()
for file in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then unformatted+=("$file"); fi
done
if [ "${#unformatted[@]}" -ne 0 ]; then
  printf 'not laid out as .clang-format says (bash scripts/check-format.sh --fix): %s\n' "${unformatted[@]}"
  exit 1
fi
echo "format: ${#files[@]} files laid out as .clang-format says"

#!/usr/bin/env python3
"""Checks that every module includes only what the README's layout table allows it to use.

The build enforces the same through each target's include folders; this check names the
offending line when someone links one module to another that it must not use."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()

# Module folder -> include prefixes it may use (its own included). Order: the most specific
# folder first.
MODULES = [
    ("shared/base", {"base", "test-support"}),
    ("shared/json", {"base", "json", "test-support"}),
    ("app/src/labels", {"base", "json", "labels", "test-support"}),
    ("app/src/workbook", {"base", "json", "labels", "workbook", "templates", "test-support"}),
    ("shared/desktop-window", {"base", "json", "desktop-window", "test-support"}),
    ("shared/generator-window", {"base", "json", "desktop-window", "generator-window", "test-support"}),
    ("app/src/handlers", {"base", "json", "labels", "workbook", "templates", "generator-window", "handlers", "test-support"}),
    ("launcher", {"base", "test-support"}),
    ("tests/support", {"base", "test-support"}),
]
KNOWN = {"base", "json", "labels", "workbook", "templates", "desktop-window", "generator-window", "handlers", "test-support"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

failures = []
for folder, allowed in MODULES:
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".cc"}:
            continue
        rel = path.relative_to(root).as_posix()
        if any(rel.startswith(f + "/") for f, _ in MODULES if f != folder and f.startswith(folder + "/")):
            continue  # belongs to a more specific module
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1):
                continue
            prefix = match.group(1).split("/", 1)[0]
            if prefix in KNOWN and prefix not in allowed:
                failures.append(f"{rel}:{number}: {folder} may not use {prefix}: {line.strip()}")

for failure in failures:
    print(failure)
print(f"{len(failures)} include(s) outside the allowed layers" if failures else "layers: every include is allowed")
sys.exit(1 if failures else 0)

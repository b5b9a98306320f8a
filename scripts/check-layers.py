#!/usr/bin/env python3
"""Checks that every module includes only what the README's layout table allows it to use, that
the folders inside the workbook module use each other in one direction only, and that the
system's own headers (POSIX, Windows) are included only by platform files.

The build enforces the same through each target's include folders; this check names the
offending line when someone links one module to another that it must not use."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()

# Module folder -> include prefixes it may use (its own included). No module folder lies inside
# another.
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
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1):
                continue
            prefix = match.group(1).split("/", 1)[0]
            if prefix in KNOWN and prefix not in allowed:
                failures.append(f"{rel}:{number}: {folder} may not use {prefix}: {line.strip()}")

# Inside the workbook module, each folder uses only the folders before it: a read runs
# reader -> sheet -> package, a write writer -> sheet -> package, and layout.cpp (where the labels
# sit) lies between sheet and both. A file's layer is its folder (package/, sheet/, reader/,
# writer/, include/workbook/detail/<layer>/, tests/<layer>/), or the name of a public header
# (include/workbook/reader.h ...); an include's layer comes from its path the same way.
WORKBOOK = "app/src/workbook"
WORKBOOK_LAYERS = {
    "package": {"package"},
    "sheet": {"package", "sheet"},
    "layout": {"package", "sheet", "layout"},
    "reader": {"package", "sheet", "layout", "reader"},
    "writer": {"package", "sheet", "layout", "writer"},
}
WORKBOOK_TEST_EXTRA = {"writer": {"reader"}}  # the writer's tests read back what it writes


def workbook_file_layer(parts):
    if parts[0] in WORKBOOK_LAYERS:
        return parts[0], False
    if parts[0] == "tests" and len(parts) > 2 and parts[1] in WORKBOOK_LAYERS:
        return parts[1], True
    if parts[:3] == ["include", "workbook", "detail"] and len(parts) > 4:
        return parts[3], False
    if parts[:2] == ["include", "workbook"] and len(parts) == 3:
        return parts[2].removesuffix(".h"), False
    if parts == ["layout.cpp"]:
        return "layout", False
    if parts == ["tests", "layout_test.cpp"]:
        return "layout", True
    return None, False


def workbook_include_layer(include):
    parts = include.split("/")
    if parts[0] != "workbook":
        return None
    if len(parts) > 3 and parts[1] == "detail":
        return parts[2]
    if len(parts) == 2:
        return parts[1].removesuffix(".h")
    return None


for path in sorted((root / WORKBOOK).rglob("*")):
    if path.suffix not in {".h", ".hpp", ".cpp", ".cc"}:
        continue
    rel = path.relative_to(root / WORKBOOK).as_posix()
    layer, test = workbook_file_layer(rel.split("/"))
    if layer not in WORKBOOK_LAYERS:
        continue
    allowed = WORKBOOK_LAYERS[layer] | (WORKBOOK_TEST_EXTRA.get(layer, set()) if test else set())
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        where = f"{WORKBOOK}/{rel}:{number}"
        if match.group(1).startswith("../"):
            failures.append(f"{where}: {layer} reaches another folder by a relative path: {line.strip()}")
            continue
        used = workbook_include_layer(match.group(1))
        if used is not None and used not in allowed:
            failures.append(f"{where}: the workbook's {layer} may not use its {used}: {line.strip()}")

# What touches the system lives in platform files: a file under a linux/ or windows/ folder.
# The folders below are built for Linux alone, every file of them: they may use POSIX as well.
SYSTEM_HEADER = re.compile(
    r'^\s*#\s*include\s*<((unistd|fcntl|signal|pthread|spawn|dlfcn|dirent|poll|termios|glib-unix|sys/[\w/]+)\.h'
    r'|(windows|winbase|winuser|windowsx|winnt|shellapi|shlobj|shobjidl|shlwapi|objbase|combaseapi|commctrl'
    r'|knownfolders|bcrypt|io|direct|process|dwmapi|wrl|wrl/[\w/]+|WebView2|WebView2EnvironmentOptions)\.h)>',
    re.IGNORECASE)
LINUX_ONLY = ("bench/", "fuzz/", "launcher/", "app/src/app/", "shared/desktop-window/tests/",
              "tests/support/src/window_close.cpp")
SOURCE_FOLDERS = [folder for folder, _ in MODULES] + ["app/src/convert", "app/src/app", "bench", "fuzz"]
for folder in SOURCE_FOLDERS:
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".cc"}:
            continue
        rel = path.relative_to(root).as_posix()
        if {"linux", "windows"} & set(rel.split("/")[:-1]) or rel.startswith(LINUX_ONLY):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if SYSTEM_HEADER.match(line):
                failures.append(f"{rel}:{number}: a system header outside the platform files (linux/, windows/): {line.strip()}")

for failure in failures:
    print(failure)
print(f"{len(failures)} include(s) outside the allowed layers" if failures else "layers: every include is allowed")
sys.exit(1 if failures else 0)

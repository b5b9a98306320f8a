"""Checks that the launcher's licence list matches what the application carries inside itself.

  check_carried.py --link-txt FILE --app FILE --licenses NAME... --carried PKG=NAME...
                   --linked PKG...

The application's objects are its own and those of the static archives it links from the build
tree; every header they were compiled from (from the compiler's .o.d files) is traced to its Debian
package. A package must be either --carried (its code is compiled in, so its licence text NAME
must be in the launcher) or --linked (its library is a system shared library, or it is the C or
C++ runtime). Also fails on static archives from outside the build tree and on shared libraries
that would not be found on another machine. Exit 77 (skipped) when there is no link.txt (a
generator other than Makefiles).
"""

import argparse
import os
import subprocess
import sys
from pathlib import Path


def archives_and_object_dirs(link_txt):
    """The static archives on the link line, and the object folders of the app and of each
    archive built in the tree."""
    target_dir = link_txt.parent
    work_dir = target_dir.parent.parent  # <binary dir>/CMakeFiles/<target>.dir/link.txt
    outside, object_dirs = [], [target_dir]
    for word in link_txt.read_text().split():
        if word in ("-static", "-Wl,-Bstatic") or word.startswith("-l:") and word.endswith(".a"):
            outside.append(word)
        if not word.endswith(".a"):
            continue
        archive = (work_dir / word).resolve()
        build_dir = work_dir.resolve()
        while not (build_dir / "CMakeCache.txt").exists() and build_dir != build_dir.parent:
            build_dir = build_dir.parent
        if build_dir not in archive.parents:
            outside.append(str(archive))
            continue
        name = archive.name[len("lib"):-len(".a")]
        object_dirs.append(archive.parent / "CMakeFiles" / f"{name}.dir")
    return outside, object_dirs


def headers_of(object_dirs):
    headers = set()
    for folder in object_dirs:
        for depfile in folder.rglob("*.o.d"):
            words = depfile.read_text().replace("\\\n", " ").split()
            headers.update(os.path.normpath(w) for w in words[1:] if w.startswith("/usr/"))
    return headers


def packages_of(paths):
    owners, unowned = {}, set(paths)
    paths = sorted(paths)
    for start in range(0, len(paths), 200):
        out = subprocess.run(["dpkg", "-S", *paths[start:start + 200]], capture_output=True, text=True)
        for line in out.stdout.splitlines():
            packages, _, path = line.partition(": ")
            for package in packages.split(", "):
                owners.setdefault(package.split(":")[0], set()).add(path)
            unowned.discard(path)
    return owners, unowned


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link-txt", type=Path, required=True)
    parser.add_argument("--app", required=True)
    parser.add_argument("--licenses", nargs="*", default=[])
    parser.add_argument("--carried", nargs="*", default=[])
    parser.add_argument("--linked", nargs="*", default=[])
    args = parser.parse_args()
    if not args.link_txt.exists():
        print(f"{args.link_txt} does not exist (not a Makefiles build); nothing checked")
        return 77

    carried = dict(item.split("=", 1) for item in args.carried)
    problems = []
    outside, object_dirs = archives_and_object_dirs(args.link_txt)
    for archive in outside:
        problems.append(f"statically linked from outside the build: {archive}: its licence must be "
                        "carried, or link the shared library")

    owners, unowned = packages_of(headers_of(object_dirs))
    for header in sorted(unowned):
        problems.append(f"compiled from a header of no Debian package: {header}")
    for package in sorted(owners):
        if package in carried:
            if carried[package] not in args.licenses:
                problems.append(f"{package} is compiled in, but the launcher does not carry {carried[package]}")
        elif package not in args.linked:
            example = sorted(owners[package])[0]
            problems.append(f"the application is compiled from headers of {package} ({example}); list "
                            "it in launcher/CMakeLists.txt as carried (with its licence text) or linked")
    for package, licence in carried.items():
        if package not in owners:
            problems.append(f"{licence} is carried for {package}, which the application no longer uses")

    ldd = subprocess.run(["ldd", args.app], capture_output=True, text=True, check=True).stdout
    for line in ldd.splitlines():
        if "not found" in line:
            problems.append(f"shared library not found: {line.strip()}")
        elif "=>" in line:
            path = line.split("=>")[1].split("(")[0].strip()
            if path and not path.startswith(("/lib/", "/usr/lib/", "/lib64/")):
                problems.append(f"shared library outside the system folders, not carried: {path}")

    print("compiled from the headers of: " + ", ".join(sorted(owners)))
    print("carried licence texts: " + ", ".join(args.licenses))
    for problem in problems:
        print("PROBLEM: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

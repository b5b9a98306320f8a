"""Runs the conversion benchmark and the same workbook read and write with openpyxl, and prints
both figures, their ratio and the peak memory of one run of each.

  compare.py --bench BENCH --convert KESTREL_CONVERT --template WORD_TEMPLATE --openpyxl SCRIPT
             --work DIR [--repeat N] [--windows-build DIR]

With --windows-build (the folder scripts/build-windows fills), the Windows converter runs the
same whole-process conversions under Wine, for information: Wine is not Windows.

Both kinds of figure come from the same run: the library calls inside one process (the
benchmark), and whole programs against each other (kestrel-convert with the save request on its
standard input against a Python process that imports openpyxl and does the same).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time


def peak_kb(command):
    """Runs the command under GNU time and returns its maximum resident set size in KiB."""
    done = subprocess.run(["/usr/bin/time", "-v", *command], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{done.stderr}")
    match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    return int(match.group(1)), done.stdout


def wall_seconds(command, repeat, stdin_path=None):
    """The shortest wall-clock time of whole runs of the command."""
    best = None
    for _ in range(repeat):
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        # Standard error through a file: Wine's services, when a run starts them, keep the
        # handles they inherit open after the program has ended.
        with tempfile.TemporaryFile() as errors:
            start = time.perf_counter()
            done = subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=errors)
            took = time.perf_counter() - start
            errors.seek(0)
            error_text = errors.read().decode(errors="replace")
        if stdin_path:
            stdin.close()
        if done.returncode != 0:
            sys.exit(f"failed: {' '.join(command)}\n{error_text}")
        best = took if best is None else min(best, took)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True)
    parser.add_argument("--convert", required=True)
    parser.add_argument("--template", required=True)
    parser.add_argument("--openpyxl", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--windows-build")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    subprocess.run([args.bench, "--prepare", args.work], check=True)
    done = subprocess.run([args.bench, "--benchmark_format=json", "--benchmark_min_time=1"],
                          check=True, capture_output=True, text=True)
    ours = {b["name"]: b["real_time"] / 1000.0 for b in json.loads(done.stdout)["benchmarks"]}

    python = sys.executable
    full = os.path.join(args.work, "full.xlsx")
    rows = os.path.join(args.work, "rows.json")
    out = os.path.join(args.work, "openpyxl-out.xlsx")
    py_read = min(float(subprocess.run([python, args.openpyxl, "read", full], check=True,
                                       capture_output=True, text=True).stdout)
                  for _ in range(args.repeat))
    py_write = min(float(subprocess.run([python, args.openpyxl, "write", args.template, rows, out],
                                        check=True, capture_output=True, text=True).stdout)
                   for _ in range(args.repeat))

    our_read_kb, _ = peak_kb([args.bench, "--once", "read", args.work])
    our_write_kb, _ = peak_kb([args.bench, "--once", "write", args.work])
    py_read_kb, _ = peak_kb([python, args.openpyxl, "read", full])
    py_write_kb, _ = peak_kb([python, args.openpyxl, "write", args.template, rows, out])

    # Whole programs: the save request on standard input, as the desktop page would send it.
    request = os.path.join(args.work, "request.json")
    with open(rows, encoding="utf-8") as f:
        request_rows = json.load(f)
    with open(request, "w", encoding="utf-8") as f:
        json.dump({"ext": "xlsx", "format": "20_Word", "rows": request_rows}, f, ensure_ascii=False)
    process_repeat = max(args.repeat, 7)
    our_save_s = wall_seconds([args.convert, "save", os.path.join(args.work, "convert-out.xlsx")],
                              process_repeat, request)
    our_open_s = wall_seconds([args.convert, "open", full], process_repeat)
    py_save_s = wall_seconds([python, args.openpyxl, "write", args.template, rows, out], args.repeat)
    py_open_s = wall_seconds([python, args.openpyxl, "read", full], args.repeat)
    our_size = os.path.getsize(os.path.join(args.work, "convert-out.xlsx"))

    read, write = ours["BM_ReadWorkbook"], ours["BM_WriteWorkbook"]
    print("Full word-numbered workbook: 10,496 I/O labels and 768 variables")
    print(f"{'':34}{'ours':>12}{'openpyxl':>12}{'ratio':>9}")
    print(f"{'workbook read (s)':34}{read:12.4f}{py_read:12.3f}{py_read / read:8.0f}x")
    print(f"{'workbook write (s)':34}{write:12.4f}{py_write:12.3f}{py_write / write:8.0f}x")
    print(f"{'Labels.jsn -> workbook (s)':34}{ours['BM_LabelFileToWorkbook']:12.4f}")
    print(f"{'workbook -> Labels.jsn (s)':34}{ours['BM_WorkbookToLabelFile']:12.4f}")
    print(f"{'peak memory, read (MiB)':34}{our_read_kb / 1024:12.1f}{py_read_kb / 1024:12.1f}"
          f"{py_read_kb / our_read_kb:8.1f}x")
    print(f"{'peak memory, write (MiB)':34}{our_write_kb / 1024:12.1f}{py_write_kb / 1024:12.1f}"
          f"{py_write_kb / our_write_kb:8.1f}x")
    print("Aims: read >= 60x, write >= 100x faster; peak memory under a third of openpyxl's.")
    print()
    print("Process against process: kestrel-convert (save request on standard input) against a")
    print("Python process with openpyxl doing the same, start-up and imports included")
    print(f"{'':34}{'ours':>12}{'openpyxl':>12}{'ratio':>9}")
    print(f"{'save, whole process (s)':34}{our_save_s:12.4f}{py_save_s:12.3f}{py_save_s / our_save_s:8.0f}x")
    print(f"{'open, whole process (s)':34}{our_open_s:12.4f}{py_open_s:12.3f}{py_open_s / our_open_s:8.0f}x")
    print(f"{'written workbook (bytes)':34}{our_size:12d}")
    print("Aims: save >= 100x, open >= 150x, process against process.")

    if args.windows_build:
        windows_figures(args, request, full, process_repeat, our_save_s, our_open_s)


def windows_figures(args, request, full, repeat, linux_save_s, linux_open_s):
    """The same whole processes with the Windows converter under Wine, one wineserver kept up."""
    exe = os.path.join(args.windows_build, "bin", "kestrel-convert.exe")
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    wine_run = os.path.join(root, "scripts", "windows", "wine-run")
    prefix = os.path.join(args.windows_build, "wine-prefix")
    print()
    if not os.path.exists(exe):
        print(f"Windows converter: {exe} is not built (bash scripts/build-windows builds it)")
        return
    server = subprocess.Popen(["/usr/lib/wine/wineserver64", "-p"], env={**os.environ, "WINEPREFIX": prefix},
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def win(path):
            return "Z:" + os.path.abspath(path).replace("/", "\\")
        start = [wine_run, prefix, "cmd", "/c", "exit"]
        wall_seconds(start, 1)
        save_s = wall_seconds([wine_run, prefix, exe, "save", win(os.path.join(args.work, "wine-out.xlsx"))],
                              repeat, request)
        open_s = wall_seconds([wine_run, prefix, exe, "open", win(full)], repeat)
        nothing_s = wall_seconds(start, repeat)
    finally:
        subprocess.run(["/usr/lib/wine/wineserver64", "-k"], env={**os.environ, "WINEPREFIX": prefix})
        server.wait()
    print("The Windows converter under Wine (for information: Wine is not Windows), whole processes")
    print(f"{'':34}{'Linux':>12}{'Wine':>12}{'ratio':>9}")
    print(f"{'save, whole process (s)':34}{linux_save_s:12.4f}{save_s:12.4f}{save_s / linux_save_s:8.1f}x")
    print(f"{'open, whole process (s)':34}{linux_open_s:12.4f}{open_s:12.4f}{open_s / linux_open_s:8.1f}x")
    print(f"{'a Wine process doing nothing (s)':34}{'':12}{nothing_s:12.4f}")


if __name__ == "__main__":
    main()

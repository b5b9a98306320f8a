#!/usr/bin/env python3
"""Drives kestrel-convert.exe under Wine as a Windows user would: names in Korean, Chinese and
Vietnamese, every form of path, a target that Excel holds open, device names, a read-only target,
CR LF passing through, and Ctrl+C during a save.

  convert_windows_test.py WINE_RUN PREFIX CONVERT_EXE HOLD_OPEN_EXE STOP_SAVE_EXE

WINE_RUN PREFIX is how a Windows program runs here (scripts/windows/wine-run and the build's Wine
prefix). Paths given to the programs are Windows paths: Z: is the Linux root under Wine."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

WINE_RUN, PREFIX, CONVERT, HOLD_OPEN, STOP_SAVE = sys.argv[1:6]
failures = []


def check(name, expected, actual):
    if expected != actual:
        failures.append(f"FAIL {name}\n  expected: {expected!r}\n  actual:   {actual!r}")


def win(path):
    """The Windows form of a Linux path, through Wine's Z: drive."""
    return "Z:" + str(path).replace("/", "\\")


def run(*args, stdin=b""):
    # Output goes through files: Wine's own services, when this call starts them, keep the
    # handles they inherit open long after the program has ended.
    with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        given.write(stdin)
        given.seek(0)
        code = subprocess.run([WINE_RUN, PREFIX, CONVERT, *args], stdin=given, stdout=out, stderr=err,
                              timeout=120).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read().decode("utf-8", "replace").strip()


def temp_files(folder):
    return sorted(p.name for p in pathlib.Path(folder).iterdir() if p.name.startswith(".tmp"))


def label_file(rows):
    """A label file as the controller writes one, laid out with CR LF."""
    groups = {}
    for kind in ["InputBit", "InputByte", "InputWord", "OutputBit", "OutputByte", "OutputWord",
                 "Ad", "Da", "BVar", "RVar", "DVar"]:
        entries = [{"nLabelId": 0, "nIndex": r["index"], "sLabel": r["label"], "sDescription": r["desc"],
                    "sOriginalName": ""} for r in rows if r["kind"] == kind]
        groups[kind + "Labels"] = {"nNumberOfLabels": len(entries), "LabelsArray": entries}
    return json.dumps(groups, ensure_ascii=False, indent=2).replace("\n", "\r\n").encode("utf-8")


ROWS = [
    {"kind": "InputBit", "index": 1, "label": "비상_정지", "desc": "비상 정지 버튼\r\n두 번째 줄"},
    {"kind": "InputBit", "index": 2, "label": "门_打开", "desc": "安全门已打开"},
    {"kind": "OutputBit", "index": 5, "label": "Đèn_báo", "desc": "Đèn báo lỗi\r\n"},
    {"kind": "InputWord", "index": 3, "label": "Speed", "desc": "Speed (2 words)"},
    {"kind": "DVar", "index": 10, "label": "계수", "desc": "CR\rLF\nCRLF\r\n"},
]

work = pathlib.Path(tempfile.mkdtemp(prefix="kestrel-convert-windows-"))
try:
    # Names in three scripts, for folders and files, through every step of a round trip.
    korean = work / "설비 라벨"
    chinese = work / "标签"
    vietnamese = work / "Tệp nhãn"
    for folder in (korean, chinese, vietnamese):
        folder.mkdir()
    (korean / "라벨.jsn").write_bytes(label_file(ROWS))
    code, out, err = run(win(korean / "라벨.jsn"), win(chinese / "映射表.xlsx"), "--format", "20_Byte")
    check("jsn to xlsx under Korean and Chinese names", 0, code)
    code, out, err = run(win(chinese / "映射表.xlsx"), win(vietnamese / "Nhãn.jsn"))
    check("xlsx to jsn under Chinese and Vietnamese names", (0, ""), (code, err))
    code, rows_line, err = run("open", win(vietnamese / "Nhãn.jsn"))
    check("open under a Vietnamese name", (0, ""), (code, err))
    rows = json.loads(rows_line)
    check("labels in three scripts come back", ["비상_정지", "门_打开", "Đèn_báo"],
          [r["label"] for r in rows if r["kind"] in ("InputBit", "OutputBit")])
    # Standard output is bytes: one LF at the end, no CR LF made of it.
    check("rows end in one LF", b"]\n", rows_line[-2:])
    check("no CR in the rows line", -1, rows_line.find(b"\r"))
    code, out, err = run("open", win(korean / "라벨.jsn"))
    check("CR LF inside descriptions pass through", "비상 정지 버튼\r\n두 번째 줄", json.loads(out)[0]["desc"])
    check("lone CR and LF pass through", "CR\rLF\nCRLF\r\n", [r for r in json.loads(out) if r["kind"] == "DVar"][0]["desc"])

    # A save request on standard input laid out with CR LF, and a Ctrl+Z that text mode would
    # take for the end of the input.
    request = json.dumps({"ext": "jsn", "rows": ROWS}, ensure_ascii=False, indent=1).replace("\n", "\r\n")
    code, out, err = run("save", win(work / "saved.jsn"), stdin=request.encode("utf-8"))
    check("save from CR LF input", (0, ""), (code, err))
    code, out, err = run("save", win(work / "cut.jsn"), stdin=b'{"ext":"jsn",\x1a"rows":[]}')
    check("Ctrl+Z in the input is a byte like any other", (1, "key must be a string at line 1 column 14"), (code, err))

    # Every form of path: C: (Wine's own drive), Z:, forward slashes, the \\?\ form, relative.
    c_temp = pathlib.Path(PREFIX) / "drive_c" / "users" / os.environ.get("USER", "root") / "Temp"
    c_temp.mkdir(parents=True, exist_ok=True)
    c_folder = pathlib.Path(tempfile.mkdtemp(prefix="kestrel-convert-", dir=c_temp))
    c_path = "C:\\users\\" + os.environ.get("USER", "root") + "\\Temp\\" + c_folder.name + "\\on-c.xlsx"
    for name, target in [
        ("C: path", c_path),
        ("Z: path", win(work / "on-z.xlsx")),
        ("forward slashes", win(work / "forward.xlsx").replace("\\", "/")),
        ("long form", "\\\\?\\" + win(work / "long.xlsx")),
    ]:
        code, out, err = run(win(korean / "라벨.jsn"), target)
        check(name, (0, ""), (code, err))
        code, out, err = run("open", target)
        check(name + " reads back", (0, 5), (code, len(json.loads(out)) if code == 0 else None))
    check("C: file written", True, (c_folder / "on-c.xlsx").is_file())
    shutil.rmtree(c_folder, ignore_errors=True)

    # A target that Excel holds open: the error names it, the target and its folder stay as
    # they were.
    held_folder = work / "held"
    held_folder.mkdir()
    held = held_folder / "설비 mapping.xlsx"
    held.write_bytes(b"old workbook")
    holder_out = work / "holder.txt"
    holder = subprocess.Popen([WINE_RUN, PREFIX, HOLD_OPEN, win(held)], stdin=subprocess.PIPE,
                              stdout=holder_out.open("wb"), stderr=subprocess.DEVNULL)
    for _ in range(600):
        if holder_out.read_bytes().startswith(b"held") or holder.poll() is not None:
            break
        time.sleep(0.05)
    check("holder holds", b"held", holder_out.read_bytes().strip())
    code, out, err = run(win(korean / "라벨.jsn"), win(held))
    holder.stdin.close()
    holder.wait(timeout=60)
    check("held target fails", 1, code)
    check("held target is named", True, err.startswith("failed to persist temporary file: ")
          and err.endswith(" at path \"" + win(held).replace("\\", "\\\\") + "\""))
    check("held target is as it was", b"old workbook", held.read_bytes())
    check("held target's folder is as it was", ["설비 mapping.xlsx"], sorted(p.name for p in held_folder.iterdir()))

    # Device names, as input and as target: refused at once, nothing written.
    device = "the path names a device or a pipe, not a file"
    # (Without the .jsn extension a path is read as a workbook, whose errors say so.)
    for name, text in [("CON", "IoError: " + device), ("NUL", "IoError: " + device),
                       (win(work / "nul.jsn"), device), (win(work / "COM1.jsn"), device)]:
        code, out, err = run("open", name)
        check("open " + name, (1, text), (code, err))
    for target in ["NUL", win(work / "con.xlsx"), win(work / "lpt1.jsn")]:
        ext = "xlsx" if target.endswith("xlsx") else "jsn"
        code, out, err = run("save", target, stdin=json.dumps({"ext": ext, "rows": []}).encode())
        check("save to " + target, (1, "failed to persist temporary file: " + device), (code, err))
    check("no temporary file beside the devices", [], temp_files(work))

    # A read-only target (the Linux file's write bits are Wine's read-only attribute).
    locked = work / "locked.jsn"
    locked.write_bytes(b"read only")
    locked.chmod(0o444)
    code, out, err = run(win(korean / "라벨.jsn"), win(locked))
    check("read-only target fails to persist", (1, True), (code, err.startswith("failed to persist temporary file: ")))
    check("read-only target is as it was", b"read only", locked.read_bytes())
    locked.chmod(0o644)

    # Ctrl+C while a large save is being written: no temporary file, the old target whole, 130.
    big_rows = [{"kind": "InputBit", "index": i, "label": f"라벨_{i}", "desc": "설명\r\n" * 20} for i in range(2048)]
    big_rows += [{"kind": "DVar", "index": i, "label": f"d{i}", "desc": "x" * 60} for i in range(9000)]
    big_request = work / "big-request.json"
    big_request.write_bytes(json.dumps({"ext": "xlsx", "format": "20_Word", "rows": big_rows}).encode())
    stop_folder = work / "stop"
    stop_folder.mkdir()
    stopped_target = stop_folder / "stopped.xlsx"
    stopped_target.write_bytes(b"the old workbook")
    result = work / "stop-result.txt"
    # Console events need a console: the stopper runs in a terminal of its own.
    command = " ".join(f"'{a}'" for a in [WINE_RUN, PREFIX, STOP_SAVE, "c", win(result), win(stop_folder),
                                          win(big_request), CONVERT, "save", win(stopped_target)])
    subprocess.run(["script", "-qec", command, "/dev/null"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=180)
    outcome = result.read_text().strip() if result.exists() else "no result"
    check("Ctrl+C stops the save with 130", "stopped 130", outcome)
    check("Ctrl+C leaves no temporary file", [], temp_files(stop_folder))
    check("Ctrl+C leaves the old target whole", b"the old workbook", stopped_target.read_bytes())
finally:
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print(failure)
print(f"{len(failures)} check(s) failed" if failures else "convert under Wine: every check holds")
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""The Linux and the Windows converter (under Wine) make the same bytes from the same inputs:
identical label files, identical rows from `open`, and identical workbook parts.

  same_bytes_test.py WINE_RUN PREFIX CONVERT_EXE LINUX_CONVERT WORKBOOK...

The WORKBOOKs (the templates, a workbook another program wrote) are opened and converted too."""
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

WINE_RUN, PREFIX, WINDOWS, LINUX = sys.argv[1:5]
WORKBOOKS = [pathlib.Path(p) for p in sys.argv[5:]]
FORMATS = ["20_Word", "20_Byte", "64_Word", "64_Byte"]
failures = []


def check(name, expected, actual):
    if expected != actual:
        failures.append(f"FAIL {name}\n  Linux:   {str(expected)[:300]!r}\n  Windows: {str(actual)[:300]!r}")


def win(path):
    return "Z:" + str(path).replace("/", "\\")


def run(command, stdin=b""):
    # Output through files: Wine's services may hold inherited pipes open.
    with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        given.write(stdin)
        given.seek(0)
        code = subprocess.run(command, stdin=given, stdout=out, stderr=err, timeout=300).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def both(args, stdin=b"", paths=()):
    """Runs the converter on both systems; `paths` are the argument positions that name files."""
    linux_args = [str(a) for a in args]
    windows_args = [win(a) if i in paths else str(a) for i, a in enumerate(args)]
    return run([LINUX, *linux_args], stdin), run([WINE_RUN, PREFIX, WINDOWS, *windows_args], stdin)


def parts(path):
    with zipfile.ZipFile(path) as archive:
        return [(info.filename, archive.read(info)) for info in archive.infolist()]


def rows():
    """Labels of every kind, with the layouts that make the writer fold, cover and skip."""
    out = []
    for kind in ["InputBit", "OutputBit"]:
        out += [{"kind": kind, "index": i, "label": f"{kind}_{i}_라벨", "desc": f"설명 {i}\r\n标签 Tệp"}
                for i in list(range(0, 40)) + [2047, 2048, 2559, 4095]]
    for kind in ["InputByte", "OutputByte"]:
        out += [{"kind": kind, "index": i, "label": f"{kind}_{i}", "desc": "byte"} for i in (0, 2, 5, 300)]
    for kind in ["InputWord", "OutputWord"]:
        out += [{"kind": kind, "index": 1, "label": "Speed", "desc": "Speed (2 words)"},
                {"kind": kind, "index": 2, "label": "covered", "desc": ""},
                {"kind": kind, "index": 7, "label": "Tốc_độ", "desc": "word"}]
    out += [{"kind": "Ad", "index": 1, "label": "analog", "desc": ""},
            {"kind": "Da", "index": 2, "label": "analog_out", "desc": ""}]
    for kind in ["BVar", "RVar", "DVar"]:
        out += [{"kind": kind, "index": i, "label": f"{kind}{i}", "desc": "CR\rLF\n"} for i in (0, 1, 99)]
    return out


work = pathlib.Path(tempfile.mkdtemp(prefix="kestrel-same-bytes-"))
try:
    request = json.dumps({"ext": "jsn", "rows": rows()}, ensure_ascii=False).encode()
    labels, windows_labels = work / "from-linux.jsn", work / "from-windows.jsn"
    linux_result = run([LINUX, "save", str(labels)], request)
    windows_result = run([WINE_RUN, PREFIX, WINDOWS, "save", win(windows_labels)], request)
    check("save of a request: exit and messages", linux_result, windows_result)
    check("save of a request: label file", labels.read_bytes(), windows_labels.read_bytes())

    for fmt in FORMATS:
        linux_out, windows_out = work / f"linux-{fmt}.xlsx", work / f"windows-{fmt}.xlsx"
        linux_result = run([LINUX, str(labels), str(linux_out), "--format", fmt])
        windows_result = run([WINE_RUN, PREFIX, WINDOWS, win(labels), win(windows_out), "--format", fmt])
        check(f"{fmt}: exit and warning", linux_result, windows_result)
        check(f"{fmt}: workbook parts", parts(linux_out), parts(windows_out))
        check(f"{fmt}: whole workbook", linux_out.read_bytes(), windows_out.read_bytes())
        linux_rows, windows_rows = both(["open", linux_out], paths={1})
        check(f"{fmt}: rows from open", linux_rows, windows_rows)
        linux_back, windows_back = work / f"linux-{fmt}.jsn", work / f"windows-{fmt}.jsn"
        run([LINUX, str(linux_out), str(linux_back)])
        run([WINE_RUN, PREFIX, WINDOWS, win(linux_out), win(windows_back)])
        check(f"{fmt}: label file from the workbook", linux_back.read_bytes(), windows_back.read_bytes())

    for workbook in WORKBOOKS:
        local = work / workbook.name
        shutil.copyfile(workbook, local)
        linux_rows, windows_rows = both(["open", local], paths={1})
        check(f"{workbook.name}: rows from open", linux_rows, windows_rows)
        run([LINUX, str(local), str(work / "wb-linux.jsn")])
        run([WINE_RUN, PREFIX, WINDOWS, win(local), win(work / "wb-windows.jsn")])
        check(f"{workbook.name}: label file", (work / "wb-linux.jsn").read_bytes(),
              (work / "wb-windows.jsn").read_bytes())
        linux_rows, windows_rows = both(["open", labels], paths={1})
        check("open of the label file", linux_rows, windows_rows)
finally:
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print(failure)
print(f"{len(failures)} difference(s)" if failures else "Linux and Windows converters: the same bytes")
sys.exit(1 if failures else 0)

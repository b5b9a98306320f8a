"""A written workbook converted headless by LibreOffice Calc keeps its label texts.

  libreoffice_test.py WRITE_ROWS_TOOL SOFFICE WORK_DIR
"""
import csv
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

TOOL, SOFFICE, WORK = sys.argv[1], sys.argv[2], sys.argv[3]

ROWS = [
    {"kind": "InputWord", "index": 1, "label": "Speed", "desc": "Speed (2 words)"},
    {"kind": "InputByte", "index": 8, "label": "Mode", "desc": "select"},
    {"kind": "InputBit", "index": 65, "label": "Run", "desc": "running\r\nsecond line"},
    {"kind": "OutputBit", "index": 0, "label": "Lamp", "desc": "문 열림 _x0041_ <&>"},
    {"kind": "OutputWord", "index": 416, "label": "Master", "desc": "m"},
    {"kind": "InputBit", "index": 2100, "label": "Slave", "desc": "far"},
    {"kind": "InputBit", "index": 12801, "label": "Mem", "desc": "memory"},
    {"kind": "BVar", "index": 0, "label": "Count", "desc": "pieces"},
    {"kind": "DVar", "index": 255, "label": "Last", "desc": "d"},
]

# Sheet, row, column (1-based) and the text LibreOffice must show there. CSV export gives a
# line break inside a cell as a line feed alone.
EXPECTED = [
    ("IO_Standard", 19, 6, "Speed"), ("IO_Standard", 19, 7, "Speed (2 words)"),
    ("IO_Standard", 67, 7, "Mode: select"), ("IO_Standard", 68, 6, "Run"),
    ("IO_Standard", 68, 7, "running\nsecond line"),
    ("IO_Standard", 3, 13, "Lamp"), ("IO_Standard", 3, 14, "문 열림 _x0041_ <&>"),
    ("IO_Fieldbus_master", 3, 13, "Master"), ("IO_Fieldbus_slave", 1591, 6, "Slave"),
    ("IO_Memory", 4, 6, "Mem"), ("IO_Memory", 4, 5, "12801"),
    ("B,R,D 변수", 3, 3, "Count"), ("B,R,D 변수", 114, 21, "d"),
]


def main():
    os.makedirs(WORK, exist_ok=True)
    rows_path = os.path.join(WORK, "rows.json")
    book = os.path.join(WORK, "labels.xlsx")
    with open(rows_path, "w", encoding="utf-8") as f:
        json.dump(ROWS, f, ensure_ascii=False)
    subprocess.run([TOOL, rows_path, "20_Word", book], check=True)

    profile = tempfile.mkdtemp(prefix="kestrel-lo-profile-")
    out_dir = os.path.join(WORK, "csv")
    shutil.rmtree(out_dir, ignore_errors=True)
    try:
        # Sheet -1 writes every sheet into its own file (UTF-8, comma separated).
        subprocess.run([SOFFICE, "-env:UserInstallation=file://" + profile, "--headless",
                        "--norestore", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                        "--outdir", out_dir, book], check=True, timeout=500,
                       stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)

    sheets = {}
    for path in glob.glob(os.path.join(out_dir, "labels-*.csv")):
        name = os.path.basename(path)[len("labels-"):-len(".csv")]
        with open(path, encoding="utf-8", newline="") as f:
            sheets[name] = list(csv.reader(f))
    failures = []
    for sheet, r, c, value in EXPECTED:
        rows = sheets.get(sheet)
        got = rows[r - 1][c - 1] if rows and len(rows) >= r and len(rows[r - 1]) >= c else None
        if got is not None:
            got = got.replace("\r\n", "\n")
        if got != value:
            failures.append(f"{sheet} row {r} column {c}: {got!r}, expected {value!r}")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"LibreOffice kept all {len(EXPECTED)} texts in {len(sheets)} sheets")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The same workbook read and write as the conversion core, done with openpyxl, for comparison.

  openpyxl_conversion.py read FULL.xlsx            reads every label, as the workbook reader does
  openpyxl_conversion.py write TEMPLATE ROWS OUT   fills the template with the rows and styles the
                                                   label columns, as the workbook writer does
Prints the seconds the step took.
"""
import copy
import json
import re
import sys
import time

import openpyxl
from openpyxl.cell.cell import MergedCell
from openpyxl.styles import Alignment, Border, Side

IO_PAIRS = (("Input", 5), ("Output", 12))
VARIABLE_BLOCKS = ((2, "BVar"), (5, "BVar"), (9, "RVar"), (12, "RVar"), (16, "DVar"), (19, "DVar"))
IO_STYLE = (6, 7, 13, 14)
VARIABLE_STYLE = (3, 4, 6, 7, 10, 11, 13, 14, 17, 18, 20, 21)
DIGITS = re.compile(r"[0-9]+")


def sheet_class(name):
    lowered = name.lower()
    if any(k in lowered for k in ("io_standard", "io_fieldbus_slave", "io_fieldbus_master", "io_memory")):
        return "io"
    if "b,r,d" in lowered or "brd" in lowered:
        return "var"
    return None


def number(value):
    if value is None:
        return None
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    m = DIGITS.search(str(value))
    return int(m.group()) if m else None


def read(path):
    wb = openpyxl.load_workbook(path)
    labels = {}
    for ws in wb.worksheets:
        kind = sheet_class(ws.title)
        if kind == "io":
            spans = {}
            for r in ws.merged_cells.ranges:
                spans[(r.min_row, r.min_col)] = r.max_row - r.min_row + 1
            memory = "io_memory" in ws.title.lower()
            for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=14):
                for direction, col in IO_PAIRS:
                    address = number(row[col - 1].value)
                    if address is None:
                        continue
                    if direction == "Input" and memory and 18001 <= address <= 19023 \
                            and number(row[11].value) == address - 5200:
                        address -= 5200
                    label, desc = row[col].value, row[col + 1].value
                    if label is None and desc is None:
                        continue
                    span = spans.get((row[col].row, col + 1), 1)
                    unit, index = ("Bit", address) if span < 2 else \
                        (("Byte", address // 8) if span <= 8 else ("Word", address // 16))
                    labels[(direction + unit, index)] = ("_".join(str(label or "").split()),
                                                         str(desc or "").strip())
        elif kind == "var":
            for row in ws.iter_rows(min_row=3, max_row=ws.max_row, max_col=21):
                for col, kind_id in VARIABLE_BLOCKS:
                    n = number(row[col - 1].value)
                    if n is None:
                        continue
                    label, desc = row[col].value, row[col + 1].value
                    if label is None and desc is None:
                        continue
                    labels[(kind_id, n)] = ("_".join(str(label or "").split()), str(desc or "").strip())
    return labels


def style(ws, columns, thin):
    black_cache = {}
    for r in range(3, ws.max_row + 1):
        ws.row_dimensions[r].height = 18
        for c in columns:
            cell = ws.cell(row=r, column=c)
            key = id(cell.font)
            font = black_cache.get(key)
            if font is None:
                font = copy.copy(cell.font)
                font.color = "FF000000"
                black_cache[key] = font
            cell.font = font
            cell.alignment = Alignment(horizontal="left", vertical="center",
                                       wrap_text=cell.alignment.wrap_text)
            if (r, c) not in thin:
                continue
            b = cell.border
            cell.border = Border(left=Side("thin", b.left.color), right=Side("thin", b.right.color),
                                 top=Side("thin", b.top.color), bottom=Side("thin", b.bottom.color),
                                 diagonal=b.diagonal)


def write(template, rows_path, out):
    with open(rows_path, encoding="utf-8") as f:
        rows = json.load(f)
    groups = {}
    for row in rows:
        groups.setdefault(row["kind"], {})[row["index"]] = row
    wb = openpyxl.load_workbook(template)
    for ws in wb.worksheets:
        kind = sheet_class(ws.title)
        highest = ws.max_row
        if kind == "io":
            for direction, col in IO_PAIRS:
                bits = groups.get(direction + "Bit", {})
                for r in range(3, highest + 1):
                    address = number(ws.cell(row=r, column=col).value)
                    if direction == "Input" and "io_memory" in ws.title.lower() and address \
                            and 18001 <= address <= 19023:
                        address -= 5200
                        ws.cell(row=r, column=col).value = address
                    bit = bits.get(address)
                    if bit is not None:
                        ws.cell(row=r, column=col + 1).value = bit["label"]
                        ws.cell(row=r, column=col + 2).value = bit["desc"]
            merged = set()
            for rng in ws.merged_cells.ranges:
                for rr in range(rng.min_row, rng.max_row + 1):
                    for cc in range(rng.min_col, rng.max_col + 1):
                        merged.add((rr, cc))
            thin = {(r, c) for r in range(3, highest + 1) for c in IO_STYLE if (r, c) not in merged}
            style(ws, IO_STYLE, thin)
        elif kind == "var":
            for r in range(3, highest + 1):
                for col, kind_id in VARIABLE_BLOCKS:
                    n = number(ws.cell(row=r, column=col).value)
                    item = groups.get(kind_id, {}).get(n)
                    label_cell = ws.cell(row=r, column=col + 1)
                    # A page title such as "R (Int32)" carries a number inside a merged range.
                    if item is not None and not isinstance(label_cell, MergedCell):
                        label_cell.value = item["label"]
                        ws.cell(row=r, column=col + 2).value = item["desc"]
            thin = {(r, c) for r in range(3, highest + 1) for c in VARIABLE_STYLE}
            style(ws, VARIABLE_STYLE, thin)
    wb.save(out)


def main():
    start = time.perf_counter()
    if sys.argv[1] == "read":
        labels = read(sys.argv[2])
        assert len(labels) == 10496 + 768, len(labels)
    else:
        write(sys.argv[2], sys.argv[3], sys.argv[4])
    print(f"{time.perf_counter() - start:.3f}")


if __name__ == "__main__":
    main()

"""Written workbooks as a spreadsheet library that we did not write sees them (openpyxl).

  openpyxl_test.py WRITE_ROWS_TOOL WORK_DIR
"""
import json
import os
import subprocess
import sys
import unittest

import openpyxl
from openpyxl.utils.escape import unescape

TOOL, WORK = sys.argv[1], sys.argv[2]


def row(kind, index, label="", desc=""):
    return {"kind": kind, "index": index, "label": label, "desc": desc}


def written(name, rows, fmt="20_Word"):
    os.makedirs(WORK, exist_ok=True)
    rows_path = os.path.join(WORK, name + ".json")
    out = os.path.join(WORK, name + ".xlsx")
    with open(rows_path, "w", encoding="utf-8") as f:
        json.dump(rows, f, ensure_ascii=False)
    subprocess.run([TOOL, rows_path, fmt, out], check=True)
    return openpyxl.load_workbook(out)


def text(cell):
    # openpyxl leaves the _xHHHH_ escapes of cell texts as they are stored.
    return None if cell.value is None else unescape(str(cell.value))


def merged(ws):
    return {str(r) for r in ws.merged_cells.ranges}


class Workbook(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wb = written("mixed", [
            row("InputWord", 1, "Speed", "Speed (2 words)"),
            row("InputByte", 8, "Mode", "select"), row("InputBit", 65, "Run", "running"),
            row("InputWord", 6, "W", "word"), row("InputBit", 96, "Bit", "bit"),
            row("InputByte", 12, "B", "byte"),
            row("OutputBit", 0, "Lamp", "green\r\nlamp"),
            row("OutputWord", 416, "Master", "m"),
            row("InputBit", 12801, "Mem", "memory"),
            row("BVar", 0, "Count", "pieces"), row("BVar", 50, "Half", "b"),
            row("RVar", 150, "R150", "r"), row("DVar", 255, "Last", "d"),
        ])

    def test_sheets_in_order(self):
        self.assertEqual(self.wb.sheetnames, ["IO_Standard", "IO_Fieldbus_slave", "IO_Fieldbus_master",
                                              "IO_Memory", "B,R,D 변수"])

    def test_values(self):
        ws = self.wb["IO_Standard"]
        self.assertEqual(text(ws["F19"]), "Speed")
        self.assertEqual(text(ws["G19"]), "Speed (2 words)")
        self.assertEqual(text(ws["G67"]), "Mode: select")
        self.assertEqual(text(ws["F68"]), "Run")
        self.assertEqual(text(ws["G99"]), "bit\r\nW: word\r\nB: byte")
        self.assertEqual(text(ws["M3"]), "Lamp")
        self.assertEqual(text(ws["N3"]), "green\r\nlamp")
        # The line breaks come as real CR LF even to a reader that leaves _xHHHH_ escapes alone.
        self.assertEqual(ws["G99"].value, "bit\r\nW: word\r\nB: byte")
        self.assertEqual(ws["N3"].value, "green\r\nlamp")
        self.assertEqual(text(self.wb["IO_Fieldbus_master"]["M3"]), "Master")
        vs = self.wb["B,R,D 변수"]
        for ref, value in (("C3", "Count"), ("D3", "pieces"), ("F3", "Half"), ("M56", "R150"),
                           ("T114", "Last"), ("U114", "d")):
            self.assertEqual(text(vs[ref]), value, ref)

    def test_memory_sheet_addresses(self):
        ws = self.wb["IO_Memory"]
        for r in range(3, 1027):
            self.assertEqual(ws.cell(row=r, column=5).value, 12800 + r - 3)
            self.assertEqual(ws.cell(row=r, column=12).value, 12800 + r - 3)
        self.assertEqual(text(ws["F4"]), "Mem")

    def test_merged_ranges(self):
        ws = self.wb["IO_Standard"]
        ranges = merged(ws)
        self.assertTrue({"F19:F50", "G19:G50"} <= ranges)
        self.assertFalse(any(r.startswith(("F67", "G67", "F99", "G99")) for r in ranges))
        self.assertTrue({"M3:M18", "N3:N18"} <= merged(self.wb["IO_Fieldbus_master"]))
        # The template's own ranges stay.
        self.assertIn("A1:N1", ranges)

    def test_wrap(self):
        ws = self.wb["IO_Standard"]
        for r in range(67, 75):
            self.assertTrue(ws.cell(row=r, column=7).alignment.wrap_text, r)
        self.assertFalse(ws["G75"].alignment.wrap_text)
        # A description of two lines on a row of its own wraps, so that both show.
        self.assertTrue(ws["N3"].alignment.wrap_text)
        self.assertFalse(ws["N4"].alignment.wrap_text)

    def test_row_heights(self):
        # 15 points a line where a description holds several: N3 two lines, G99 three.
        taller = {("IO_Standard", 3): 30, ("IO_Standard", 99): 45}
        for ws in self.wb.worksheets:
            for r in range(3, ws.max_row + 1):
                dim = ws.row_dimensions[r]
                self.assertEqual(dim.height, taller.get((ws.title, r), 18), (ws.title, r))
                self.assertTrue(dim.customHeight, (ws.title, r))

    def test_font_alignment_and_borders(self):
        ws = self.wb["IO_Standard"]
        for ref in ("F3", "G3", "M3", "N130", "F51", "G99"):
            cell = ws[ref]
            self.assertEqual(cell.font.color.rgb, "FF000000", ref)
            self.assertEqual(cell.font.name, "맑은 고딕", ref)
            self.assertEqual(cell.font.sz, 11, ref)
            self.assertEqual(cell.alignment.horizontal, "left", ref)
            self.assertEqual(cell.alignment.vertical, "center", ref)
            for side in (cell.border.left, cell.border.right, cell.border.top, cell.border.bottom):
                self.assertEqual(side.style, "thin", ref)
        vs = self.wb["B,R,D 변수"]
        for ref in ("C3", "U114", "T150"):
            self.assertEqual(vs[ref].font.color.rgb, "FF000000", ref)
            self.assertEqual(vs[ref].alignment.horizontal, "left", ref)
        # Columns outside the label and description columns keep the template's look.
        self.assertEqual(ws["E3"].alignment.horizontal, "center")

    def test_byte_numbered_template(self):
        wb = written("byte", [row("InputBit", 2100, "Far", "away"), row("InputBit", 2047, "Edge", "")],
                     "20_Byte")
        ws = wb["IO_Fieldbus_slave"]
        self.assertEqual(ws.max_row, 1538)
        self.assertEqual(text(ws["F1538"]), "Edge")
        values = {c.value for r in ws.iter_rows(min_col=6, max_col=7) for c in r}
        self.assertNotIn("Far", values)

    def test_empty_rows_leave_label_cells_empty(self):
        wb = written("empty", [])
        for ws in wb.worksheets[:4]:
            for r in ws.iter_rows(min_row=3, min_col=6, max_col=7):
                for c in r:
                    self.assertIsNone(c.value, (ws.title, c.coordinate))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

#!/usr/bin/env python3
"""The look of the template workbooks, read back with openpyxl: fonts, sizes, fills, borders,
alignment, column widths and row heights, and the formatted empty cells that reader and writer
rely on. Nothing in the program reads the look; a person does.

usage: check_template_look.py WORD.xlsx BYTE.xlsx
"""
import sys
import unittest
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.cell.cell import MergedCell
from openpyxl.utils import get_column_letter

PATHS = {}

IO_SHEETS = {  # name: last data row (word-numbered, byte-numbered)
    "IO_Standard": (130, 130),
    "IO_Fieldbus_slave": (2050, 1538),
    "IO_Fieldbus_master": (2050, 2050),
    "IO_Memory": (1026, 1026),
}
SPARE_COLUMN_SHEETS = {"IO_Fieldbus_slave", "IO_Fieldbus_master"}
VARIABLE_SHEET = "B,R,D 변수"
IO_WIDTHS = [10.5, 11.875, 4.875, 5.5, 8.25, 20.75, 17.5, 10, 9.5, 4.875, 5.5, 10.5, 30, 17.5]
KIND_WIDTHS = [8.125, 22.875, 9.125, 8.125, 22.875, 9.875]
KIND_FIRST_COLUMNS = [2, 9, 16]  # B, I, P
PAGE_TITLE_ROWS = [1, 54, 107]
IO_FONT = "맑은 고딕"
VARIABLE_FONT = "Noto Sans KR Medium"

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def shown_width(stored):
    """The width a spreadsheet shows for a stored column width (Calibri 11, 7-pixel digits):
    the stored value carries 5 pixels of padding and is rounded to whole pixels."""
    pixels = round(stored * 7)
    return (pixels - 5) / 7


def rows_with_cells(path, sheet_index):
    """Row numbers that hold <c> elements in the sheet's XML, formatting-only cells included."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read(f"xl/worksheets/sheet{sheet_index}.xml"))
    return {int(row.get("r")) for row in root.iter(f"{{{NS['m']}}}row") if row.find("m:c", NS) is not None}


class Look:
    workbooks = {}

    @classmethod
    def workbook(cls, which):
        if which not in cls.workbooks:
            cls.workbooks[which] = openpyxl.load_workbook(PATHS[which])
        return cls.workbooks[which]


class IoSheetLook(unittest.TestCase):
    def check(self, which):
        wb = Look.workbook(which)
        for name, last_rows in IO_SHEETS.items():
            last = last_rows[0 if which == "word" else 1]
            with self.subTest(template=which, sheet=name):
                ws = wb[name]
                self.assertEqual(ws.max_row, last)
                self.assertAlmostEqual(ws.row_dimensions[1].height, 26.25)
                self.assertAlmostEqual(ws.sheet_format.defaultRowHeight, 16.5)
                for i, width in enumerate(IO_WIDTHS, start=1):
                    letter = get_column_letter(i)
                    self.assertLess(abs(shown_width(ws.column_dimensions[letter].width) - width), 1 / 7 + 1e-9, letter)

                title = ws["A1"]
                self.assertEqual((title.font.name, title.font.sz, bool(title.font.b)), (IO_FONT, 14, True))

                for row in range(2, last + 1):
                    for column in range(1, 15):
                        cell = ws.cell(row, column)
                        if isinstance(cell, MergedCell):
                            continue  # openpyxl keeps no style for the hidden cells of a range
                        where = cell.coordinate
                        self.assertEqual((cell.font.name, cell.font.sz), (IO_FONT, 11), where)
                        self.assertEqual(cell.alignment.horizontal, "center", where)
                        for side in (cell.border.left, cell.border.right, cell.border.top, cell.border.bottom):
                            self.assertEqual(side.style, "thin", where)
                        filled = row == 2 or column in (4, 5, 11, 12)
                        self.assertEqual(cell.fill.fill_type == "solid", filled, where)
                        if row > 2 and column in (6, 13):
                            self.assertTrue(cell.alignment.wrap_text, where)

                spare_rows = rows_with_cells(PATHS[which], wb.sheetnames.index(name) + 1)
                self.assertEqual(max(spare_rows), last)
                if name in SPARE_COLUMN_SHEETS:
                    for row in (3, last):
                        for column in range(15, 19):
                            cell = ws.cell(row, column)
                            self.assertEqual((cell.font.name, cell.value), (IO_FONT, None), cell.coordinate)
                else:
                    self.assertEqual(ws.max_column, 14)

    def test_word_numbered(self):
        self.check("word")

    def test_byte_numbered(self):
        self.check("byte")


class VariableSheetLook(unittest.TestCase):
    def check(self, which):
        wb = Look.workbook(which)
        ws = wb[VARIABLE_SHEET]
        self.assertAlmostEqual(ws.sheet_format.defaultRowHeight, 18)
        for first in KIND_FIRST_COLUMNS:
            for i, width in enumerate(KIND_WIDTHS):
                letter = get_column_letter(first + i)
                self.assertLess(abs(shown_width(ws.column_dimensions[letter].width) - width), 1 / 7 + 1e-9, letter)

        for title_row in PAGE_TITLE_ROWS:
            self.assertAlmostEqual(ws.row_dimensions[title_row].height, 23.25)
            for first in KIND_FIRST_COLUMNS:
                title = ws.cell(title_row, first)
                self.assertEqual((title.font.name, title.font.sz, title.fill.fill_type),
                                 (VARIABLE_FONT, 14, "solid"), title.coordinate)
                for i in range(6):
                    heading = ws.cell(title_row + 1, first + i)
                    self.assertEqual(heading.border.bottom.style, "double", heading.coordinate)
                for row in range(title_row + 1, title_row + 52):
                    self.assertEqual(ws.cell(row, first).border.left.style, "double")
                    self.assertEqual(ws.cell(row, first + 5).border.right.style, "double")
                    for i in range(6):
                        cell = ws.cell(row, first + i)
                        if isinstance(cell, MergedCell):
                            continue
                        self.assertEqual((cell.font.name, cell.font.sz), (VARIABLE_FONT, 11), cell.coordinate)
                        self.assertEqual(cell.border.top.style, "thin", cell.coordinate)

        rows = rows_with_cells(PATHS[which], wb.sheetnames.index(VARIABLE_SHEET) + 1)
        self.assertEqual(max(rows), 158)
        self.assertNotIn(53, rows)
        self.assertNotIn(106, rows)

    def test_word_numbered(self):
        self.check("word")

    def test_byte_numbered(self):
        self.check("byte")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    PATHS["word"], PATHS["byte"] = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)

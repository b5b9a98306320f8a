#!/usr/bin/env python3
"""Both template workbooks open cleanly in LibreOffice Calc: a headless conversion to .xlsx
succeeds, and the converted workbook keeps the sheets, their merged ranges and the cells that
reader and writer depend on.

usage: check_libreoffice_open.py SOFFICE WORD.xlsx BYTE.xlsx
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import openpyxl

SOFFICE = None
PATHS = {}

SHEETS = ["IO_Standard", "IO_Fieldbus_slave", "IO_Fieldbus_master", "IO_Memory", "B,R,D 변수"]
# A few cells, as the layout names them: (sheet, cell, value).
CELLS = [
    ("IO_Standard", "A1", "PLC&Robot IO mapping support "),
    ("IO_Standard", "E2", "Rob In"),
    ("IO_Standard", "E3", 0),
    ("IO_Standard", "L130", 127),
    ("IO_Fieldbus_slave", "A3", "InW 32"),
    ("IO_Fieldbus_master", "M2", "Robot -> 하위"),
    ("IO_Fieldbus_master", "L3", 6656),
    ("IO_Memory", "E3", 12800),
    ("IO_Memory", "E4", 18001),
    ("IO_Memory", "L4", 12801),
    ("IO_Memory", "E1026", 19023),
    ("B,R,D 변수", "G54", "2 / 3 p"),
    ("B,R,D 변수", "L56", 150),
    ("B,R,D 변수", "S114", 255),
]
TIMEOUT_SECONDS = 240


class OpensInLibreOffice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrel-lo-")
        # A private profile: a shared one may be locked by another office process or test.
        profile = "file://" + os.path.join(cls.work, "profile")
        out = os.path.join(cls.work, "out")
        os.makedirs(out)
        env = dict(os.environ, HOME=cls.work)
        cls.run_result = subprocess.run(
            [SOFFICE, f"-env:UserInstallation={profile}", "--headless", "--norestore",
             "--convert-to", "xlsx", "--outdir", out, PATHS["word"], PATHS["byte"]],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=TIMEOUT_SECONDS, env=env)
        cls.converted = {which: os.path.join(out, os.path.basename(path)) for which, path in PATHS.items()}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def check(self, which):
        result = self.run_result
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("Error:", result.stdout + result.stderr)
        converted = self.converted[which]
        self.assertTrue(os.path.isfile(converted), result.stdout + result.stderr)

        original = openpyxl.load_workbook(PATHS[which])
        copy = openpyxl.load_workbook(converted)
        self.assertEqual(copy.sheetnames, SHEETS)
        for sheet, cell, value in CELLS:
            self.assertEqual(copy[sheet][cell].value, value, f"{sheet}!{cell}")
        for sheet in SHEETS:
            self.assertEqual(sorted(map(str, copy[sheet].merged_cells.ranges)),
                             sorted(map(str, original[sheet].merged_cells.ranges)), sheet)
            self.assertEqual(copy[sheet].max_row, original[sheet].max_row, sheet)

    def test_word_numbered(self):
        self.check("word")

    def test_byte_numbered(self):
        self.check("byte")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    SOFFICE, PATHS["word"], PATHS["byte"] = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)

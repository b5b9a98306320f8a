#!/usr/bin/env python3
"""structure.layers must fail on an include that crosses the layers, and pass the same tree without
it. Each case is a small tree of a few files with one include in question."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else "scripts/check-layers.py").resolve()

# (what, file, included, whether the check passes)
CASES = [
    ("the package uses nothing of the sheet", "app/src/workbook/package/zip_read.cpp",
     "workbook/detail/sheet/references.h", False),
    ("a package header uses nothing of the reader", "app/src/workbook/include/workbook/detail/package/zip_read.h",
     "workbook/detail/reader/load_sheets.h", False),
    ("the package uses nothing of the writer's public header", "app/src/workbook/package/xml_part.cpp",
     "workbook/writer.h", False),
    ("the sheet uses nothing of the reader", "app/src/workbook/sheet/row_reader.cpp",
     "workbook/reader.h", False),
    ("the sheet uses nothing of the layout", "app/src/workbook/sheet/cell_value.cpp",
     "workbook/layout.h", False),
    ("the reader uses nothing of the writer", "app/src/workbook/reader/reader.cpp",
     "workbook/detail/writer/plan.h", False),
    ("the writer uses nothing of the reader", "app/src/workbook/writer/writer.cpp",
     "workbook/reader.h", False),
    ("the package's tests use nothing of the sheet", "app/src/workbook/tests/package/package_test.cpp",
     "workbook/detail/sheet/shared_strings.h", False),
    ("no folder is reached by a relative path", "app/src/workbook/writer/sheet_split.cpp",
     "../sheet/sheet_runs.h", False),
    ("the label core uses nothing of the workbook", "app/src/labels/label_file.cpp",
     "workbook/reader.h", False),
    ("the sheet uses the package", "app/src/workbook/sheet/shared_strings.cpp",
     "workbook/detail/package/relationships.h", True),
    ("the reader uses the sheet, the package and the layout", "app/src/workbook/reader/reader.cpp",
     "workbook/layout.h", True),
    ("the writer uses the sheet", "app/src/workbook/writer/sheet_scan.cpp",
     "workbook/detail/sheet/markup.h", True),
    ("the writer's tests read back through the reader", "app/src/workbook/tests/writer/writer_test.cpp",
     "workbook/reader.h", True),
    ("the handlers use the workbook", "app/src/handlers/open_and_save.cpp", "workbook/writer.h", True),
]


# (what, file, include line, whether the check passes): the system's headers stay in platform files.
SYSTEM_CASES = [
    ("the label core includes no POSIX header", "app/src/labels/label_file.cpp", "#include <unistd.h>", False),
    ("the workbook includes no POSIX header", "app/src/workbook/package/zip_read.cpp", "#include <sys/stat.h>", False),
    ("the workbook's tests include no POSIX header", "app/src/workbook/tests/reader/failures_test.cpp",
     "#include <fcntl.h>", False),
    ("base includes no Windows header", "shared/base/src/utf8.cpp", "#include <windows.h>", False),
    ("the converter includes no Windows header outside its platform file", "app/src/convert/main.cpp",
     "#include <shellapi.h>", False),
    ("the safe save includes no Windows header outside its platform file",
     "shared/generator-window/src/safe_save_texts.cpp", "#  include <Windows.h>", False),
    ("a Linux platform file uses POSIX", "shared/base/src/linux/file_read.cpp", "#include <sys/stat.h>", True),
    ("a Windows platform file uses Windows", "app/src/convert/windows/console.cpp", "#include <windows.h>", True),
    ("a Windows test file uses Windows", "app/src/labels/tests/windows/label_file_test.cpp", "#include <windows.h>", True),
    ("the C++ library is no system header", "app/src/workbook/sheet/markup.cpp", "#include <cstring>", True),
    ("the benchmarks are Linux's", "bench/side_by_side.h", "#include <spawn.h>", True),
]


def run(tree):
    return subprocess.run([sys.executable, str(SCRIPT), str(tree)], capture_output=True, text=True)


class Layers(unittest.TestCase):
    def test_cases(self):
        for what, file, included, passes in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = pathlib.Path(folder) / file
                path.parent.mkdir(parents=True)
                path.write_text(f'#include <string>\n#include "{included}"\n', encoding="utf-8")
                done = run(folder)
                self.assertEqual(done.returncode, 0 if passes else 1, done.stdout)
                if not passes:
                    self.assertIn(f"{file}:2:", done.stdout)

    def test_system_headers(self):
        for what, file, line, passes in SYSTEM_CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = pathlib.Path(folder) / file
                path.parent.mkdir(parents=True)
                path.write_text(f"#include <string>\n{line}\n", encoding="utf-8")
                done = run(folder)
                self.assertEqual(done.returncode, 0 if passes else 1, done.stdout)
                if not passes:
                    self.assertIn(f"{file}:2: a system header", done.stdout)

    def test_a_tree_without_includes_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "app/src/workbook/package/zip_read.cpp"
            path.parent.mkdir(parents=True)
            path.write_text("int x;\n", encoding="utf-8")
            self.assertEqual(run(folder).returncode, 0)


if __name__ == "__main__":
    unittest.main()

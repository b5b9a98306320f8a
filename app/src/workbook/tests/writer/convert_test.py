"""The command-line converter between label files and workbooks, as a user runs it.

  convert_test.py KESTREL_CONVERT WORK_DIR
"""
import hashlib
import json
import os
import subprocess
import sys
import unittest

CONVERT, WORK = sys.argv[1], sys.argv[2]

ROWS = [
    {"kind": "InputBit", "index": 3, "label": "Door_open", "desc": "left door"},
    {"kind": "InputByte", "index": 4, "label": "Mode", "desc": "select"},
    {"kind": "InputWord", "index": 40, "label": "Speed", "desc": "Speed 2 words"},
    {"kind": "OutputBit", "index": 13823, "label": "Last_memory", "desc": "line one\r\nline two"},
    {"kind": "OutputWord", "index": 416, "label": "Master", "desc": ""},
    {"kind": "BVar", "index": 0, "label": "Count", "desc": "pieces"},
    {"kind": "RVar", "index": 150, "label": "R150", "desc": ""},
    {"kind": "DVar", "index": 255, "label": "", "desc": "only a remark"},
]


def path(name):
    return os.path.join(WORK, name)


def run(*args, stdin=None):
    return subprocess.run([CONVERT, *args], input=stdin, capture_output=True, text=True)


def digest(name):
    with open(path(name), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def opened(name):
    done = run("open", path(name))
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


class Convert(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        request = json.dumps({"ext": "jsn", "rows": ROWS})
        done = run("save", path("Labels.jsn"), stdin=request)
        assert done.returncode == 0, done.stderr

    def test_label_file_to_byte_numbered_workbook_and_back(self):
        done = run(path("Labels.jsn"), path("out.xlsx"), "--format", "20_Byte")
        self.assertEqual(done.returncode, 0, done.stderr)
        done = run(path("out.xlsx"), path("back.jsn"))
        self.assertEqual(done.returncode, 0, done.stderr)
        back = opened("back.jsn")
        key = lambda r: (r["kind"], r["index"])
        self.assertEqual(sorted(((r["kind"], r["index"], r["label"], r["desc"]) for r in back)),
                         sorted(((r["kind"], r["index"], r["label"], r["desc"]) for r in ROWS)))
        for r in back:
            self.assertEqual(r["original"], f'{r["kind"]}[{r["index"]}]')
        # A label file that went through a workbook once comes out of a second trip unchanged.
        self.assertEqual(run(path("back.jsn"), path("again.xlsx"), "--format", "20_Byte").returncode, 0)
        self.assertEqual(run(path("again.xlsx"), path("again.jsn")).returncode, 0)
        self.assertEqual(digest("back.jsn"), digest("again.jsn"))
        self.assertEqual(sorted(back, key=key), sorted(opened("again.jsn"), key=key))

    def test_failed_save_leaves_the_target_untouched(self):
        self.assertEqual(run(path("Labels.jsn"), path("keep.xlsx")).returncode, 0)
        before = digest("keep.xlsx")
        cases = [
            ({"ext": "xlsx", "rows": [{"kind": "InputBit", "index": 1}, {"kind": "InputBit", "index": 1}]},
             'Duplicate "InputBit"[1]'),
            ({"ext": "xlsx", "rows": [{"kind": "InputBit", "index": -1}]}, "Invalid label index"),
            ({"ext": "xlsx", "rows": [{"index": 1}]}, "Invalid label type"),
            ({"ext": "xlsx", "rows": [{"kind": "InputBit", "index": 4294967296}]},
             "number too large to fit in target type"),
            ({"ext": "xlsx"}, "Missing entries"),
            ({"ext": "XLSX", "rows": []}, "Unsupported format"),
        ]
        for request, error in cases:
            done = run("save", path("keep.xlsx"), stdin=json.dumps(request))
            self.assertEqual(done.returncode, 1, request)
            self.assertIn(error, done.stderr, request)
            self.assertEqual(digest("keep.xlsx"), before, request)
        leftovers = [n for n in os.listdir(WORK) if n.startswith(".") or n.endswith(".tmp")]
        self.assertEqual(leftovers, [])

    def test_word_numbered_is_the_default(self):
        self.assertEqual(run(path("Labels.jsn"), path("word.xlsx")).returncode, 0)
        rows = {(r["kind"], r["index"]): r for r in opened("word.xlsx")}
        self.assertEqual(rows[("OutputBit", 13823)]["desc"], "line one\r\nline two")
        self.assertEqual(rows[("InputWord", 40)]["label"], "Speed")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

#!/usr/bin/env python3
"""Seeds for the two workbook fuzzers.

  seed_corpus.py BUILD_DIR OUT_DIR [MORE.xlsx ...]

OUT_DIR/reader gets whole packages: the two templates from BUILD_DIR/templates and the test
workbooks in app/src/workbook/tests/fixtures. OUT_DIR/sheet gets every worksheet part of those
packages, each behind one byte that picks the sheet's rules (0 I/O, 1 memory, 2 variables).
"""
import os
import re
import sys
import zipfile

ROW = re.compile(rb'<row r="(\d+)".*?</row>|<row r="(\d+)"[^>]*/>', re.S)
MERGE = re.compile(rb'<mergeCell ref="[A-Z]+(\d+):[A-Z]+(\d+)"/>')


def shortened(part, last_row=40):
    """The sheet with only its first rows and the merged ranges among them: small seeds keep the
    fuzzer fast while holding every kind of cell and merge the full sheet has."""
    part = ROW.sub(lambda m: m.group(0) if int(m.group(1) or m.group(2)) <= last_row else b'', part)
    return MERGE.sub(lambda m: m.group(0) if int(m.group(2)) <= last_row else b'', part)

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', 'app', 'src', 'workbook', 'tests', 'fixtures')


def packages(build_dir):
    found = []
    for folder in (os.path.join(build_dir, 'templates'), FIXTURES):
        if os.path.isdir(folder):
            found += [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith('.xlsx')]
    return found


def main(build_dir, out_dir, extra=()):
    reader = os.path.join(out_dir, 'reader')
    sheet = os.path.join(out_dir, 'sheet')
    os.makedirs(reader, exist_ok=True)
    os.makedirs(sheet, exist_ok=True)
    for path in packages(build_dir) + list(extra):
        name = os.path.basename(path)
        with open(path, 'rb') as f:
            data = f.read()
        with open(os.path.join(reader, name), 'wb') as f:
            f.write(data)
        if 'bomb' in name:
            continue
        small = os.path.join(reader, 'small-' + name)
        with zipfile.ZipFile(path) as z, zipfile.ZipFile(small, 'w', zipfile.ZIP_DEFLATED) as out_zip:
            for info in z.infolist():
                part = z.read(info)
                is_sheet = info.filename.startswith('xl/worksheets/') and info.filename.endswith('.xml')
                out_zip.writestr(info.filename, shortened(part) if is_sheet else part)
                if not is_sheet:
                    continue
                for rules in (0, 1, 2):
                    out = os.path.join(sheet, '%s-%s-%d' % (name, os.path.basename(info.filename), rules))
                    with open(out, 'wb') as f:
                        f.write(bytes([rules]) + shortened(part))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], sys.argv[3:])

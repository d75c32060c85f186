#!/usr/bin/env python3
"""Dumps named sheets of XML spreadsheet (2003) workbooks to TSV and compares
them with golden files.

usage: export_golden.py [--stable] <workbook> <golden.tsv> [<workbook> <golden.tsv> ...]
With --stable (rows a live server gave), every "YYYY-MM-DD HH:MM:SS" cell is
written as <time> and the rows after each sheet's first are sorted by their
cells and numbered again in that order.
A golden file holds, for each sheet, a line "== <sheet name>" and then one
line per row: the row number and its cells, separated by tabs (tabs, line
breaks and backslashes inside a cell written as \\t, \\n and \\\\).
"""
import re
import sys
import xml.etree.ElementTree as ET

TIME = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")

NS = "urn:schemas-microsoft-com:office:spreadsheet"
SS = "{%s}" % NS


def cell_text(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def stable(lines):
    """The sheet's lines with times masked and the rows after the first sorted."""
    rows = [line.split("\t") for line in lines]
    rows = [[r[0]] + ["<time>" if TIME.match(c) else c for c in r[1:]] for r in rows]
    if not rows:
        return lines
    first, rest = rows[0], sorted(rows[1:], key=lambda r: r[1:])
    base = int(first[0])
    return ["\t".join([str(base + i)] + r) for i, r in enumerate([first[1:]] + [r[1:] for r in rest])]


def dump(path, wanted, masked=False):
    root = ET.parse(path).getroot()
    if root.tag != SS + "Workbook":
        raise SystemExit("%s: not a workbook" % path)
    sheets = {}
    for sheet in root.findall(SS + "Worksheet"):
        lines = []
        row_no = 0
        for row in sheet.iter(SS + "Row"):
            row_no = int(row.get(SS + "Index", row_no + 1))
            cells = {}
            col = 0
            for cell in row.findall(SS + "Cell"):
                col = int(cell.get(SS + "Index", col + 1))
                data = cell.find(SS + "Data")
                cells[col] = "" if data is None or data.text is None else data.text
            width = max(cells) if cells else 0
            lines.append("\t".join([str(row_no)] + [cell_text(cells.get(c, "")) for c in range(1, width + 1)]))
        sheets[sheet.get(SS + "Name")] = lines
    out = []
    for name in wanted:
        if name not in sheets:
            raise SystemExit("%s: no sheet %s" % (path, name))
        out.append("== " + name)
        out.extend(stable(sheets[name]) if masked else sheets[name])
    return out


def main(args):
    masked = bool(args) and args[0] == "--stable"
    if masked:
        args = args[1:]
    if len(args) < 2 or len(args) % 2:
        raise SystemExit(__doc__)
    failed = False
    for workbook, golden in zip(args[0::2], args[1::2]):
        with open(golden, encoding="utf-8") as f:
            expected = f.read().splitlines()
        names = [line[3:] for line in expected if line.startswith("== ")]
        actual = dump(workbook, names, masked)
        if actual != expected:
            failed = True
            print("MISMATCH %s against %s" % (workbook, golden))
            for i in range(max(len(actual), len(expected))):
                a = actual[i] if i < len(actual) else "<none>"
                e = expected[i] if i < len(expected) else "<none>"
                if a != e:
                    print("  line %d\n    expected: %s\n    actual:   %s" % (i + 1, e, a))
        else:
            print("ok %s" % workbook)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

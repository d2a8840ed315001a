#!/usr/bin/env python3
"""Runs the real tabwell on sample grade books and reads each spreadsheet back
with xlrd, a reader that shares nothing with the writer.

usage: tabwell_xlrd.py TABWELL TABWELL_BOOK VELMORA_SAMPLE [unittest options]
"""
import hashlib
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import zipfile

import xlrd

TABWELL = sys.argv[1]
MAKE_BOOK = sys.argv[2]
SAMPLE = sys.argv[3]

SINGLE_COLUMNS = ["Au_ID", "学号", "班级", "姓名", "平时1", "平时2", "平时3", "平时4",
                  "平均", "中期", "期末", "总平", "正式否"]


def quote(name):
    return '"' + name.replace('"', '""') + '"'


def make_book(path, kind, subjects=(), rows=()):
    """A book made by the program's own code, filled with rows (dicts)."""
    subprocess.run([MAKE_BOOK, path, kind, *subjects], check=True)
    with sqlite3.connect(path) as db:
        for row in rows:
            names = list(row)
            db.execute('INSERT INTO "地址薄" (%s) VALUES (%s)'
                       % (",".join(quote(n) for n in names), ",".join("?" * len(names))),
                       [row[n] for n in names])
    db.close()
    return path


def book_table(path):
    """The columns and the rows (tuples, None for empty) of a book in entry order."""
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    cursor = db.execute('SELECT * FROM "地址薄" ORDER BY "Au_ID"')
    columns = [d[0] for d in cursor.description]
    rows = [tuple(None if v == "" else v for v in row) for row in cursor]
    db.close()
    return columns, rows


def sheet_of(path):
    """The name and the cells of the only sheet; None for an empty cell,
    whole numbers as int."""
    book = xlrd.open_workbook(path)
    if book.nsheets != 1:
        raise AssertionError("expected one sheet, found %d" % book.nsheets)
    sheet = book.sheet_by_index(0)
    cells = []
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            kind, value = sheet.cell_type(r, c), sheet.cell_value(r, c)
            if kind == xlrd.XL_CELL_EMPTY:
                row.append(None)
            elif kind == xlrd.XL_CELL_NUMBER:
                row.append(int(value) if value == int(value) else value)
            elif kind == xlrd.XL_CELL_TEXT:
                row.append(value)
            else:
                raise AssertionError("unexpected cell kind %d at %d,%d" % (kind, r, c))
        cells.append(tuple(row))
    return sheet.name, cells


def sorted_rows(columns, rows, column, descending):
    """The order the grade book program shows: empty values first ascending and
    last descending, equal values in entry order."""
    i = columns.index(column)
    present = [r for r in rows if r[i] is not None]
    empty = [r for r in rows if r[i] is None]
    present.sort(key=lambda r: r[0])
    present.sort(key=lambda r: r[i], reverse=descending)
    return present + empty if descending else empty + present


def sort_source(column, descending):
    return "Select * From 地址薄 Order By [%s]%s" % (column, "desc" if descending else "asc")


def tabwell(*arguments):
    return subprocess.run([TABWELL, *arguments], capture_output=True, text=True, timeout=300)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


SINGLE_ROWS = [
    {"学号": "001", "班级": "三一班", "姓名": "张三", "平时1": 90, "平时2": 85, "期末": 88, "总平": 87, "正式否": "正式"},
    {"学号": "002", "班级": "三一班", "姓名": "李四", "平时1": 60, "总平": 95, "正式否": "正式"},
    {"学号": "10", "班级": "三一班", "姓名": "王小明", "平时1": 0, "总平": None},
    {"学号": "9", "班级": "三一班", "姓名": "欧阳娜娜", "平时1": -5, "总平": 87, "正式否": "借读"},
    {"学号": "003", "班级": "三一班", "姓名": "𠀋一", "期末": 2147483647, "总平": 100},
    {"学号": "004", "班级": "三一班", "姓名": "Anna"},
]


class Export(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def export(self, book, source, target_name="out.xls"):
        target = self.path(target_name)
        result = tabwell("%s|%s#%s" % (target, book, source))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        return sheet_of(target)

    def test_sample_books_of_each_kind(self):
        for kind, students, column in [("single", 120, "期末"), ("all", 300, "语文")]:
            with self.subTest(kind):
                book = self.path("样本%s.vmb" % kind)
                subprocess.run([SAMPLE, "--kind", kind, "--students", str(students), book],
                               check=True, capture_output=True)
                columns, rows = book_table(book)
                self.assertEqual(len(rows), students)
                name, cells = self.export(book, sort_source(column, True), kind + ".xls")
                self.assertEqual(name, "样本" + kind)
                self.assertEqual(cells[0], tuple(columns))
                self.assertEqual(cells[1:], sorted_rows(columns, rows, column, True))

    def test_single_subject_book_in_entry_order(self):
        book = make_book(self.path("三一班.vmb"), "single", rows=SINGLE_ROWS)
        columns, rows = book_table(book)
        self.assertEqual(columns, SINGLE_COLUMNS)
        before = digest(book)
        name, cells = self.export(book, "地址薄")
        self.assertEqual(name, "三一班")
        self.assertEqual(cells[0], tuple(SINGLE_COLUMNS))
        self.assertEqual(cells[1:], rows)
        self.assertEqual(digest(book), before, "the book must not change")

    def test_sorted_descending_by_overall_mark(self):
        book = make_book(self.path("三一班.vmb"), "single", rows=SINGLE_ROWS)
        columns, rows = book_table(book)
        _, cells = self.export(book, sort_source("总平", True))
        self.assertEqual(cells[1:], sorted_rows(columns, rows, "总平", True))
        overall = [row[columns.index("总平")] for row in cells[1:]]
        self.assertEqual(overall, [100, 95, 87, 87, None, None])
        self.assertEqual(cells[1][3], "𠀋一")

    def test_subjects_book_sorted_by_chinese_column(self):
        subjects = ["语文A", "数学", "英语"]
        rows = [{"学号": str(n), "班级": "初三(2)", "姓名": "学生%d" % n,
                 "语文A": None if n % 4 == 0 else (n * 37) % 101, "数学": n, "总分": n * 3,
                 "名次": 9 - n, "不及科目": n % 3}
                for n in range(1, 9)]
        book = make_book(self.path("初三二班.vmb"), "subjects", subjects, rows)
        columns, book_rows = book_table(book)
        self.assertEqual(columns, ["Au_ID", "学号", "班级", "姓名", *subjects,
                                   "总分", "名次", "不及科目", "正式否"])
        name, cells = self.export(book, sort_source("语文A", False))
        self.assertEqual(name, "初三二班")
        self.assertEqual(cells[0], tuple(columns))
        self.assertEqual(cells[1:], sorted_rows(columns, book_rows, "语文A", False))
        self.assertIsNone(cells[1][4], "empty marks come first ascending")

    def test_many_students_with_distinct_names(self):
        # Enough distinct texts that the string table runs over several records.
        rows = [{"学号": "%05d" % n, "班级": "%d班" % (n % 7), "姓名": chr(0x4E00 + n) + chr(0x5000 + n % 500) + "同学",
                 "期末": n % 101, "总平": (n * 13) % 100}
                for n in range(4000)]
        book = make_book(self.path("年级.vmb"), "single", rows=rows)
        columns, book_rows = book_table(book)
        _, cells = self.export(book, sort_source("学号", True))
        self.assertEqual(len(cells), 4001)
        self.assertEqual(cells[1:], sorted_rows(columns, book_rows, "学号", True))

    def test_book_without_students_gives_header_only(self):
        book = make_book(self.path("空班.vmb"), "subjects")
        name, cells = self.export(book, "地址薄")
        self.assertEqual(name, "空班")
        self.assertEqual(cells, [("Au_ID", "学号", "班级", "姓名", "总分", "名次", "不及科目", "正式否")])

    def test_sheet_name_is_cleaned_and_cut(self):
        cases = [("初三[2]班:理科?.vmb", "初三_2_班_理科_"),
                 ("'引号'.vmb", "_引号_"),
                 ("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三.vmb",
                  "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一")]
        for file_name, sheet_name in cases:
            with self.subTest(file_name):
                book = make_book(self.path(file_name), "single", rows=SINGLE_ROWS[:1])
                name, _ = self.export(book, "地址薄", file_name + ".xls")
                self.assertEqual(name, sheet_name)


class Refusals(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        self.book = make_book(os.path.join(self.dir, "三一班.vmb"), "single", rows=SINGLE_ROWS)
        self.target = os.path.join(self.dir, "out.xls")

    def tearDown(self):
        self.folder.cleanup()

    def assertRefused(self, *arguments):
        before = sorted(os.listdir(self.dir))
        book = digest(self.book)
        result = tabwell(*arguments)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertTrue(result.stderr.strip(), "a refusal must say why")
        self.assertEqual(sorted(os.listdir(self.dir)), before, "nothing may be written")
        self.assertEqual(digest(self.book), book, "the book must not change")
        return result.stderr

    def test_malformed_hand_over_texts(self):
        book, target = self.book, self.target
        cases = {
            "empty": "",
            "no bar": "%s#地址薄" % book,
            "no hash": "%s|%s" % (target, book),
            "not an xls target": "%s|%s#地址薄" % (target[:-4] + ".txt", book),
            "no book": "%s|#地址薄" % target,
            "foreign query": "%s|%s#Select * From 地址薄 Where 1=1" % (target, book),
            "other table": "%s|%s#mtable" % (target, book),
            "lower case query": "%s|%s#select * from 地址薄 order by [总平]desc" % (target, book),
            "blank before direction": "%s|%s#Select * From 地址薄 Order By [总平] desc" % (target, book),
            "no column": "%s|%s#Select * From 地址薄 Order By []desc" % (target, book),
            "unknown column": "%s|%s#%s" % (target, book, sort_source("体育", True)),
            "injected statement": "%s|%s#%s" % (target, book, sort_source('总平]; DROP TABLE "地址薄"; --', True)),
            "quote in column": "%s|%s#%s" % (target, book, sort_source('总平" DESC, "姓名', False)),
            "missing book": "%s|%s#地址薄" % (target, os.path.join(self.dir, "无此班.vmb")),
            "not a book": "%s|%s#地址薄" % (target, os.path.join(self.dir, "notes.txt")),
            "missing folder": "%s|%s#地址薄" % (os.path.join(self.dir, "无此目录", "out.xls"), book),
        }
        with open(os.path.join(self.dir, "notes.txt"), "w") as f:
            f.write("not a grade book\n")
        for name, text in cases.items():
            with self.subTest(name):
                self.assertRefused(text)

    def test_existing_target_is_kept(self):
        with open(self.target, "wb") as f:
            f.write(b"keep me")
        self.assertRefused("%s|%s#地址薄" % (self.target, self.book))
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), b"keep me")

    def test_more_than_one_argument(self):
        self.assertRefused("%s|%s#地址薄" % (self.target, self.book), "extra")



class OneProgramForEveryFormat(unittest.TestCase):
    """tabwell writes .xlsx itself, as it does .xls: no second program is started."""

    def test_xlsx_written_by_tabwell_alone(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "bin"))
            program = os.path.join(root, "bin", "tabwell")
            with open(TABWELL, "rb") as source, open(program, "wb") as copy:
                copy.write(source.read())
            os.chmod(program, 0o755)
            book = make_book(os.path.join(root, "三一班.vmb"), "single", rows=SINGLE_ROWS[:1])
            xlsx = os.path.join(root, "out.xlsx")
            result = subprocess.run([program, "%s|%s#地址薄" % (xlsx, book)], capture_output=True, text=True,
                                    timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            with zipfile.ZipFile(xlsx) as package:
                text = "".join(package.read(name).decode("utf-8") for name in package.namelist()
                               if name.startswith("xl/") and name.endswith(".xml"))
            self.assertIn("张三", text)

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])

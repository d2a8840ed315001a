"""等级赋分 of a district beside the sqlite3 shell doing the same ranking work.

Usage: python3 bench/assign_compare.py BIN [STUDENTS ...]   (default 1500 and 300000)

A senior book is made from velmora-sample --large --kind all: 物理类 for two students
in three, 历史类 for the third, and two of 化学, 生物, 政治, 地理 by turns (a chosen
subject left empty by the sample is taken as 缺考). Then, in turn and as whole
processes, `velmora-report --assign --csv` and `sqlite3 -csv` running
bench/assign_rank.sql: the share of students strictly ahead by rank() over each
subject, the level, each level's lowest and highest raw mark, the assigned mark
rounded half up, 赋分总分 and rank() within each track. Both outputs are compared
row by row before anything is timed. Prints a Markdown row per size.
"""
import csv
import os
import statistics
import subprocess
import sys
import tempfile
import time

BIN = os.path.abspath(sys.argv[1])
SIZES = [int(a) for a in sys.argv[2:]] or [1500, 300000]
SQL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "assign_rank.sql")
RUNS = 5

SENIOR = (
    "UPDATE 地址薄 SET "
    "物理 = CASE WHEN Au_ID % 3 != 0 THEN coalesce(物理, -1) END, "
    "历史 = CASE WHEN Au_ID % 3 = 0 THEN coalesce(历史, -1) END, "
    "化学 = CASE WHEN Au_ID % 6 IN (0, 1, 2) THEN coalesce(化学, -1) END, "
    "生物 = CASE WHEN Au_ID % 6 IN (0, 3, 4) THEN coalesce(生物, -1) END, "
    "政治 = CASE WHEN Au_ID % 6 IN (1, 3, 5) THEN coalesce(政治, -1) END, "
    "地理 = CASE WHEN Au_ID % 6 IN (2, 4, 5) THEN coalesce(地理, -1) END; VACUUM;"
)


def senior_book(folder, n):
    path = os.path.join(folder, f"senior-{n}.vmb")
    subprocess.run([os.path.join(BIN, "velmora-sample"), "--large", "--kind", "all", "--students", str(n), path],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["sqlite3", path, SENIOR], check=True)
    return path


def commands(book, folder):
    ours = [os.path.join(BIN, "velmora-report"), "--assign", "--csv", os.path.join(folder, "ours.csv"), book]
    theirs = ["sqlite3", "-csv", book]
    return ours, theirs


def run(cmd, out_path=None):
    with open(SQL, "rb") as sql, open(out_path or os.devnull, "wb") as out:
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdin=sql if cmd[0] == "sqlite3" else subprocess.DEVNULL, stdout=out)
        return time.perf_counter() - start


def same_output(folder):
    with open(os.path.join(folder, "ours.csv"), encoding="utf-8-sig") as f:
        ours = list(csv.reader(f))[1:]
    with open(os.path.join(folder, "theirs.csv"), encoding="utf-8") as f:
        theirs = list(csv.reader(f))
    # Ours has 选科组合 as its fourth column; the rest is column for column.
    differing = sum(1 for o, t in zip(ours, theirs) if o[:3] + o[4:] != t)
    return len(ours) == len(theirs) and differing == 0, differing


def fmt(seconds):
    return f"{seconds * 1000:.1f} ms" if seconds < 1 else f"{seconds:.2f} s"


def main():
    folder = tempfile.mkdtemp(prefix="velmora-assign-")
    print("| operation | students | ours | SQLite | ratio | target | met |")
    print("|---|---|---|---|---|---|---|")
    for n in SIZES:
        book = senior_book(folder, n)
        ours, theirs = commands(book, folder)
        run(ours)
        run(theirs, os.path.join(folder, "theirs.csv"))
        same, differing = same_output(folder)
        if not same:
            sys.exit(f"{n}: the two outputs differ in {differing} rows")
        times = ([], [])
        for _ in range(RUNS):
            times[0].append(run(ours))
            times[1].append(run(theirs))
        a, b = statistics.median(times[0]), statistics.median(times[1])
        print(f"| 等级赋分 and ranks within 物理类/历史类 (process, same CSV) | {n:,} | {fmt(a)} | {fmt(b)} | "
              f"{a / b:.2f}x | ≤ 2x | {'yes' if a <= 2 * b else 'no'} |")
        os.remove(book)


if __name__ == "__main__":
    main()

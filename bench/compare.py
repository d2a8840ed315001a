"""Times Velmora's operations beside SQLite doing the same work (see compare.sh)."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BIN = os.path.abspath(sys.argv[1])
# --processes: only the whole-process rows (the headless commands beside SQLite),
# without the in-process benchmarks and the window.
PROCESSES_ONLY = "--processes" in sys.argv[2:]
# VELMORA_SIZES picks the book sizes of the main rows (e.g. 30000 for the --items row alone).
SIZES = [int(v) for v in os.environ.get("VELMORA_SIZES", "1000,30000,100000,300000").split(",")]
LARGEST_IN_PROCESS = 30000
XLS_ROWS = 65535  # the most students an .xls sheet holds  # the in-process fixtures are built row by row
SUBJECTS = ["语文", "数学", "外语", "政治", "历史", "地理", "物理", "化学", "生物"]


def tool(name):
    return os.path.join(BIN, name)


def run(cmd, env=None, stdin=None):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=env, input=stdin)


def timed(cmd, runs, env=None, stdin=None, before=None):
    times = []
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        run(cmd, env=env, stdin=stdin)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def timed_pair(first, second, runs):
    """Medians of two commands run in turn (each given as timed's arguments), so
    that a machine slowing down or speeding up during the measurement weighs on
    both alike."""
    times = ([], [])
    for _ in range(runs):
        for command, kept in zip((first, second), times):
            kept.append(timed(runs=1, **command))
    return statistics.median(times[0]), statistics.median(times[1])


def sample(folder, kind, n):
    path = os.path.join(folder, f"{kind}-{n}.vmb")
    if not os.path.exists(path):
        run([tool("velmora-sample"), "--large", "--kind", kind, "--students", str(n), path])
    return path


def sqlite_single(book):
    sql = ("SELECT count(期末), sum(期末), sum(期末*期末), min(期末), max(期末) FROM 地址薄 "
           "WHERE 期末 IS NOT NULL AND 期末 <> -1;")
    return ["sqlite3", book, sql]


def sqlite_class_script():
    mark = lambda s: f"coalesce(nullif({s}, -1), 0)"
    fail = lambda s: f"coalesce({s} < 60 AND {s} <> -1, 0)"
    total = " + ".join(mark(s) for s in SUBJECTS)
    fails = " + ".join(fail(s) for s in SUBJECTS)
    passed = " AND ".join(f"{s} >= 60" for s in SUBJECTS)
    excellent = " AND ".join(f"{s} >= 80" for s in SUBJECTS)
    bands = ", ".join(f"sum(总分 BETWEEN {lo} AND {lo + 49})" for lo in range(100, 800, 50))
    counts = ", ".join(f"sum(不及科目 = {k})" for k in range(1, 7))
    return (
        "BEGIN;"
        f"UPDATE 地址薄 SET 总分 = {total}, 不及科目 = {fails};"
        "UPDATE 地址薄 SET 名次 = r.rk FROM (SELECT Au_ID AS id, dense_rank() OVER (ORDER BY 总分 DESC) AS rk "
        "FROM 地址薄) AS r WHERE r.id = 地址薄.Au_ID;"
        "COMMIT;"
        f"SELECT count(总分), max(总分), min(总分), sum({passed}), sum({excellent}), {counts}, "
        f"sum(总分 > 800), {bands} FROM 地址薄 WHERE 总分 IS NOT NULL;"
        "SELECT 姓名, 总分 FROM 地址薄 ORDER BY 总分 DESC LIMIT 9;"
    ).encode()


# 25 questions of 数学 (ten single choices, two multiple choices, thirteen scored)
# added to a copy of an all-subjects sample book, as bench/items_bench.cpp makes them.
ITEM_BOOK_SQL = """
CREATE TABLE velmora_item (col TEXT NOT NULL, seq INTEGER NOT NULL, label TEXT NOT NULL, full_marks REAL NOT NULL,
  kind TEXT NOT NULL, answer TEXT NOT NULL DEFAULT '', partial REAL NOT NULL DEFAULT 0.5,
  points TEXT NOT NULL DEFAULT '', level TEXT NOT NULL DEFAULT '', PRIMARY KEY (col, label)) STRICT;
CREATE TABLE velmora_item_score (au_id INTEGER NOT NULL, col TEXT NOT NULL, label TEXT NOT NULL,
  score REAL NOT NULL CHECK (score >= 0), response TEXT, PRIMARY KEY (au_id, col, label)) STRICT;
BEGIN;
WITH RECURSIVE q(seq) AS (SELECT 1 UNION ALL SELECT seq + 1 FROM q WHERE seq < 25)
INSERT INTO velmora_item (col, seq, label, full_marks, kind, answer)
SELECT '数学', seq, CAST(seq AS TEXT), CASE WHEN seq <= 12 THEN 5 ELSE 4 + seq % 9 END,
  CASE WHEN seq <= 10 THEN 'single' WHEN seq <= 12 THEN 'multiple' ELSE 'score' END,
  CASE WHEN seq <= 10 THEN char(65 + seq % 4) WHEN seq <= 12 THEN 'AC' ELSE '' END FROM q;
INSERT INTO velmora_item_score (au_id, col, label, score, response)
SELECT s.Au_ID, i.col, i.label,
  CASE WHEN i.kind = 'score' THEN min(i.full_marks, ((s.Au_ID * 37) % 100 * i.full_marks + (s.Au_ID * i.seq * 13) % 60) / 100)
       WHEN (s.Au_ID * 37) % 100 + (s.Au_ID * i.seq) % 50 >= 60 THEN i.full_marks ELSE 0 END,
  CASE WHEN i.kind = 'score' THEN NULL WHEN (s.Au_ID * 37) % 100 + (s.Au_ID * i.seq) % 50 >= 60 THEN i.answer
       ELSE char(65 + (s.Au_ID + i.seq) % 4) END
FROM 地址薄 s, velmora_item i;
COMMIT;
"""

# The floor: every question's average and sum of squares, every student's total, and
# the means of the top and bottom 27 % (ties at the edge included) per question.
ITEM_FLOOR_SQL = """
WITH t AS MATERIALIZED (SELECT au_id, sum(score) AS total FROM velmora_item_score WHERE col = '数学' GROUP BY au_id),
g AS (SELECT (27 * count(*) + 50) / 100 - 1 AS at FROM t),
cut AS (SELECT (SELECT total FROM t ORDER BY total DESC LIMIT 1 OFFSET (SELECT at FROM g)) AS hi,
               (SELECT total FROM t ORDER BY total LIMIT 1 OFFSET (SELECT at FROM g)) AS lo)
SELECT s.label, avg(s.score), sum(s.score * s.score), avg(CASE WHEN t.total >= cut.hi THEN s.score END),
       avg(CASE WHEN t.total <= cut.lo THEN s.score END)
FROM t CROSS JOIN velmora_item_score s ON s.au_id = t.au_id AND s.col = '数学', cut GROUP BY s.label;
"""


def item_book(folder, classbook, n):
    path = os.path.join(folder, f"items-{n}.vmb")
    if not os.path.exists(path):
        shutil.copyfile(classbook, path)
        subprocess.run(["sqlite3", path], input=ITEM_BOOK_SQL.encode(), check=True)
    return path


def peak_mib(cmd):
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, check=True, capture_output=True)
    return int(out.stderr.decode().strip().splitlines()[-1]) / 1024


def fitted_cost(points):
    """Least-squares slope and intercept of seconds over students."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    slope = sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0
    return slope, my - slope * mx


def in_process(n, pattern="openBook|ImportColumn|PasteRoster|ItemAnalysis", counters=None):
    env = dict(os.environ, VELMORA_BENCH_STUDENTS=str(n))
    out = subprocess.run([tool("velmora_bench"), "--benchmark_format=json",
                          f"--benchmark_filter={pattern}"],
                         check=True, capture_output=True, env=env).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        name = b["name"].split("/")[0]
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        result[name] = b["real_time"] * unit
        if counters is not None and "rows" in b:
            counters[name] = int(b["rows"])
    return result


def fmt(seconds):
    return f"{seconds * 1000:.1f} ms" if seconds < 1 else f"{seconds:.2f} s"


# The year-group rows: a platform's 9-subject export imported, and the analyses of
# the year group, each beside SQLite doing the same work.
YEAR_GROUP_SIZES = [int(v) for v in os.environ.get("VELMORA_YEAR_SIZES", "30000,100000,300000").split(",")]
MARKS = ", ".join(f'"{s}"' for s in SUBJECTS)


def export_files(folder, book, n):
    """The year group as a platform hands it over: .xlsx (written by tabwell) and .csv."""
    xlsx = os.path.join(folder, f"platform-{n}.xlsx")
    csv = os.path.join(folder, f"platform-{n}.csv")
    if not os.path.exists(xlsx):
        run([tool("tabwell"), f"{xlsx}|{book}#地址薄"])
    if not os.path.exists(csv):
        with open(csv, "wb") as out:
            subprocess.run(["sqlite3", "-csv", "-header", book,
                            f'SELECT "学号", "班级", "姓名", {MARKS} FROM "地址薄" ORDER BY Au_ID'],
                           check=True, stdout=out)
    return xlsx, csv


def sqlite_compare_sql():
    parts = []
    for s in SUBJECTS:
        q = f'"{s}"'
        parts.append(f"SELECT '{s}', 班级, count({q}), avg({q}), sum({q} >= 85), sum({q} >= 60), sum({q} < 40) "
                     f"FROM 地址薄 WHERE {q} >= 0 GROUP BY 班级;")
    return "\n".join(parts).encode()


def sqlite_standard_sql():
    t = ", ".join(f'50 + 10 * ("{s}" - avg("{s}") OVER ()) / sqrt(avg("{s}" * "{s}") OVER () - avg("{s}") OVER () * avg("{s}") OVER ())'
                  for s in SUBJECTS)
    total = " + ".join(f'"{s}"' for s in SUBJECTS)
    return (f'SELECT 学号, 姓名, 班级, {t}, rank() OVER (ORDER BY {total} DESC) FROM 地址薄;').encode()


def sqlite_watch_sql():
    total = " + ".join(f'"{s}"' for s in SUBJECTS)
    fails = " + ".join(f'("{s}" < 60)' for s in SUBJECTS)
    return (f"SELECT 班级, 学号, 姓名, t, r FROM (SELECT 班级, 学号, 姓名, {total} AS t, {fails} AS f, "
            f"rank() OVER (ORDER BY {total} DESC) AS r, percent_rank() OVER (ORDER BY {total}) AS p FROM 地址薄) "
            f"WHERE f >= 2 OR p <= 0.1 OR p >= 0.9 ORDER BY 班级;").encode()


def year_group_rows(folder, compare, absolute):
    for n in YEAR_GROUP_SIZES:
        runs = 5 if n >= 100000 else 7
        book = sample(folder, "all", n)
        xlsx, csv = export_files(folder, book, n)
        target = os.path.join(folder, f"imported-{n}.vmb")
        floor_db = os.path.join(folder, f"floor-{n}.db")

        def fresh():
            for f in (target, floor_db):
                if os.path.exists(f):
                    os.remove(f)

        floor_csv = ["sqlite3", floor_db, f".import --csv {csv} t"]
        for kind, source, floor, limit in (
                (".xlsx", xlsx, ["sh", "-c", 'unzip -p "$0" xl/worksheets/sheet1.xml > /dev/null && sqlite3 "$1" ".import --csv $2 t"',
                                 xlsx, floor_db, csv], 2),
                (".csv", csv, floor_csv, 1.5)):
            cmd = [tool("velmora-import"), source, target]
            compare(f"import of a 9-subject export ({kind}) beside unzip + sqlite3 .import", n,
                    *timed_pair(dict(cmd=cmd, before=fresh), dict(cmd=floor, before=fresh), runs), limit)
            if n >= 300000:
                fresh()
                absolute(f"peak memory: import ({kind})", n, peak_mib(cmd), 64, unit="MB")
        for name, option, sql, limit in (("班级对比 (--compare)", "--compare", sqlite_compare_sql(), 1.5),
                                         ("标准分 (--standard)", "--standard", sqlite_standard_sql(), 2),
                                         ("重点学生 (--watch)", "--watch", sqlite_watch_sql(), 2)):
            cmd = [tool("velmora-report"), option, book]
            compare(f"{name} beside sqlite3", n,
                    *timed_pair(dict(cmd=cmd), dict(cmd=["sqlite3", book], stdin=sql), runs), limit)
            if n >= 300000:
                absolute(f"peak memory: {name}", n, peak_mib(cmd), 64, unit="MB")
        out = os.path.join(folder, f"export-{n}.xlsx")
        drop = lambda: os.path.exists(out) and os.remove(out)
        export = [tool("tabwell"), f"{out}|{book}#地址薄"]
        compare("export to .xlsx (tabwell) beside the bare libxlsxwriter program", n,
                *timed_pair(dict(cmd=export, before=drop), dict(cmd=[tool("xlsx_floor"), out, book], before=drop), runs),
                1.3)


def main():
    folder = tempfile.mkdtemp(prefix="velmora-bench-")
    rows = []
    fits = {}

    def compare(op, n, ours, theirs, target):
        fits.setdefault(op, []).append((n, ours, theirs))
        ratio = ours / theirs if theirs else float("inf")
        if target is None:  # measured for the record, against no target
            rows.append((op, f"{n:,}", fmt(ours), fmt(theirs), f"{ratio:.2f}x", "", ""))
            return
        met = "yes" if ratio <= target else "no"
        rows.append((op, f"{n:,}", fmt(ours), fmt(theirs), f"{ratio:.2f}x", f"≤ {target}x", met))

    def absolute(op, n, ours, limit, unit="s"):
        met = "yes" if ours <= limit else "no"
        shown = fmt(ours) if unit == "s" else f"{ours:.1f} MB"
        bound = (f"< {limit} s" if unit == "s" else f"< {limit} MB")
        rows.append((op, f"{n:,}", shown, "", "", bound, met))

    try:
        for n in SIZES:
            runs = 7 if n >= 30000 else 10
            single = sample(folder, "single", n)
            classbook = sample(folder, "all", n)
            single_cmd = [tool("velmora-report"), "--column", "期末", single]
            class_cmd = [tool("velmora-report"), "--class", "--rank", classbook]
            compare("single-subject report (process)", n,
                    *timed_pair(dict(cmd=single_cmd), dict(cmd=sqlite_single(single)), runs), 1.2)
            compare("class report with ranking (process)", n,
                    *timed_pair(dict(cmd=class_cmd), dict(cmd=["sqlite3", classbook], stdin=sqlite_class_script()),
                                runs), 1.5)
            if n <= LARGEST_IN_PROCESS:
                items = item_book(folder, classbook, n)
                compare("paper analysis, 25 questions (process)", n,
                        *timed_pair(dict(cmd=[tool("velmora-report"), "--items", "数学", items]),
                                    dict(cmd=["sqlite3", items], stdin=ITEM_FLOOR_SQL.encode()), runs), 2)
            # .xls holds 65,535 students: larger books are measured at that size, as
            # well as through .xlsx at their own size.
            csv_sql = "SELECT * FROM 地址薄 ORDER BY Au_ID;"

            def export_pair(book, target):
                csv = target + ".csv"
                drop = lambda: os.path.exists(target) and os.remove(target)
                return timed_pair(dict(cmd=[tool("tabwell"), f"{target}|{book}#地址薄"], before=drop),
                                  dict(cmd=["sh", "-c", 'sqlite3 -csv -header "$0" "$1" > "$2"', book, csv_sql, csv]),
                                  runs)

            if n <= XLS_ROWS or n == min(m for m in SIZES if m > XLS_ROWS):
                xls_n = min(n, XLS_ROWS)
                xls_book = classbook if n <= XLS_ROWS else sample(folder, "all", XLS_ROWS)
                compare("export to .xls (tabwell) beside sqlite3 -csv", xls_n,
                        *export_pair(xls_book, os.path.join(folder, f"export-{xls_n}.xls")), 1.5)
            xlsx = os.path.join(folder, f"export-{n}.xlsx")
            export_cmd = [tool("tabwell"), f"{xlsx}|{classbook}#地址薄"]
            drop = lambda: os.path.exists(xlsx) and os.remove(xlsx)
            # The export's target is the .xls export's (up to 65,535 students); the
            # .xlsx export of larger books is measured for the record.
            if n > XLS_ROWS:
                compare("export to .xlsx (tabwell) beside sqlite3 -csv", n, *export_pair(classbook, xlsx), None)
            if n >= 300000:
                for name, cmd in (("single-subject report", single_cmd), ("class report with ranking", class_cmd),
                                  ("export to .xlsx", export_cmd)):
                    drop()
                    absolute(f"peak memory: {name}", n, peak_mib(cmd), 64, unit="MB")
            if n > LARGEST_IN_PROCESS or PROCESSES_ONLY:
                continue
            inproc = in_process(n)
            if "openBookInProcess" in inproc:
                compare("opening (record set loaded, counted)", n, inproc["openBookInProcess"],
                        inproc["openBookSqliteStep"], 2)
            if "BM_ImportColumn" in inproc:
                compare(f"column import {n:,} x {n:,}", n, inproc["BM_ImportColumn"],
                        inproc["BM_ImportColumnSql"], 3)
            if "BM_PasteRoster" in inproc:
                compare(f"roster paste of {n:,} lines", n, inproc["BM_PasteRoster"],
                        inproc["BM_PasteRosterSqlInserts"], 3)
            if "BM_ItemAnalysis" in inproc:
                compare("paper analysis, 25 questions (read, analysed, laid out)", n, inproc["BM_ItemAnalysis"],
                        inproc["BM_ItemAnalysisSql"], 2)
        if PROCESSES_ONLY:
            year_group_rows(folder, compare, absolute)
        if not PROCESSES_ONLY:
            absolute("paper analysis, 25 questions", 1500, in_process(1500, "BM_ItemAnalysis$")["BM_ItemAnalysis"], 0.2)
        rows_of = {}
        jet = {} if PROCESSES_ONLY else in_process(200, "Jet", rows_of)
        for name, seconds in jet.items():
            if name.startswith("convertJet_"):
                rows = rows_of.get(name, 0)
                per_row = f"; {seconds / rows * 1000:.2f} ms per row" if rows else ""
                absolute(f"conversion of {name[len('convertJet_'):]}.mdb ({rows} rows{per_row})",
                         rows, seconds, 0.2)
        if "openConvertedJetBook" in jet:
            compare("opening a converted Jet book (beside a native one)", 2, jet["openConvertedJetBook"],
                    jet["openNativeJetSizedBook"], 1.5)
        small = sample(folder, "all", 50)
        shot = os.path.join(folder, "start.png")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        if not PROCESSES_ONLY:
            absolute("start-up to the window shown (offscreen)", 50,
                     timed([tool("velmora"), "--screenshot", shot, small], 5, env=env), 1)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print("| operation | students | ours | SQLite | ratio | target | met |")
    print("|---|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()
    print("Fitted cost per student (least squares over the sizes above; ours / SQLite's):")
    print()
    for op, points in fits.items():
        if len(points) < 3:
            continue
        ours, fixed = fitted_cost([(n, t) for n, t, _ in points])
        theirs, _ = fitted_cost([(n, t) for n, _, t in points])
        print(f"- {op}: {ours * 1e6:.2f} µs / {theirs * 1e6:.2f} µs per student, {fixed * 1000:.1f} ms fixed")


if __name__ == "__main__":
    main()

"""The window shown with a book: `velmora --screenshot` (off screen) beside a
minimal Qt program showing the same table in a QTableView over Qt SQL (see
compare.sh). Prints a Markdown table of both times and their ratio."""
import os
import shutil
import subprocess
import sys
import tempfile

from compare import fitted_cost, timed_pair

BIN = os.path.abspath(sys.argv[1])
SIZES = [int(s) for s in sys.argv[2:]] or [1000, 30000, 100000, 300000]
TARGET_RATIO = 1.5
TARGET_SECONDS = 0.5  # at 300,000 students
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def tool(name):
    return os.path.join(BIN, name)


def book(folder, n):
    path = os.path.join(folder, f"all-{n}.vmb")
    subprocess.run([tool("velmora-sample"), "--large", "--kind", "all", "--students", str(n), path], check=True,
                   stdout=subprocess.DEVNULL)
    return path


def fmt(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds < 1 else f"{seconds:.2f} s"


def main():
    folder = tempfile.mkdtemp(prefix="velmora-window-")
    shot = os.path.join(folder, "shot.png")
    print("| work | students | velmora | minimal Qt program | ratio | target | met |")
    print("|---|---|---|---|---|---|---|")
    ours_points, floor_points = [], []
    try:
        for n in SIZES:
            path = book(folder, n)
            ours, floor = timed_pair(dict(cmd=[tool("velmora"), "--screenshot", shot, path], env=ENV),
                                     dict(cmd=[tool("minimal_table"), path, shot], env=ENV), 11)
            ratio = ours / floor
            ours_points.append((n, ours))
            floor_points.append((n, floor))
            target = f"≤ {TARGET_RATIO}x" + (f", < {TARGET_SECONDS} s" if n >= 300000 else "")
            met = ratio <= TARGET_RATIO and (n < 300000 or ours < TARGET_SECONDS)
            print(f"| window shown with the book (`--screenshot`, offscreen) | {n:,} | {fmt(ours)} | "
                  f"{fmt(floor)} | {ratio:.2f}x | {target} | {'yes' if met else 'no'} |", flush=True)
        if len(SIZES) > 1:
            (a, a0), (b, b0) = fitted_cost(ours_points), fitted_cost(floor_points)
            print(f"\nFitted cost per student (least squares; velmora / minimal program): "
                  f"{a * 1e9:.0f} ns / {b * 1e9:.0f} ns per student, {a0 * 1000:.0f} ms / {b0 * 1000:.0f} ms fixed")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

"""The window shown with a book: `velmora --screenshot` (off screen) beside a
minimal Qt program showing the same table in a QTableView over Qt SQL (see
compare.sh). Prints a Markdown table of both times and their ratio."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BIN = os.path.abspath(sys.argv[1])
SIZES = [int(s) for s in sys.argv[2:]] or [1000, 30000, 100000, 300000]
TARGET_RATIO = 1.5
TARGET_SECONDS = 0.5  # at 300,000 students
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def tool(name):
    return os.path.join(BIN, name)


def timed(cmd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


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
    try:
        for n in SIZES:
            path = book(folder, n)
            runs = 5 if n >= 100000 else 7
            ours = timed([tool("velmora"), "--screenshot", shot, path], runs)
            floor = timed([tool("minimal_table"), path, shot], runs)
            ratio = ours / floor
            target = f"≤ {TARGET_RATIO}x" + (f", < {TARGET_SECONDS} s" if n >= 300000 else "")
            met = ratio <= TARGET_RATIO and (n < 300000 or ours < TARGET_SECONDS)
            print(f"| window shown with the book (`--screenshot`, offscreen) | {n:,} | {fmt(ours)} | "
                  f"{fmt(floor)} | {ratio:.2f}x | {target} | {'yes' if met else 'no'} |", flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

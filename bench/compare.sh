#!/usr/bin/env bash
# Builds the release configuration, makes sample books of 1,000 and 30,000
# students, and times each operation beside the same work done by SQLite itself.
# Prints a Markdown table of both times and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
cmake --build build/release >/dev/null
python3 bench/compare.py build/release/bin "$@"

# The window: velmora showing a book beside a minimal Qt table over the same book.
echo
python3 bench/window_compare.py build/release/bin

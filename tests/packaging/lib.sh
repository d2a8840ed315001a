# Shared by the package checks: a scratch folder, a count of failures, and a way
# to run a program with no display at all, as on a server or in a package check.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
finish() {
  echo "$1: $failures failed"
  [ $failures -eq 0 ]
}

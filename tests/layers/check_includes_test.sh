#!/bin/bash
# The folder check run on a small tree of its own: a tree whose includes all go
# down passes, and each wrong include added to it alone is refused by name.
# Usage: check_includes_test.sh CHECK_SCRIPT
set -u
check=${1:?usage: check_includes_test.sh CHECK_SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# file, then the include line it holds
add() {
  mkdir -p "$(dirname "$2/$3")"
  printf '#include "%s"\n' "$4" >>"$2/$3"
}

base() {
  rm -rf "$1"
  add x "$1" core/Numbers.h QString
  add x "$1" gradebook/Book.cpp core/Numbers.h
  add x "$1" stats/Analysis.cpp gradebook/Book.h
  add x "$1" reports/Totals.cpp stats/Analysis.h
  add x "$1" shell/AppState.h stats/Analysis.h
  add x "$1" reports/Totals.cpp shell/AppState.h
  add x "$1" shell/ui/UserDialogs.h shell/AppState.h
  add x "$1" stats/ui/Dialog.cpp shell/ui/UserDialogs.h
  add x "$1" reports/ui/Window.cpp stats/ui/Dialog.h
  add x "$1" app/ui/MainWindow.cpp reports/ui/Window.h
  add x "$1" main.cpp app/ui/MainWindow.h
}

base "$work/src"
if ! out=$(bash "$check" "$work/src"); then
  echo "FAIL: a tree whose includes go down was refused:"; echo "$out"; failed=1
fi

# file in the tree | what it includes | what the refusal names
cases=(
  "core/Files.cpp|gradebook/Book.h|core may not include gradebook/"
  "stats/Analysis.cpp|shell/AppState.h|stats may not include shell/"
  "stats/ui/Dialog.cpp|app/ui/MainWindow.h|stats/ui may not include app/ui/"
  "stats/ui/Dialog.cpp|reports/ui/Window.h|stats/ui may not include reports/ui/"
  "shell/ui/Fonts.cpp|stats/ui/Dialog.h|shell/ui may not include stats/ui/"
  "reports/Totals.cpp|stats/ui/Dialog.h|reports may not include stats/ui/"
  "newroom/Thing.cpp|core/Numbers.h|no row for newroom/"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file include says <<<"$c"
  base "$work/src"
  add x "$work/src" "$file" "$include"
  if out=$(bash "$check" "$work/src"); then
    echo "FAIL: $file including $include was let through"; failed=1
  elif ! grep -qF "$says" <<<"$out"; then
    echo "FAIL: $file including $include: expected \"$says\", got:"; echo "$out"; failed=1
  fi
done

[ $failed -eq 0 ] && echo "the folder check refuses every wrong include it was shown"
exit $failed

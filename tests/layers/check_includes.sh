#!/bin/bash
# The folders form a one-way graph: a folder includes only folders below it, so
# that the analyses and the reports can be built, tested and reused without the
# program's windows. Prints every include that goes the wrong way.
# Usage: check_includes.sh SRC_DIR
set -u
src=${1:?usage: check_includes.sh SRC_DIR}
status=0

# What the widget-free part of each folder may include (besides Qt and libraries).
declare -A below=(
  [core]="core"
  [gradebook]="core gradebook"
  [exam]="core gradebook exam"
  [stats]="core gradebook exam stats"
  [analysis]="core gradebook exam stats analysis"
  [shell]="core gradebook exam stats shell"
  [reports]="core gradebook exam stats analysis items import shell exchange reports"
  [legacy]="core gradebook legacy"
  [import]="core gradebook exam import"
  [items]="core gradebook exam stats import analysis items"
  [exchange]="core gradebook exam stats analysis exchange"
  [collect]="core gradebook exam stats import exchange collect"
  [assign]="core gradebook exam stats analysis import assign"
)

# include lines of the files given, as "file:line:folder"
included_folders() {
  grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[A-Za-z_]+/' "$@" 2>/dev/null |
    sed -E 's/^([^:]+:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]+"([A-Za-z_]+)\/.*/\1:\2/'
}

for folder in "${!below[@]}"; do
  [ -d "$src/$folder" ] || continue
  # A command-line program's main.cpp (cli/) stands above every folder, as the window does.
  mapfile -t files < <(find "$src/$folder" \( -path "$src/$folder/ui" -o -path "$src/$folder/cli" \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print)
  [ ${#files[@]} -gt 0 ] || continue
  while IFS= read -r hit; do
    target=${hit##*:}
    if [[ " ${below[$folder]} " != *" $target "* ]]; then
      echo "$folder may not include $target/: ${hit%:*}"
      status=1
    fi
  done < <(included_folders "${files[@]}")
done

# Windows of the analyses and the reports reach the program's main window only
# through what it hands them, never through app/.
for folder in stats reports analysis shell; do
  [ -d "$src/$folder" ] || continue
  mapfile -t files < <(find "$src/$folder" -type f \( -name '*.h' -o -name '*.cpp' \))
  while IFS= read -r hit; do
    [ "${hit##*:}" = app ] || continue
    echo "$folder may not include app/: ${hit%:*}"
    status=1
  done < <(included_folders "${files[@]}")
done

[ $status -eq 0 ] && echo "folder graph: every include goes down"
exit $status

#!/bin/bash
# The folders form a one-way graph: a folder includes only folders below it, so
# that the analyses and the reports can be built, tested and reused without the
# program's windows, and a room's windows without the main window. Prints every
# include that goes the wrong way, and every folder the table does not know.
# Usage: check_includes.sh SRC_DIR
set -u
src=${1:?usage: check_includes.sh SRC_DIR}
status=0

# The floors, lowest first. The widget-free part of a folder may include its own
# folder and those before it. The rooms between stats and reports stand side by
# side; their order here is the one their includes take. The widget-free part of
# shell/ (the shared state, opening a book) stands right above stats: the
# headless report opens its books through it.
floors=(core gradebook exam stats shell legacy import analysis exchange assign items collect reports outputs)

# Windows: shell/ui is what every window shares; a room's ui/ may include every
# widget-free folder, shell/ui, and the ui/ of the rooms before its own. app/ is
# the top: it assembles the rooms, and only app/ui includes the main window.
# The programs (main.cpp, report/, a room's cli/, the companion program) stand
# above the folders they use; only the window's main.cpp uses app/, and the full
# report program draws its slips, charts and PDF with the outputs' pictures.
all_core="${floors[*]}"
declare -A allowed=()
for ((i = 0; i < ${#floors[@]}; i++)); do
  allowed[${floors[$i]}]="${floors[*]:0:$((i + 1))}"
  uis="shell/ui"
  for ((j = 0; j <= i; j++)); do uis+=" ${floors[$j]}/ui"; done
  allowed[${floors[$i]}/ui]="$all_core $uis"
done
allowed[shell/ui]="$all_core shell/ui"
allowed[app]="$all_core app"
allowed[app/ui]="$all_core app * "
allowed[program]="$all_core"
allowed[report]="$all_core report outputs/ui"
allowed[main]="$all_core app app/ui shell/ui"

# Known includes that still go the wrong way, as "file include": each is to go.
exceptions=(
)

# The table's name for the folder a file (path below src/) stands in.
node_of() {
  local path=$1 top rest
  case $path in
    */*) ;;
    *) echo main; return ;;
  esac
  top=${path%%/*}
  rest=${path#*/}
  case $top/$rest in
    report/*) echo report; return ;;
    */cli/* | exchange/tabwell/*) echo program; return ;;
  esac
  case $rest in
    ui/*) echo "$top/ui" ;;
    *) echo "$top" ;;
  esac
}

# The table's name for the folder an include (path below src/) names.
target_of() {
  local inc=$1 top rest
  top=${inc%%/*}
  rest=${inc#*/}
  case $rest in
    ui/*) echo "$top/ui" ;;
    *) echo "$top" ;;
  esac
}

for folder in "$src"/*/; do
  name=$(basename "$folder")
  [ "$name" = resources ] && continue
  if [ -z "${allowed[$name]+set}" ]; then
    echo "no row for $name/: add it to the table"
    status=1
  elif [ -d "$folder/ui" ] && [ -z "${allowed[$name/ui]+set}" ]; then
    echo "no row for $name/ui/: add it to the table"
    status=1
  fi
done

declare -A known=()
for e in "${exceptions[@]}"; do known[$e]=listed; done

while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  inc=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"${rest#*:}")
  rel=${file#"$src"/}
  from=$(node_of "$rel")
  to=$(target_of "$inc")
  [ "$from" = "$to" ] && continue
  [ -n "${allowed[$from]+set}" ] || continue
  [[ " ${allowed[$from]} " == *" * "* || " ${allowed[$from]} " == *" $to "* ]] && continue
  if [ -n "${known[$rel $inc]+set}" ]; then
    known[$rel $inc]=seen
    continue
  fi
  echo "$from may not include $to/: $rel:$line: $inc"
  status=1
done < <(grep -rHnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[A-Za-z_]+/' --include='*.h' --include='*.cpp' "$src")

# A mended include leaves the list with it.
for e in "${!known[@]}"; do
  [ "${known[$e]}" = seen ] || [ ! -e "$src/${e%% *}" ] && continue
  echo "no longer needed, remove from the exceptions: $e"
  status=1
done

[ $status -eq 0 ] && echo "folder graph: every include goes down"
exit $status

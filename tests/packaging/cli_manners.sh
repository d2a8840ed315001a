#!/usr/bin/env bash
# The manners of every program on the PATH: --help and --version on standard
# output with status 0, a usage error on standard error with status 2, a man
# page beside it in the package. None of this may need a screen.
# usage: cli_manners.sh VERSION MAN_FOLDER PROGRAM...
source "$(dirname "$0")/lib.sh"
version=$1
man_folder=$2
shift 2
# No display at all: the answers come before any window system is asked for.
run() { headless "$@" >"$dir/out" 2>"$dir/err"; }

for program in "$@"; do
  name=$(basename "$program")
  run "$program" --help; status=$?
  [ $status -eq 0 ] || fail "$name --help exits $status"
  grep -q "^Usage: .*$name" "$dir/out" || fail "$name --help prints no usage line"
  grep -q -- "--version" "$dir/out" || fail "$name --help does not list --version"
  [ -s "$dir/err" ] && fail "$name --help writes to standard error: $(head -1 "$dir/err")"

  run "$program" --help-all; status=$?
  [ $status -eq 0 ] && [ -s "$dir/out" ] || fail "$name --help-all exits $status without a usage"

  run "$program" --version; status=$?
  [ $status -eq 0 ] || fail "$name --version exits $status"
  [ "$(cat "$dir/out")" = "$name $version" ] || fail "$name --version prints '$(cat "$dir/out")', not '$name $version'"

  run "$program" --no-such-option; status=$?
  [ $status -eq 2 ] || fail "$name --no-such-option exits $status, not 2"
  [ -s "$dir/out" ] && fail "$name writes its usage error to standard output"
  grep -q "no-such-option" "$dir/err" || fail "$name does not name the unknown option"
  grep -q "^Usage: .*$name" "$dir/err" || fail "$name gives no usage with its usage error"

  [ -f "$man_folder/$name.1" ] || fail "$name has no man page $man_folder/$name.1"
done

# Command lines that parse but do not fit.
bin=$(dirname "$1")
while IFS='|' read -r expected args; do
  # shellcheck disable=SC2086
  run $args; status=$?
  [ $status -eq "$expected" ] || fail "'$args' exits $status, not $expected"
done <<CASES
2|$bin/velmora --view entry $dir/a.vmb
2|$bin/velmora --screenshot $dir/a.png --view sideways
2|$bin/velmora --screenshot
2|$bin/velmora-sample --kind both $dir/a.vmb
2|$bin/velmora-sample --students 100001 $dir/a.vmb
2|$bin/velmora-sample $dir/a.vmb $dir/b.vmb
2|$bin/velmora-sample
2|$bin/velmora-report $dir/a.vmb
2|$bin/velmora-report --class -o
2|$bin/velmora-packet
2|$bin/velmora-packet merge $dir/a.vmb
2|$bin/velmora-packet make $dir/b.vmb $dir/a.vmb
2|$bin/velmora-import --theirs $dir/b.xlsx $dir/a.vmb
2|$bin/velmora-protect $dir/a.vmb
2|$bin/velmora-protect --encrypt $dir/a.vmb
CASES
[ -e "$dir/a.vmb" ] && fail "a refused command line wrote a book"

finish "command-line manners"

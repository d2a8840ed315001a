#!/usr/bin/env bash
# velmora --screenshot of each view, run without a display as a package check
# would: each picture is a PNG of a plausible size; a view the book cannot
# show is refused with status 1 and nothing written.
# usage: screenshots.sh VELMORA VELMORA_SAMPLE
source "$(dirname "$0")/lib.sh"
velmora=$1
sample=$2
shoot() { headless "$velmora" --screenshot "$@" 2>>"$dir/err"; }

"$sample" --kind single --students 40 "$dir/三 一班.vmb" >/dev/null || fail "sample book"
"$sample" --kind all --students 60 "$dir/各科.vmb" >/dev/null || fail "sample book"
for view in main entry report about history; do
  for book in "三 一班.vmb" "各科.vmb"; do
    # The path arrives in pieces, as an unquoted path with a blank does.
    # shellcheck disable=SC2086
    shoot "$dir/$view.png" --view $view $dir/$book || { fail "$view of $book: $(tail -1 "$dir/err")"; continue; }
    size=$(identify -format '%w %h' "$dir/$view.png" 2>/dev/null) || { fail "$view of $book is no picture"; continue; }
    read -r w h <<<"$size"
    [ "$w" -ge 200 ] && [ "$h" -ge 100 ] || fail "$view of $book is only ${w}x${h}"
    rm -f "$dir/$view.png"
  done
done
# The entry panel and a report need a book.
for view in entry report; do
  shoot "$dir/none.png" --view $view; status=$?
  [ $status -eq 1 ] || fail "$view without a book exits $status, not 1"
  [ -e "$dir/none.png" ] && fail "$view without a book wrote a picture"
done
# Qt's own -platform is still Qt's, not a usage error.
headless "$velmora" -platform offscreen --screenshot "$dir/qt.png" 2>>"$dir/err" && [ -s "$dir/qt.png" ] ||
  fail "-platform offscreen --screenshot: $(tail -1 "$dir/err")"
shoot "$dir/no/such/folder/a.png" "$dir/各科.vmb"; [ $? -eq 1 ] || fail "an unwritable picture must exit 1"

finish screenshots

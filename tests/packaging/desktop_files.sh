#!/usr/bin/env bash
# The files the desktop reads: validated by the desktop's own tools, and the
# book type recognised by name and, for a renamed book, by its content.
# usage: desktop_files.sh DESKTOP_FILE METAINFO MIME_XML VELMORA_SAMPLE
source "$(dirname "$0")/lib.sh"
desktop=$1
metainfo=$2
mime=$3
sample=$4

desktop-file-validate "$desktop" >"$dir/out" 2>&1 || fail "desktop-file-validate: $(cat "$dir/out")"
grep -v "hint:" "$dir/out" | grep -q . && fail "desktop-file-validate warns: $(cat "$dir/out")"
appstreamcli validate --no-net "$metainfo" >"$dir/out" 2>&1 || fail "appstreamcli validate: $(cat "$dir/out")"
xmllint --noout "$mime" || fail "the mime type is not well-formed XML"

# A private mime database holding only our type beside the system's.
mkdir -p "$dir/data/mime/packages"
cp "$mime" "$dir/data/mime/packages/velmora.xml"
update-mime-database "$dir/data/mime" >/dev/null 2>&1 || fail "update-mime-database refuses the type"
"$sample" --students 3 "$dir/三一班.vmb" >/dev/null || fail "sample book"
cp "$dir/三一班.vmb" "$dir/renamed"
cp "$dir/三一班.vmb" "$dir/renamed.db"
sqlite3 "$dir/other" "CREATE TABLE t (a)" || fail "plain SQLite file"
while IFS='|' read -r file expected; do
  got=$(XDG_DATA_HOME="$dir/data" XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP= xdg-mime query filetype "$dir/$file" 2>&1)
  [ "$got" = "$expected" ] || fail "xdg-mime calls $file '$got', not $expected"
done <<CASES
三一班.vmb|application/x-velmora-book
renamed|application/x-velmora-book
renamed.db|application/x-velmora-book
other|application/vnd.sqlite3
CASES

finish "desktop files"

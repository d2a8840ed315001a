#!/usr/bin/env bash
# velmora-report's slips, charts and PDFs through the real program.
set -u
report=$1
sample=$2
dir=$(mktemp -d)
trap 'chmod -R u+w "$dir"; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }

"$sample" --kind all --students 30 "$dir/一班.vmb" >/dev/null || fail "sample book"
"$sample" --kind all --students 30 "$dir/二班.vmb" >/dev/null || fail "sample book"
# The plain text report stays as it was, with or without the drawn outputs.
"$report" --today 2026-12-15 --column 语文 "$dir/一班.vmb" "$dir/二班.vmb" >"$dir/plain.txt" || fail "plain report"
"$report" --today 2026-12-15 --column 语文 --chart "$dir/图.png" --pdf "$dir/报表.pdf" \
  "$dir/一班.vmb" "$dir/二班.vmb" >"$dir/drawn.txt" || fail "chart and pdf"
cmp -s "$dir/plain.txt" "$dir/drawn.txt" || fail "the text changed with --chart/--pdf"
file "$dir/图.png" | grep -q "PNG image data, 1200 x 1280" || fail "two charts as one PNG"
[ "$(pages "$dir/报表.pdf")" = 3 ] || fail "the report and a page per chart"
pdftotext "$dir/报表.pdf" - | grep -q "2026-12-15" || fail "the PDF carries the date"
"$report" --class --rank --chart "$dir/总分.svg" "$dir/一班.vmb" >/dev/null || fail "class chart as SVG"
grep -q "<svg" "$dir/总分.svg" || fail "SVG written"

"$report" --slips "$dir/成绩条.pdf" --one-per-page "$dir/一班.vmb" "$dir/二班.vmb" >"$dir/out" || fail "slips"
[ ! -s "$dir/out" ] || fail "slips alone print no report"
[ "$(pages "$dir/成绩条.pdf")" = 60 ] || fail "one page per student"
# Copied or searched, the PDF's text is the characters drawn, not look-alike radicals (⽂ for 文).
pdftotext "$dir/成绩条.pdf" - | grep -q "语文" || fail "the slips' text is searchable"
! pdftotext "$dir/成绩条.pdf" - | grep -q "[⼀-⿕]" || fail "a Kangxi radical in the slips' text"
pdftotext "$dir/报表.pdf" - | grep -q "语文" || fail "the report's text is searchable"
"$report" --slips "$dir/成绩条.xlsx" --slip-with average,rank "$dir/一班.vmb" || fail "slips as xlsx"
file "$dir/成绩条.xlsx" | grep -qi "zip\|excel\|openxml" || fail "an xlsx file"
# A rank asked for in a book that hides ranks is left off with a word, not silently.
cp "$dir/一班.vmb" "$dir/不排名.vmb"
sqlite3 "$dir/不排名.vmb" "CREATE TABLE velmora_exam (key TEXT PRIMARY KEY, value TEXT NOT NULL) STRICT;
  INSERT INTO velmora_exam VALUES ('hide_ranks', '1');" || fail "hiding ranks"
"$report" --slips "$dir/不排名.pdf" --slip-with rank "$dir/不排名.vmb" 2>"$dir/err" || fail "slips without ranks"
grep -q "不公布排名" "$dir/err" || fail "the rank left off is named on standard error"

"$report" --slips "$dir/成绩条.doc" "$dir/一班.vmb" 2>/dev/null; [ $? -eq 2 ] || fail "a slips name of another kind is a usage error"
"$report" --slip-with rank "$dir/一班.vmb" 2>/dev/null; [ $? -eq 2 ] || fail "--slip-with without --slips"
"$report" --slips "$dir/一班.vmb" "$dir/一班.vmb" 2>/dev/null; [ $? -eq 2 ] || fail "slips over the book"
"$report" --slips "$dir/x.pdf" --slip-with height "$dir/一班.vmb" 2>/dev/null; [ $? -eq 2 ] || fail "an unknown slip field"
mkdir "$dir/locked" && chmod a-w "$dir/locked"
"$report" --slips "$dir/locked/成绩条.pdf" "$dir/一班.vmb" 2>"$dir/err"; [ $? -eq 1 ] || fail "read-only folder must exit 1"
grep -q "locked" "$dir/err" || fail "the refusal names the folder"
"$sample" --kind all --students 0 "$dir/空.vmb" >/dev/null 2>&1 || "$report" --help >/dev/null
if [ -f "$dir/空.vmb" ]; then
  "$report" --slips "$dir/空.pdf" "$dir/空.vmb" 2>"$dir/err"; [ $? -eq 1 ] || fail "a book without students"
  grep -q "没有学生" "$dir/err" || fail "the refusal says why"
fi
echo "velmora-report outputs: 1 passed, 0 failed"

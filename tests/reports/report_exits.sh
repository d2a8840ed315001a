#!/usr/bin/env bash
# velmora-report's exit statuses and the -o file, through the real program.
set -u
report=$1
sample=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$sample" --kind single --students 40 "$dir/一班.vmb" >/dev/null || fail "sample book"
"$report" --bogus "$dir/一班.vmb" >/dev/null 2>&1; [ $? -eq 2 ] || fail "a bad option must exit 2"
"$report" "$dir/一班.vmb" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no --column/--class must exit 2"
"$report" --column 没有 "$dir/一班.vmb" >/dev/null 2>"$dir/err"; [ $? -eq 1 ] || fail "a missing column must exit 1"
grep -q "一班.vmb" "$dir/err" || fail "the refusal names the book"
"$report" --column 期末 "$dir/missing.vmb" >/dev/null 2>&1; [ $? -eq 1 ] || fail "a missing book must exit 1"
"$report" --today 2007-05-07 --column 期末 "$dir/一班.vmb" >"$dir/out.txt" || fail "report to stdout"
grep -q "07/05/07" "$dir/out.txt" || fail "--today fixes the date"
"$report" --today 2007-05-07 --column 期末 -o "$dir/out.doc" "$dir/一班.vmb" || fail "report to a file"
# The file is the GBK form of the same text, with one more CR LF.
iconv -f UTF-8 -t GBK "$dir/out.txt" >"$dir/expected" || fail "iconv"
printf '\r\n' >>"$dir/expected"
cmp -s "$dir/expected" "$dir/out.doc" || fail "-o writes GBK with a final CR LF"
# Charts, slips, PDFs and workbooks are made by velmora-report-full; without it
# beside the program (or in ../libexec/velmora) the command says so and fails.
mkdir "$dir/alone" && cp "$report" "$dir/alone/"
"$dir/alone/velmora-report" --column 期末 --chart "$dir/图.png" "$dir/一班.vmb" >/dev/null 2>"$dir/err"
[ $? -eq 1 ] || fail "a missing velmora-report-full must exit 1"
grep -q "velmora-report-full" "$dir/err" || fail "the refusal names the missing program"
"$dir/alone/velmora-report" --column 期末 "$dir/一班.vmb" >/dev/null || fail "the text report needs no other program"
echo "velmora-report exits: 1 passed, 0 failed"

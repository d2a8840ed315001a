#!/bin/bash
# velmora-import's exit codes and its promise that --dry-run and a refusal write nothing.
set -u
import="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf '考号,姓名,班级,语文,数学,总分\n1001,张三,一班,90,缺考,90\n1002,李四,一班,80.5,70,150\n' > "$dir/exam.csv"
printf '\x89PNG\r\n\x1a\n\000\000\000\rIHDR' > "$dir/picture.csv"

"$import" --dry-run "$dir/exam.csv" "$dir/a.vmb" > "$dir/out" 2> "$dir/err" || fail "dry run exit $?"
grep -q '新学生：2' "$dir/out" || fail "dry run summary: $(cat "$dir/out")"
[ ! -e "$dir/a.vmb" ] || fail "dry run created the book"

"$import" "$dir/exam.csv" "$dir/a.vmb" > "$dir/out" 2> "$dir/err" || fail "import exit $?: $(cat "$dir/err")"
[ -e "$dir/a.vmb" ] || fail "no book made"

before=$(md5sum < "$dir/a.vmb")
"$import" "$dir/picture.csv" "$dir/a.vmb" > "$dir/out" 2> "$dir/err"; rc=$?
[ $rc -eq 1 ] || fail "refused file exit $rc"
grep -q 'picture.csv：不是表格文件' "$dir/err" || fail "refusal text: $(cat "$dir/err")"
[ "$before" = "$(md5sum < "$dir/a.vmb")" ] || fail "a refused import changed the book"

"$import" --key 学号 "$dir/exam.csv" "$dir/a.vmb" > "$dir/out" 2> "$dir/err"; rc=$?
[ $rc -eq 2 ] || fail "bad --key exit $rc"
grep -q 'Usage:' "$dir/err" || fail "no usage on a usage error"
"$import" "$dir/exam.csv" > /dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "missing BOOK exit $rc"
"$import" --map 语文 "$dir/exam.csv" "$dir/a.vmb" > /dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "bad --map exit $rc"
"$import" --nonsense "$dir/exam.csv" "$dir/a.vmb" > /dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "unknown option exit $rc"
"$import" --help | grep -q -- '--new-students' || fail "--help"
"$import" --version > /dev/null || fail "--version"
echo ok

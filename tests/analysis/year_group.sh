#!/usr/bin/env bash
# The whole year-group analysis of two sample exams, through the real program,
# against the checked-in text; then the comparison as CSV.
set -u
report=$1
sample=$2
expected=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$sample" --kind all --students 150 --seed 11 "$dir/期末.vmb" >/dev/null || fail "sample book"
"$sample" --kind all --students 150 --seed 12 "$dir/期中.vmb" >/dev/null || fail "sample book"
"$report" --compare --standard --progress "$dir/期中.vmb" --watch --summary "$dir/期末.vmb" >"$dir/out.txt" ||
    fail "the analysis"
if [ -n "${VELMORA_UPDATE_EXPECTED:-}" ]; then cp "$dir/out.txt" "$expected"; fi
cmp -s "$expected" "$dir/out.txt" || { diff "$expected" "$dir/out.txt" | head -20; fail "the analysis differs"; }

"$report" --compare --csv "$dir/对比.csv" "$dir/期末.vmb" >/dev/null || fail "the CSV"
head -1 "$dir/对比.csv" | grep -q $'^班级,科目,实考,平均分,平均分名次,超均率,优秀率,及格率,低分率,综合分,综合名次\r$' ||
    fail "the CSV header"
[ "$(wc -l <"$dir/对比.csv")" -eq 28 ] || fail "one CSV row per class and subject"
"$report" --progress "$dir/期中.vmb" "$dir/期中.vmb" >/dev/null 2>"$dir/err"; [ $? -eq 1 ] || fail "the same book twice exits 1"
grep -q "同一成绩册给了两次" "$dir/err" || fail "the same book twice is named"
# Every character of the analysis survives the GBK report file.
"$report" --summary --progress "$dir/期中.vmb" -o "$dir/summary.txt" "$dir/期末.vmb" || fail "-o"
grep -q "?" <(iconv -f GBK -t UTF-8 "$dir/summary.txt") && fail "a character GBK cannot hold"
echo "year-group analysis: 1 passed, 0 failed"

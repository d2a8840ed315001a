/*
 * Adds up each record's marks over the chosen subjects, counts the failed ones, ranks the totals
 * and writes the three results into the grade table. totalAndRank and refreshTotalsAndRanks share
 * one path: rankingPrecheck refuses unfit settings or books, sumRecords reads the marks into
 * RowTotal entries in memory, and writeRanks updates the rows inside a batch. Reading ends before
 * writing begins, because a rank depends on the totals of the whole book. The last two functions
 * turn ranking settings into JSON text and back.
 */
#include "stats/Ranking.h"

#include <algorithm>
#include <functional>

#include "core/AppTexts.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include "core/Numbers.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"
#include "stats/Settings.h"
#include "stats/SubjectSettings.h"
#include "stats/TextForms.h"
#include "exam/ExamRules.h"

namespace velmora {

namespace {

const QString kHintTitle = QStringLiteral("提示");

StatsMessage writeFailed(const QString& why) {
    return {QStringLiteral("写入成绩册失败：") + why, kHintTitle};
}

// What ranking writes into one record.
struct RowTotal {
    long long key;
    int32_t total;
    int fails;
    bool ranked = true;  // false: no total and no rank (a subject not sat, in a book with 考试设置)
};


// Reads every record's marks in order and adds up its total and failed subjects.
// A mark out of range anywhere, or marks that fit but add up beyond what 总分
// holds, refuse the whole ranking before anything is written.
StatsMessage sumRecords(const RecordSet& rs, const StatsSettings& settings, const ExamBook* exam,
                        std::vector<RowTotal>* rows) {
    const QList<int> subjects = subjectFields(rs, settings.totalSubjects);
    QStringList names;
    for (int field : subjects) names << rs.fieldName(field);
    RangeWatch range;
    int tooBigAt = -1;
    float tooBig = 0;
    QString why;
    const bool read = rs.table().scan(
        governs(exam) ? QList<int>{0} + subjects : subjects,
        [&](const BookTable::Row& row) {
            float total = 0;
            int fails = 0;
            QVariantList values;
            for (int field : subjects) {
                const MarkValue v = row.mark(field);
                if (range.outOfRange(row, field, v)) return false;
                if (governs(exam)) {
                    // The raw cell is kept, whatever it holds, since countedTotal decides how it
                    // counts. The number test, the -1 test and passScore below are for the other
                    // books.
                    values << row.value(field);
                    continue;
                }
                // Text and the mark -1 are passed over, adding nothing and not counting as failed.
                // With a pass mark of 60, the marks 72, -1 and 55 give a total of 127 and one
                // failed subject.
                if (!v.number() || v.value == -1) continue;
                if (v.value < settings.passScore) ++fails;
                total = float(double(total) + v.value);
            }
            bool ranked = true;
            if (governs(exam)) {
                const CountedTotal counted = countedTotal(*exam, row.integer(0), names, values);
                fails = counted.fails;
                // A record without a total carries 0, which passes the range test below; ranked =
                // false keeps that 0 out of the ranking and out of the book.
                ranked = counted.total.has_value();
                total = float(counted.total.value_or(0));
            }
            int32_t fits = 0;
            // Notes the first total that does not fit and reads on: a mark out of range further
            // down must still be found, as its message goes before this one. The ordinal counts
            // from 0, hence the + 1 in the message.
            if (!toInt32(total, &fits) && tooBigAt < 0) {
                tooBigAt = row.ordinal();
                tooBig = total;
            }
            rows->push_back({row.key(), fits, fails, ranked});
            return true;
        },
        &why);
    if (!read) return writeFailed(why);
    if (range.found()) return range.message(rs);
    if (tooBigAt >= 0)
        return {QStringLiteral("第 %1 条记录的总分 %2 超出了总分列的范围（-2147483648 到 2147483647），"
                               "统计没有进行，成绩册没有改动。")
                    .arg(tooBigAt + 1)
                    .arg(double(tooBig), 0, 'g', 12),
                kHintTitle};
    return {};
}

// Writes each record's total, failed subjects and rank: equal totals share a
// rank, the next lower total gets the next whole number.
bool writeRanks(RecordSet& rs, std::vector<RowTotal>& rows, QString* error, bool onlyChanged = false) {
    // The distinct totals of the ranked records, highest first; the index in this list plus 1 is
    // the rank. Totals 270, 255, 255 and 240 leave 270, 255 and 240, and so give the ranks 1, 2, 2
    // and 3.
    std::vector<int32_t> sorted;
    sorted.reserve(rows.size());
    for (const RowTotal& r : rows)
        if (r.ranked) sorted.push_back(r.total);
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const BookLayout& l = rs.layout();
    const QString total = quoteIdentifier(rs.fieldName(l.total));
    const QString fails = quoteIdentifier(rs.fieldName(l.fails));
    const QString rank = quoteIdentifier(rs.fieldName(l.rank));
    QString sql = QStringLiteral("UPDATE %1 SET %2 = ?1, %3 = ?2, %4 = ?3 WHERE %5 = ?4")
                      .arg(quoteIdentifier(kGradeTable), total, fails, rank, rs.table().rowKeySql());
    // IS NOT treats NULL as a comparable value. With <> a change between NULL and a number would
    // compare as NULL, and the row could be skipped.
    if (onlyChanged) sql += QStringLiteral(" AND (%1 IS NOT ?1 OR %2 IS NOT ?2 OR %3 IS NOT ?3)").arg(total, fails, rank);
    Stmt update(*rs.db(), sql);
    if (!update.ok()) {
        if (error) *error = update.error();
        return false;
    }
    for (const RowTotal& r : rows) {
        // Must search in the same descending order as the sort. For an unranked record the place
        // is worked out but not used.
        const auto place = std::lower_bound(sorted.begin(), sorted.end(), r.total, std::greater<>()) - sorted.begin();
        update.reset();
        if (r.ranked) {
            update.bindInt(1, r.total);
            update.bindInt(3, place + 1);
        } else {
            // NULL rather than 0 clears a total and rank left from an earlier run; the failed
            // count is still written.
            update.bindNull(1);
            update.bindNull(3);
        }
        update.bindInt(2, r.fails);
        update.bindInt(4, r.key);
        if (!update.run()) {
            if (error) *error = update.explained(QStringLiteral("写入"));
            return false;
        }
    }
    return true;
}

}  // namespace

// The names are compared first because totalSubjects holds list positions: in a book with other
// subject columns the same positions would pick other subjects.
StatsMessage rankingPrecheck(const RecordSet& rs, const StatsSettings& settings) {
    if (joinedSubjectNames(rs) != settings.subjectNames)
        return {QStringLiteral("请先进行统计设置后再统计"), kHintTitle};
    if (!rs.layout().isSubjectsBook()) return {kNotSubjectsBookMessage, kAppTitle};
    if (settings.totalSubjects.isEmpty())
        return {QStringLiteral("没有选择合计总分的科目，请先在 设置\\统计设置 中选择后再统计"),
                kHintTitle};
    if (rs.readOnly())
        return {QStringLiteral("此成绩册是只读文件，不能写入总分和名次！"), kHintTitle};
    return {};
}

bool needsPassMarkQuestion(const StatsSettings& settings, const ExamBook* exam) {
    // In a book with 考试设置 the failed subjects follow its lines, not this mark.
    return !governs(exam) && settings.passScore != 60;
}

QStringList rankingNotes(const RecordSet& rs, const StatsSettings& settings, const ExamBook& exam) {
    QStringList subjects;
    for (int field : subjectFields(rs, settings.totalSubjects)) subjects << rs.fieldName(field);
    return {QStringLiteral("总分排名：不及科目按") + linesNote(exam, subjects), statusRuleNote(exam)};
}

QString passMarkQuestionText(int16_t passScore) {
    const QChar cr(13);
    return QStringLiteral("你想将按 ") + spacedNumberText(passScore, Precision::Double) +
           QStringLiteral("分来确定不及格的科目数吗？") + cr + QStringLiteral("是 请按确定") + cr +
           QStringLiteral("不想 请按取消，并在菜单 设置/设置及格分数 ") + cr +
           QStringLiteral("中重新设置及格分数,重新进行部分排名");
}

RankResult totalAndRank(RecordSet& rs, const StatsSettings& settings, const ExamBook* exam) {
    RankResult result;
    result.message = rankingPrecheck(rs, settings);
    if (result.message.shown()) return result;

    std::vector<RowTotal> rows;
    result.message = sumRecords(rs, settings, exam, &rows);
    if (result.message.shown()) return result;

    QString error;
    RecordSet::Batch batch(rs);
    rs.moveFirst();
    const bool ranked = writeRanks(rs, rows, &error);
    // The records are shown by rank from now on.
    if (ranked) rs.setSortedSource(rs.fieldName(rs.layout().total), true);
    // What was written before a failure is kept, and the commit itself reported.
    const bool committed = batch.commit(&error);
    // The tests stop at the first failure, so requery is tried only once the ranks are written and
    // committed.
    if (!ranked || !committed || !rs.requery(&error)) {
        rs.moveFirst();
        result.status = RankResult::Status::Failed;
        result.message = writeFailed(error);
        return result;
    }
    result.status = RankResult::Status::Done;
    if (governs(exam)) result.notes = rankingNotes(rs, settings, *exam);
    return result;
}

// One changed mark can move the rank of many records, so sums and ranks are worked out anew for
// the whole book, and writeRanks is told to skip unchanged rows.
bool refreshTotalsAndRanks(RecordSet& rs, const StatsSettings& settings, QString* error, const ExamBook* exam) {
    const StatsMessage refused = rankingPrecheck(rs, settings);
    if (refused.shown()) {
        if (error) *error = refused.text;
        return false;
    }
    std::vector<RowTotal> rows;
    const StatsMessage summed = sumRecords(rs, settings, exam, &rows);
    if (summed.shown()) {
        if (error) *error = summed.text;
        return false;
    }
    RecordSet::Batch batch(rs);
    // Only the cells whose value changes are written, so the change log holds
    // what a typed mark really moved.
    const bool written = writeRanks(rs, rows, error, true);
    // Runs even after a failed write, so the rows updated before the failure are committed;
    // joining both calls with && would skip it.
    const bool committed = batch.commit(error);
    return written && committed;
}

// Leaves out excellentScore, countScope and passSubjects, which readRankSettings in turn leaves as
// they are in its target. The key names must match in both functions.
QString rankSettingsText(const StatsSettings& settings) {
    QJsonArray subjects;
    for (int p : settings.totalSubjects) subjects.append(p);
    const QJsonObject o{{QStringLiteral("passScore"), settings.passScore},
                        {QStringLiteral("totalSubjects"), subjects},
                        {QStringLiteral("firstSubjectField"), settings.firstSubjectField},
                        {QStringLiteral("subjectNames"), settings.subjectNames}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool readRankSettings(const QString& text, StatsSettings* settings) {
    // Unreadable text parses to a null document and so to an empty object; the test for
    // totalSubjects then fails before any setting is changed.
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!o.contains(QStringLiteral("totalSubjects"))) return false;
    settings->passScore = int16_t(o.value(QStringLiteral("passScore")).toInt(60));
    settings->firstSubjectField = int16_t(o.value(QStringLiteral("firstSubjectField")).toInt());
    settings->subjectNames = o.value(QStringLiteral("subjectNames")).toString();
    settings->totalSubjects.clear();
    for (const QJsonValue& p : o.value(QStringLiteral("totalSubjects")).toArray()) settings->totalSubjects << p.toInt();
    return true;
}

}  // namespace velmora

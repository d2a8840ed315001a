#include "stats/Ranking.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include "app/AppState.h"
#include "core/Numbers.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"
#include "stats/Settings.h"
#include "stats/SubjectSettings.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

const QString kHintTitle = QStringLiteral("提示");

int totalField(const RecordSet& rs) {
    return rs.fieldCount() - 4;
}
int rankField(const RecordSet& rs) {
    return rs.fieldCount() - 3;
}
int failsField(const RecordSet& rs) {
    return rs.fieldCount() - 2;
}

StatsMessage writeFailed(const QString& why) {
    return {QStringLiteral("写入成绩册失败：") + why, kHintTitle};
}

struct Sum {
    float total = 0;
    int fails = 0;
};

Sum sumOfRow(const RecordSet& rs, const StatsSettings& settings, int row) {
    Sum sum;
    for (int p : settings.totalSubjects) {
        const MarkValue v = readMark(rs.valueAt(row, settings.firstSubjectField + p));
        if (!v.number() || v.value == -1) continue;
        if (v.value < settings.passScore) ++sum.fails;
        sum.total = float(double(sum.total) + v.value);
    }
    return sum;
}

StatsMessage precheck(const RecordSet& rs, const StatsSettings& settings) {
    if (joinedSubjectNames(rs) != settings.subjectNames)
        return {QStringLiteral("请先进行统计设置后再统计"), kHintTitle};
    if (rs.fieldCount() < 8 || rs.fieldName(totalField(rs)) != QStringLiteral("总分"))
        return {kNotSubjectsBookMessage, kAppTitle};
    if (settings.totalSubjects.isEmpty())
        return {QStringLiteral("没有选择合计总分的科目，请先在 设置\\统计设置 中选择后再统计"),
                kHintTitle};
    if (rs.readOnly())
        return {QStringLiteral("此成绩册是只读文件，不能写入总分和名次！"), kHintTitle};
    QList<int> markFields;
    for (int p : settings.totalSubjects) markFields << settings.firstSubjectField + p;
    if (const StatsMessage range = markRangeCheck(rs, markFields); range.shown()) return range;
    // Marks that fit can still add up beyond what 总分 holds.
    for (int row = 0; row < rs.recordCount(); ++row) {
        const float total = sumOfRow(rs, settings, row).total;
        int32_t fits = 0;
        if (!toInt32(total, &fits))
            return {QStringLiteral("第 %1 条记录的总分 %2 超出了总分列的范围（-2147483648 到 2147483647），"
                                   "统计没有进行，成绩册没有改动。")
                        .arg(row + 1)
                        .arg(double(total), 0, 'g', 12),
                    kHintTitle};
    }
    return {};
}

bool writeTotals(RecordSet& rs, const StatsSettings& settings, QString* error) {
    for (int row = 0; row < rs.recordCount(); ++row) {
        const Sum sum = sumOfRow(rs, settings, row);
        if (!rs.setValueAt(row, totalField(rs), double(sum.total), error) ||
            !rs.setValueAt(row, failsField(rs), sum.fails, error))
            return false;
    }
    return true;
}

}  // namespace

bool needsPassMarkQuestion(const StatsSettings& settings) {
    return settings.passScore != 60;
}

QString passMarkQuestionText(int16_t passScore) {
    const QChar cr(13);
    return QStringLiteral("你想将按 ") + spacedNumberText(passScore, Precision::Double) +
           QStringLiteral("分来确定不及格的科目数吗？") + cr + QStringLiteral("是 请按确定") + cr +
           QStringLiteral("不想 请按取消，并在菜单 设置/设置及格分数 ") + cr +
           QStringLiteral("中重新设置及格分数,重新进行部分排名");
}

bool rankByTotal(RecordSet& rs, QString* error) {
    rs.moveFirst();
    rs.setSortedSource(rs.fieldName(totalField(rs)), true);
    if (!rs.requery(error)) return false;
    int rank = 1;
    int previousRank = 0;
    QVariant previousTotal;
    for (int row = 0; row < rs.recordCount(); ++row) {
        const QVariant total = rs.valueAt(row, totalField(rs));
        if (row > 0 && total == previousTotal) rank = previousRank;
        if (!rs.setValueAt(row, rankField(rs), rank, error)) return false;
        previousTotal = total;
        previousRank = rank;
        ++rank;
    }
    rs.moveFirst();
    return true;
}

RankResult totalAndRank(RecordSet& rs, const StatsSettings& settings) {
    RankResult result;
    result.message = precheck(rs, settings);
    if (result.message.shown()) return result;

    QString error;
    RecordSet::Batch batch(rs);
    rs.moveFirst();
    if (!writeTotals(rs, settings, &error) || !rankByTotal(rs, &error) || !batch.commit(&error)) {
        rs.moveFirst();
        result.status = RankResult::Status::Failed;
        result.message = writeFailed(error);
        return result;
    }
    result.status = RankResult::Status::Done;
    return result;
}

namespace {

bool writeIfChanged(RecordSet& rs, int row, int field, const QVariant& value, QString* error) {
    if (rs.valueAt(row, field) == value) return true;
    return rs.setValueAt(row, field, value, error);
}

}  // namespace

bool refreshTotalsAndRanks(RecordSet& rs, const StatsSettings& settings, QString* error) {
    const StatsMessage refused = precheck(rs, settings);
    if (refused.shown()) {
        if (error) *error = refused.text;
        return false;
    }
    Transaction transaction(*rs.db());
    QList<QVariant> totals;
    totals.reserve(rs.recordCount());
    for (int row = 0; row < rs.recordCount(); ++row) {
        const Sum sum = sumOfRow(rs, settings, row);
        int32_t total = 0;
        toInt32(double(sum.total), &total);
        totals << QVariant(qlonglong(total));
        if (!writeIfChanged(rs, row, totalField(rs), totals.last(), error) ||
            !writeIfChanged(rs, row, failsField(rs), QVariant(qlonglong(sum.fails)), error))
            return false;
    }
    // Equal totals share a rank and the next lower total takes the next number,
    // as the ranking itself gives them.
    QMap<qlonglong, qlonglong> rankOf;
    for (const QVariant& t : totals) rankOf.insert(-t.toLongLong(), 0);
    qlonglong rank = 0;
    for (auto it = rankOf.begin(); it != rankOf.end(); ++it) it.value() = ++rank;
    for (int row = 0; row < rs.recordCount(); ++row)
        if (!writeIfChanged(rs, row, rankField(rs), QVariant(rankOf.value(-totals[row].toLongLong())), error))
            return false;
    return transaction.commit(error);
}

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

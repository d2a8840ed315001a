/*
 * Computes 平均 and 总平 for a whole book and stores them as whole numbers. Both public computations
 * choose between two rules: where governs(exam) holds, countCell decides what a mark and its
 * status are worth, otherwise the stored numbers alone count. Either way the work on one student
 * is a step handed to pass(), which owns the transaction, and the step writes through store(). A
 * step returns false when its result could not be stored; a student without a result returns true
 * and keeps the old value. PassResult collects the names, which averagesSummary turns into one
 * message.
 */
#include "app/Averages.h"

#include <QVariant>

#include <cmath>

#include "core/Numbers.h"
#include "exam/ExamRules.h"
#include "gradebook/RecordSet.h"

namespace velmora {

namespace {

// An empty mark and -1 both mean the student has no such mark.
bool present(const QVariant& mark) {
    // A mark of 0 is present and takes part in the mean.
    return !mark.isNull() && mark.toLongLong() != -1;
}

// A negative index means the book has no 总平 column. pass() asks this before it opens a batch, so
// such a book is left untouched.
bool singleSubjectLayout(const RecordSet& records, PassResult* result) {
    if (records.layout().overall >= 0) return true;
    result->error = QStringLiteral("不是单科成绩册");
    return false;
}

// NaN, infinity and anything beyond 2147483647 in size are refused before the conversion to a
// 32-bit integer. written goes up only after the book has accepted the value, so it counts real
// writes.
bool store(RecordSet& records, int row, int field, double value, PassResult* result) {
    int32_t whole = 0;
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0 || !toInt32(value, &whole)) {
        result->error = QStringLiteral("结果超出整数范围");
        return false;
    }
    if (!records.setValueAt(row, field, QVariant(qlonglong(whole)), &result->error)) return false;
    ++result->written;
    return true;
}

// The weights are percentages, hence the 0.01: with 30, 30 and 40, marks of 80, 70 and 90 give 24
// + 21 + 36 = 81. With a regular weight of 0 the 平均 is not read at all, so it may be empty. Keep
// the grouping of the terms, since another order can change the last bits of the sum.
double overallMark(const RecordSet& records, int row, const OverallWeights& w) {
    const BookLayout& l = records.layout();
    const double mid = double(records.valueAt(row, l.midTerm).toLongLong());
    const double fin = double(records.valueAt(row, l.finalExam).toLongLong());
    if (w.regular == 0) return (mid * w.midTerm) * 0.01 + (fin * w.final) * 0.01;
    const double avg = double(records.valueAt(row, l.average).toLongLong());
    return ((avg * w.regular) * 0.01 + (mid * w.midTerm) * 0.01) + (fin * w.final) * 0.01;
}

// Runs one pass over every record in one transaction; the student a failure
// stopped at becomes current, otherwise the first.
template <typename Step>
PassResult pass(RecordSet& records, Step step) {
    PassResult result;
    if (!singleSubjectLayout(records, &result)) return result;
    // Doubles as the loop's stop flag: -1 while no step has failed, then the row of the failure.
    int stoppedAt = -1;
    {
        // The inner braces end the batch before the current record is moved below.
        RecordSet::Batch batch(records);
        for (int row = 0; row < records.recordCount() && stoppedAt < 0; ++row)
            if (!step(row, &result)) stoppedAt = row;
        // This runs after a stopped loop as well, with the rows written up to that point. If the
        // commit itself is refused, no write counts and the first row stands in as the place of
        // the failure, which also makes completed false.
        if (!batch.commit(&result.error)) {
            stoppedAt = 0;
            result.written = 0;
        }
    }
    result.completed = stoppedAt < 0;
    if (result.completed)
        records.moveFirst();
    else
        records.moveTo(stoppedAt);
    return result;
}

// One part of a governed computation: a value, or why there is none.
struct Part {
    // value means something only with Kind::Value. Blank is the default, so returning {} reports
    // that there is no mark.
    enum class Kind { Value, Exempt, Absent, Blank } kind = Kind::Blank;
    double value = 0;
};

const QString kRegularNames[4] = {QStringLiteral("平时1"), QStringLiteral("平时2"), QStringLiteral("平时3"),
                                  QStringLiteral("平时4")};

// Rows count from 0 inside and from 1 for the user: row 4 without a name is shown as 第 5 行.
QString who(const RecordSet& records, int row) {
    const QString name = records.textAt(row, records.layout().nameColumn());
    return name.isEmpty() ? QStringLiteral("第 %1 行").arg(row + 1) : name;
}

// The exact regular average of a student by the rule; notes what the statuses did.
Part regularAverage(const RecordSet& records, const ExamBook& exam, StatusRule rule, int row, QStringList* zeroed,
                    QStringList* leftOut) {
    // Statuses are looked up by the number in column 0 and the field name, not by row, so the
    // current sort order has no influence.
    const qint64 id = records.valueAt(row, 0).toLongLong();
    double sum = 0;
    int count = 0;
    int exempt = 0;
    int absent = 0;
    for (int i = 0; i < BookLayout::kRegularCount; ++i) {
        const int f = records.layout().firstRegular + i;
        const CountedCell cell = countCell(exam, id, records.fieldName(f), records.valueAt(row, f));
        switch (cell.kind) {
            case CountedCell::Kind::Mark:
                sum += cell.mark;
                ++count;
                break;
            case CountedCell::Kind::NotSat:
                ++absent;
                // Counting an absence as 0 raises the divisor but not the sum. Marks of 80 and 90
                // with one absence and one blank give 170 / 3 = 56.67 under this rule, and 170 / 2
                // = 85 without it.
                if (rule.absentAsZero) {
                    ++count;
                    if (zeroed) *zeroed << QStringLiteral("%1（%2缺考记 0 分）").arg(who(records, row), kRegularNames[i]);
                } else if (leftOut) {
                    *leftOut << QStringLiteral("%1（%2缺考，不计入平均）").arg(who(records, row), kRegularNames[i]);
                }
                break;
            case CountedCell::Kind::Exempt:
                ++exempt;
                if (leftOut) *leftOut << QStringLiteral("%1（%2免考，不计入平均）").arg(who(records, row), kRegularNames[i]);
                break;
            case CountedCell::Kind::Blank:
                break;
        }
    }
    // The order of these tests is the ranking: one counted mark is enough for a value, and without
    // any an absence outweighs an exemption. A student with both statuses and no marks is
    // therefore Absent, which blocks the 总平 instead of scaling it.
    if (count > 0) return {Part::Kind::Value, sum / count};
    if (absent > 0) return {Part::Kind::Absent, 0};
    if (exempt > 0) return {Part::Kind::Exempt, 0};
    return {};
}

Part examPart(const RecordSet& records, const ExamBook& exam, StatusRule rule, int row, int field) {
    const CountedCell cell =
        countCell(exam, records.valueAt(row, 0).toLongLong(), records.fieldName(field), records.valueAt(row, field));
    switch (cell.kind) {
        case CountedCell::Kind::Mark:
            return {Part::Kind::Value, cell.mark};
        case CountedCell::Kind::NotSat:
            return rule.absentAsZero ? Part{Part::Kind::Value, 0} : Part{Part::Kind::Absent, 0};
        case CountedCell::Kind::Exempt:
            return {Part::Kind::Exempt, 0};
        case CountedCell::Kind::Blank:
            break;
    }
    return {};
}

// examPart turns an absence counted as 0 into an ordinary Value, so the status has to be asked for
// again to tell it from a mark of 0.
bool isAbsent(const RecordSet& records, const ExamBook& exam, int row, int field) {
    return countCell(exam, records.valueAt(row, 0).toLongLong(), records.fieldName(field), records.valueAt(row, field))
               .kind == CountedCell::Kind::NotSat;
}

// 总平 of one student of a governed book.
bool governedOverall(RecordSet& records, const ExamBook& exam, StatusRule rule, const OverallWeights& w, int row,
                     PassResult* result) {
    struct Weighted {
        QString name;
        double weight;
        Part part;
    };
    QList<Weighted> parts;
    if (w.regular != 0) {
        // No lists are passed, because the statuses of single regular marks are reported for 平均
        // and not here. Only a Blank result falls back to the stored column: a student exempt from
        // every regular mark stays Exempt, whatever 平均 holds.
        Part avg = regularAverage(records, exam, rule, row, nullptr, nullptr);
        // Without regular marks the stored 平均 stands for them.
        if (avg.kind == Part::Kind::Blank) {
            const QVariant stored = records.valueAt(row, records.layout().average);
            if (present(stored)) avg = {Part::Kind::Value, double(stored.toLongLong())};
        }
        parts << Weighted{QStringLiteral("平时平均"), w.regular, avg};
    }
    const BookLayout& l = records.layout();
    // A part with weight 0 never enters the list, so a missing mark there does not keep the
    // student from a 总平.
    if (w.midTerm != 0) parts << Weighted{QStringLiteral("中期"), w.midTerm, examPart(records, exam, rule, row, l.midTerm)};
    if (w.final != 0) parts << Weighted{QStringLiteral("期末"), w.final, examPart(records, exam, rule, row, l.finalExam)};

    double sum = 0;
    double weights = 0;
    QStringList exempt, absent, blank, zero;
    for (const Weighted& p : parts) {
        switch (p.part.kind) {
            case Part::Kind::Value:
                sum += p.part.value * p.weight;
                weights += p.weight;
                // The regular average has no single cell to ask about, so only the two exams can
                // be reported as zeroed.
                if (p.name != QStringLiteral("平时平均") &&
                    isAbsent(records, exam, row, p.name == QStringLiteral("中期") ? l.midTerm : l.finalExam))
                    zero << p.name;
                break;
            case Part::Kind::Exempt:
                exempt << p.name;
                break;
            case Part::Kind::Absent:
                absent << p.name;
                break;
            case Part::Kind::Blank:
                blank << p.name;
                break;
        }
    }
    const QString name = who(records, row);
    const QString sep = QStringLiteral("、");
    // One absent or blank part is enough to withhold the 总平, even when the others have marks; an
    // exemption alone is not. The test for weights == 0 catches a student exempt from every
    // weighted part and keeps the division below from a zero divisor.
    if (!absent.isEmpty() || !blank.isEmpty() || weights == 0) {
        QStringList why;
        if (!absent.isEmpty()) why << absent.join(sep) + QStringLiteral("缺考");
        if (!blank.isEmpty()) why << blank.join(sep) + QStringLiteral("没有成绩");
        if (why.isEmpty()) why << exempt.join(sep) + QStringLiteral("免考");
        result->leftEmpty << QStringLiteral("%1（%2）").arg(name, why.join(QStringLiteral("，")));
        return true;
    }
    if (!exempt.isEmpty())
        result->scaled << QStringLiteral("%1（%2免考）").arg(name, exempt.join(sep));
    if (!zero.isEmpty()) result->zeroed << QStringLiteral("%1（%2缺考记 0 分）").arg(name, zero.join(sep));
    // Dividing by the weights that took part is what scales them up. With 30, 30 and 40, a regular
    // average of 82.5, an exempt mid-term and a final of 90 give (2475 + 3600) / 70 = 86.79,
    // stored as 87.
    return store(records, row, records.layout().overall, roundHalfUp(sum / weights), result);
}

}  // namespace

// This wording describes what regularAverage and governedOverall do, so a change to either rule
// must be carried over here.
QString averagesRuleText(const ExamBook& book, const StatusRule& rule, bool overall) {
    QString text = QStringLiteral("本册有考试设置，%1按以下规则计算：\r\n").arg(overall ? QStringLiteral("总平") : QStringLiteral("平均"));
    if (overall)
        text += QStringLiteral("总平由未经取整的平时平均（各次平时成绩的平均；没有平时成绩时用“平均”列）、中期、期末按百分比加权，"
                               "四舍五入到整数；\r\n免考的一项不计，其余各项的百分比按比例放大；\r\n");
    else
        text += QStringLiteral("平均为各次平时成绩（含半分）的平均，四舍五入到整数；免考的一次不计；\r\n");
    text += rule.absentAsZero ? QStringLiteral("缺考、缓考按 0 分计入；\r\n")
                              : (overall ? QStringLiteral("中期或期末缺考、缓考（或没有成绩）的学生不算总平，留空；\r\n")
                                         : QStringLiteral("缺考、缓考的一次不计入平均；\r\n"));
    text += book.settings.voidedCountsAsSat ? QStringLiteral("作弊按考试设置记 0 分。")
                                            : QStringLiteral("作弊按考试设置与缺考相同。");
    return text;
}

// The joined names are filled in last in each line, so a percent sign in a name is not taken for a
// placeholder. lacking is not reported here; only the pass by the classic rule fills it.
QString averagesSummary(const PassResult& result, bool overall) {
    QStringList parts;
    const QString sep = QStringLiteral("、");
    if (!result.leftEmpty.isEmpty())
        parts << QStringLiteral("没有算出%1（原值不变）的学生 %2 人：%3")
                     .arg(overall ? QStringLiteral("总平") : QStringLiteral("平均"))
                     .arg(result.leftEmpty.size())
                     .arg(result.leftEmpty.join(sep));
    if (!result.scaled.isEmpty())
        parts << QStringLiteral("按免考折算的学生 %1 人：%2").arg(result.scaled.size()).arg(result.scaled.join(sep));
    if (!result.zeroed.isEmpty())
        parts << QStringLiteral("缺考记 0 分：%1").arg(result.zeroed.join(sep));
    if (!result.leftOut.isEmpty())
        parts << QStringLiteral("不计入平均：%1").arg(result.leftOut.join(sep));
    return parts.join(QStringLiteral("\r\n"));
}

OverallWeights readWeights(const QString& regular, const QString& midTerm, const QString& final) {
    return {leadingNumber(regular), leadingNumber(midTerm), leadingNumber(final)};
}

bool weightsAddUp(const OverallWeights& w) {
    // There is no tolerance: 30, 30 and 40 pass, 30, 30 and 39.9 do not. With fractions the order
    // of the additions can decide, so keep the parentheses.
    return (w.regular + w.midTerm) + w.final == 100.0;
}

PassResult computeRegularAverages(RecordSet& records, const ExamBook* exam, StatusRule rule) {
    if (governs(exam))
        return pass(records, [&](int row, PassResult* result) {
            const Part avg = regularAverage(records, *exam, rule, row, &result->zeroed, &result->leftOut);
            if (avg.kind != Part::Kind::Value) {
                // Only a student whose every regular mark is a status is told; no marks at all is the classic case.
                if (avg.kind != Part::Kind::Blank)
                    result->leftEmpty << QStringLiteral("%1（平时%2）")
                                             .arg(who(records, row), avg.kind == Part::Kind::Exempt ? QStringLiteral("免考")
                                                                                                     : QStringLiteral("缺考"));
                return true;
            }
            // The average is rounded here because store() expects a value ready for the integer
            // column; the exact one is not kept, and 总平 works it out again from the marks.
            return store(records, row, records.layout().average, roundHalfUp(avg.value), result);
        });
    return pass(records, [&records](int row, PassResult* result) {
        double sum = 0;
        int count = 0;
        const int first = records.layout().firstRegular;
        for (int f = first; f < first + BookLayout::kRegularCount; ++f) {
            const QVariant mark = records.valueAt(row, f);
            if (!present(mark)) continue;
            sum += double(mark.toLongLong());
            ++count;
        }
        // With no marks the test short-circuits, so nothing is divided by 0 or written and the
        // pass goes on. Otherwise the mean is handed on unrounded: 80 and 85 with two empty marks
        // give 82.5, and toInt32 in store() makes it whole.
        return count == 0 || store(records, row, records.layout().average, sum / count, result);
    });
}

PassResult computeOverallMarks(RecordSet& records, const OverallWeights& weights, const ExamBook* exam,
                               StatusRule rule) {
    if (governs(exam))
        return pass(records, [&](int row, PassResult* result) {
            return governedOverall(records, *exam, rule, weights, row, result);
        });
    return pass(records, [&records, &weights](int row, PassResult* result) {
        const BookLayout& l = records.layout();
        const bool mid = present(records.valueAt(row, l.midTerm));
        const bool fin = present(records.valueAt(row, l.finalExam));
        // Only 平均 is excused by a weight of 0. The mid-term and final must be present whatever
        // their weights, unlike in governedOverall.
        const bool avg = weights.regular == 0 || present(records.valueAt(row, l.average));
        if (!(avg && mid && fin)) {
            result->lacking << records.textAt(row, l.nameColumn());
            return true;
        }
        return store(records, row, l.overall, overallMark(records, row, weights), result);
    });
}

}  // namespace velmora

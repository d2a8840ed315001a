#include "reports/OverviewReport.h"

#include <QStringList>

#include "exam/ExamBook.h"
#include "exam/ExamRules.h"
#include "exam/Overview.h"
#include "gradebook/BookTable.h"
#include "gradebook/RecordSet.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

const QString kEol = QStringLiteral("\r\n");

QString padded(const QString& text, int width) {
    return text + QString(std::max(1, width - displayWidth(text)), QLatin1Char(' '));
}

QString line(const QStringList& cells, const QList<int>& widths) {
    QString out;
    for (int i = 0; i < cells.size(); ++i) out += padded(cells[i], widths.value(i, 8));
    while (out.endsWith(QLatin1Char(' '))) out.chop(1);
    return out + kEol;
}

QString share(double value) { return QString::number(value, 'g', 15) + QLatin1Char('%'); }

QString rate(int count, int sat) { return sat ? percentText(double(count) / sat) : QStringLiteral("-"); }

QString figuresTable(const QList<SubjectFigures>& figures) {
    static const QList<int> widths = {10, 10, 6, 6, 6, 6, 9, 9, 9, 9, 9, 9, 8, 8};
    QString out = line({QStringLiteral("科目"), QStringLiteral("班级"), QStringLiteral("满分"), QStringLiteral("应考"),
                        QStringLiteral("实考"), QStringLiteral("缺考"), QStringLiteral("平均分"),
                        QStringLiteral("得分率"), QStringLiteral("优秀率"), QStringLiteral("良好率"),
                        QStringLiteral("及格率"), QStringLiteral("低分率"), QStringLiteral("最高分"),
                        QStringLiteral("最低分")},
                       widths);
    for (const SubjectFigures& f : figures) {
        const bool sat = f.sat > 0;
        out += line({f.subject, f.group, markText(f.fullMarks), QString::number(f.onRoll), QString::number(f.sat),
                     QString::number(f.absent), sat ? averageText(f.average()) : QStringLiteral("-"),
                     sat ? percentText(f.scoreRate()) : QStringLiteral("-"), rate(f.excellent, f.sat),
                     rate(f.good, f.sat), rate(f.pass, f.sat), rate(f.low, f.sat),
                     sat ? markText(f.highest) : QStringLiteral("-"), sat ? markText(f.lowest) : QStringLiteral("-")},
                    widths);
    }
    return out;
}

QString lettersTable(const RecordSet& records, const ExamBook& book) {
    QList<int> fields;
    QList<QHash<qint64, QChar>> letters;
    QStringList head{QStringLiteral("学号"), QStringLiteral("姓名")};
    QList<int> widths{14, 10};
    for (int f = 0; f < records.fieldCount(); ++f) {
        if (!isMarkColumn(records.field(f))) continue;
        fields << f;
        letters << gradeLetters(records, book, f);
        head << records.fieldName(f) << QStringLiteral("等级");
        widths << std::max(8, displayWidth(records.fieldName(f)) + 2) << 6;
    }
    QString out = line(head, widths);
    const int number = records.fieldIndex(QStringLiteral("学号"));
    const int name = records.fieldIndex(QStringLiteral("姓名"));
    if (!records.isBound()) return out;
    QList<int> read{0};
    for (int f : {number, name})
        if (f >= 0) read << f;
    records.table().scan(
        read + fields,
        [&](const BookTable::Row& row) {
            const qint64 id = row.integer(0);
            QStringList cells{number < 0 ? QString() : row.text(number), name < 0 ? QString() : row.text(name)};
            for (int i = 0; i < fields.size(); ++i) {
                cells << book.cellText(id, records.fieldName(fields[i]), row.value(fields[i]));
                const QChar letter = letters[i].value(id);
                cells << (letter.isNull() ? QString() : QString(letter));
            }
            out += line(cells, widths);
            return true;
        },
        nullptr);
    return out;
}

QString rulesText(const ExamBook& book, const QList<SubjectFigures>& figures) {
    const ExamSettings& s = book.settings;
    QStringList subjects;
    for (const SubjectFigures& f : figures)
        if (!subjects.contains(f.subject)) subjects << f.subject;
    int blank = 0;
    QStringList fixed;
    for (const SubjectFigures& f : figures) {
        if (f.group != QStringLiteral("全体")) blank += f.blank;
    }
    for (auto it = s.fixedMarks.constBegin(); it != s.fixedMarks.constEnd(); ++it)
        fixed << QStringLiteral("%1 优秀 %2、良好 %3、及格 %4、低分线 %5 分")
                     .arg(it.key(), markText(it->excellent), markText(it->good), markText(it->pass), markText(it->low));
    QString out = QStringLiteral("说明：") + kEol;
    out += QStringLiteral("  应考 = 实考 + 缺考（缺考含缺考、缓考%1）；免考不计入该科任何数字；空白成绩不计入（本册 %2 个）。")
               .arg(s.voidedCountsAsSat ? QString() : QStringLiteral("、作弊"))
               .arg(blank) +
           kEol;
    out += (s.voidedCountsAsSat ? QStringLiteral("  作弊计为实考，成绩作废记 0 分。")
                                : QStringLiteral("  作弊不计为实考，按缺考统计。")) +
           kEol;
    out += QStringLiteral("  平均分与各率按实考人数计算；得分率 = 平均分 ÷ 满分。") + kEol;
    out += QStringLiteral("  ") + roundingNote() + kEol;
    out += QStringLiteral("  优秀 ≥ 满分的 %1，良好 ≥ %2，及格 ≥ %3（良好、及格均含以上各档），低分 < %4。")
               .arg(share(s.shares.excellent), share(s.shares.good), share(s.shares.pass), share(s.shares.low)) +
           kEol;
    if (!fixed.isEmpty()) out += QStringLiteral("  按分数设定：") + fixed.join(QStringLiteral("；")) + kEol;
    if (!subjects.isEmpty()) out += QStringLiteral("  ") + linesNote(book, subjects) + kEol;
    out += QStringLiteral("  ") + statusRuleNote(book) + kEol;
    out += QStringLiteral("  平均：有缺考、免考、缓考、作弊标记的科目按空白成绩处理，不计入平均，不按 0 分计。") + kEol;
    if (s.gradeMode == GradeMode::ByShare)
        out += QStringLiteral("  等级按得分率：A ≥ %1，B ≥ %2，C ≥ %3，D ≥ %4，其余为 E。")
                   .arg(share(s.letterShares[0]), share(s.letterShares[1]), share(s.letterShares[2]),
                        share(s.letterShares[3])) +
               kEol;
    else if (s.gradeMode == GradeMode::ByRank)
        out += QStringLiteral("  等级按本册名次比例：A %1，B %2，C %3，D %4，E %5；同分同等级。")
                   .arg(share(s.rankShares[0]), share(s.rankShares[1]), share(s.rankShares[2]), share(s.rankShares[3]),
                        share(s.rankShares[4])) +
               kEol;
    return out;
}

}  // namespace

QString overviewReportText(const RecordSet& records, const ExamBook& book) {
    const ExamSettings& s = book.settings;
    const QList<SubjectFigures> figures = overviewFigures(records, book);
    QString title = QStringLiteral("成绩概况");
    if (!s.name.isEmpty()) title += QStringLiteral("  ") + s.name;
    if (!s.date.isEmpty()) title += QStringLiteral("  ") + s.date;
    QString out = kEol + QString(20, QLatin1Char(' ')) + title + kEol + kEol;
    out += figuresTable(figures) + kEol;
    if (s.gradeMode != GradeMode::None) out += lettersTable(records, book) + kEol;
    return out + rulesText(book, figures);
}

bool overviewReportForBook(const QString& path, QString* text, QString* error) {
    RecordSet records;
    // Bound as the window binds (for writing where the file allows), so that a journal a
    // killed writer left is rolled back rather than refusing the book.
    if (!records.bind(path, error)) return false;
    ExamBook book;
    if (!ExamBook::load(*records.db(), &book, error)) return false;
    *text = overviewReportText(records, book);
    return true;
}

}  // namespace velmora

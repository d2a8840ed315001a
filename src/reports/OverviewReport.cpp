/*
 * The text overview of an exam book is built here as aligned, CR LF ended blocks: figures per
 * subject and class, grade letters per student when grading is on, then the rules. A book is bound
 * and loaded first; its figures are computed once and passed both to the table and to the rules,
 * so the two agree. The section on assigned marks takes another path: all books are read together
 * as one group, and each book's students are then picked out of that shared result. The tables of
 * both paths are laid out row by row through the same padding helper.
 */
#include "reports/OverviewReport.h"

#include <QStringList>
#include <algorithm>

#include "assign/AssignGroup.h"
#include "assign/Choice.h"
#include "exam/ExamBook.h"
#include "exam/ExamRules.h"
#include "exam/Overview.h"
#include "gradebook/BookTable.h"
#include "gradebook/RecordSet.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

// Table rows already carry this ending, so one more after a table leaves a blank line between
// blocks.
const QString kEol = QStringLiteral("\r\n");

// At least one blank follows each text, so a cell wider than its column still stays apart from the
// next one; the rest of that row then shifts right. A text measuring 12 in a column of 10 gets one
// blank, a text measuring 4 gets six.
QString padded(const QString& text, int width) {
    return text + QString(std::max(1, width - displayWidth(text)), QLatin1Char(' '));
}

// Blanks at the end of the row are cut, so empty last cells leave no trace.
QString line(const QStringList& cells, const QList<int>& widths) {
    QString out;
    // A cell beyond the end of the widths list falls back to a width of 8.
    for (int i = 0; i < cells.size(); ++i) out += padded(cells[i], widths.value(i, 8));
    while (out.endsWith(QLatin1Char(' '))) out.chop(1);
    return out + kEol;
}

// The value is already a percentage and is not scaled: 85 prints as 85%, 33.3 as 33.3%. Fifteen
// significant digits keep binary rounding noise out of the text.
QString share(double value) { return QString::number(value, 'g', 15) + QLatin1Char('%'); }

// Takes counts, not a percentage: 45 of 50 passes 0.9 on to percentText. With nobody sat it gives
// a dash instead of dividing by zero.
QString rate(int count, int sat) { return sat ? percentText(double(count) / sat) : QStringLiteral("-"); }

QString figuresTable(const QList<SubjectFigures>& figures) {
    // One width per heading, in the same order; a new column needs an entry here, in the heading
    // and in each row.
    static const QList<int> widths = {10, 10, 6, 6, 6, 6, 9, 9, 9, 9, 9, 9, 8, 8};
    QString out = line({QStringLiteral("科目"), QStringLiteral("班级"), QStringLiteral("满分"), QStringLiteral("应考"),
                        QStringLiteral("实考"), QStringLiteral("缺考"), QStringLiteral("平均分"),
                        QStringLiteral("得分率"), QStringLiteral("优秀率"), QStringLiteral("良好率"),
                        QStringLiteral("及格率"), QStringLiteral("低分率"), QStringLiteral("最高分"),
                        QStringLiteral("最低分")},
                       widths);
    for (const SubjectFigures& f : figures) {
        // Average, score rate and extremes mean nothing when nobody sat, so they become dashes,
        // while the counts are still printed.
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

// The mark columns are found once, before the scan. The lists of fields and letters grow together,
// so index i means the same subject in both, and each subject adds two cells to the heading and
// two widths.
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
        // The heading's own width plus two keeps a long subject name from touching the next
        // heading; short names get at least 8.
        widths << std::max(8, displayWidth(records.fieldName(f)) + 2) << 6;
    }
    QString out = line(head, widths);
    const int number = records.fieldIndex(QStringLiteral("学号"));
    const int name = records.fieldIndex(QStringLiteral("姓名"));
    // Without a bound table there is nothing to scan, and the heading alone is returned.
    if (!records.isBound()) return out;
    // Column 0 is read for the record's id, which keys the letters and the cell texts. A missing
    // number or name column has index -1 and must not be asked for; its cell is left empty below.
    QList<int> read{0};
    for (int f : {number, name})
        if (f >= 0) read << f;
    records.table().scan(
        read + fields,
        [&](const BookTable::Row& row) {
            const qint64 id = row.integer(0);
            QStringList cells{number < 0 ? QString() : row.text(number), name < 0 ? QString() : row.text(name)};
            for (int i = 0; i < fields.size(); ++i) {
                // The mark goes through the book with the record's id and field name instead of
                // being printed straight from the row.
                cells << book.cellText(id, records.fieldName(fields[i]), row.value(fields[i]));
                // A student without a letter in this subject yields a null character from the
                // hash, which becomes an empty cell so that later columns stay in place.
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
    // A subject appears once per group in the figures, so repeats are dropped and the first order
    // is kept.
    QStringList subjects;
    for (const SubjectFigures& f : figures)
        if (!subjects.contains(f.subject)) subjects << f.subject;
    int blank = 0;
    QStringList fixed;
    for (const SubjectFigures& f : figures) {
        // The whole-book row is left out because it would count the classes' blanks again: classes
        // with 2 and 3 blanks give 5, not 10.
        if (f.group != QStringLiteral("全体")) blank += f.blank;
    }
    // The five texts go in with a single arg call, which fills all places in one pass, so a
    // subject name containing something like %2 is not taken for a place.
    for (auto it = s.fixedMarks.constBegin(); it != s.fixedMarks.constEnd(); ++it)
        fixed << QStringLiteral("%1 优秀 %2、良好 %3、及格 %4、低分线 %5 分")
                     .arg(it.key(), markText(it->excellent), markText(it->good), markText(it->pass), markText(it->low));
    QString out = QStringLiteral("说明：") + kEol;
    // The same setting decides this line and the next one: cheating is listed among the absences
    // here exactly when the next line says it is not counted as sat.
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
    // Grading by share names four lower bounds and leaves E as the remainder; grading by rank
    // names five portions. With grading off neither line appears.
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

// Figures of a set of whole marks or tenths: how many, the mean, the extremes.
struct Spread {
    int n = 0;
    // Values are added in their stored unit and divided by it only when printed. Tenths 905 and
    // 850 sum to 1755, and mean(10) gives 1755 / 10 / 2 = 87.75.
    qint64 sum = 0;
    qint64 high = 0, low = 0;
    void add(qint64 v) {
        // While n is still 0 the first value replaces the initial zeros; otherwise the lowest
        // would stay at 0. For this reason n is raised last.
        high = n ? std::max(high, v) : v;
        low = n ? std::min(low, v) : v;
        sum += v;
        ++n;
    }
    // With no values added, this and the two extremes print a dash, which also avoids dividing by
    // zero.
    QString mean(double unit) const { return n ? averageText(double(sum) / unit / n) : QStringLiteral("-"); }
    QString highest(double unit) const { return n ? markText(double(high) / unit) : QStringLiteral("-"); }
    QString lowest(double unit) const { return n ? markText(double(low) / unit) : QStringLiteral("-"); }
};

// Writes one book's section from the result for the whole group; a book with no students in it
// gets an empty text.
QString newExamOverviewText(const NewExam& exam, int book) {
    const ChoiceGroup& g = exam.group;
    const AssignOutcome& o = exam.outcome;
    // These are positions in the whole group's student list, and the outcome's students are read
    // at the same positions, so the two lists must stay parallel.
    QList<int> students;
    QStringList groups;
    for (int i = 0; i < g.students.size(); ++i) {
        if (g.students[i].book != book) continue;
        students << i;
        if (!groups.contains(g.students[i].cls)) groups << g.students[i].cls;
    }
    if (students.isEmpty()) return {};
    const QString all = QStringLiteral("全体");
    // A total row is added only for two or more classes; with one it would repeat that class's
    // row.
    if (groups.size() > 1) groups << all;
    // Gives the positions of a class's students in this book, or of all the book's students for
    // the total row.
    auto members = [&](const QString& group) {
        QList<int> in;
        for (int i : students)
            if (group == all || g.students[i].cls == group) in << i;
        return in;
    };

    QString out = kEol + QString(20, QLatin1Char(' ')) + QStringLiteral("等级赋分（新高考）") + kEol + kEol;
    static const QList<int> subjectWidths = {10, 10, 6, 6, 12, 10, 10, 10};
    out += line({QStringLiteral("科目"), QStringLiteral("班级"), QStringLiteral("选考"), QStringLiteral("实考"),
                 QStringLiteral("原始分平均"), QStringLiteral("赋分平均"), QStringLiteral("赋分最高"),
                 QStringLiteral("赋分最低")},
                subjectWidths);
    for (const QString& subject : o.subjects) {
        // Position of the subject among the electives, by which both the raw and the assigned
        // marks are indexed; each subject of the outcome therefore has to be in that list.
        const int e = int(electiveSubjects().indexOf(subject));
        for (const QString& group : groups) {
            int chose = 0;
            Spread raw, assigned;
            for (int i : members(group)) {
                const AssignedStudent& a = o.students[i];
                if (!a.choice.assigned.contains(subject)) continue;
                // Counted before the check for an assigned mark, so the two counts can differ: ten
                // chose the subject and eight have a mark gives 10 and 8, with both averages taken
                // over the eight.
                ++chose;
                if (!a.assigned[e]) continue;
                // Raw marks are added in tenths and assigned marks in whole points, hence mean(10)
                // for one and mean(1) for the other below.
                raw.add(g.students[i].electives[e].mark);
                assigned.add(a.assigned[e]->mark);
            }
            out += line({subject, group, QString::number(chose), QString::number(assigned.n), raw.mean(10),
                         assigned.mean(1), assigned.highest(1), assigned.lowest(1)},
                        subjectWidths);
        }
    }
    out += kEol;

    static const QList<int> totalWidths = {8, 10, 6, 14, 10, 10, 14};
    out += line({QStringLiteral("类别"), QStringLiteral("班级"), QStringLiteral("人数"), QStringLiteral("赋分总分平均"),
                 QStringLiteral("最高分"), QStringLiteral("最低分"), QStringLiteral("最好类内名次")},
                totalWidths);
    QStringList tracks;
    for (int i : students)
        if (!o.students[i].choice.isEmpty() && !tracks.contains(o.students[i].choice.track())) tracks << o.students[i].choice.track();
    // Sorting by character code puts 历 (U+5386) before 物 (U+7269), so the order has to be reversed
    // afterwards.
    tracks.sort();
    std::reverse(tracks.begin(), tracks.end());  // 物理类 before 历史类
    for (const QString& track : tracks) {
        for (const QString& group : groups) {
            Spread totals;
            int best = 0;
            for (int i : members(group)) {
                const AssignedStudent& a = o.students[i];
                // Students without a choice or without a total are left out, so the head count of
                // this table is the number of students with a total.
                if (a.choice.track() != track || a.choice.isEmpty() || !a.total) continue;
                totals.add(*a.total);
                // The smallest rank wins; 0 stands for none found yet and prints as a dash.
                best = best ? std::min(best, a.rank) : a.rank;
            }
            out += line({track, group, QString::number(totals.n), totals.mean(10), totals.highest(10), totals.lowest(10),
                         best ? QString::number(best) : QStringLiteral("-")},
                        totalWidths);
        }
    }
    out += kEol;

    QStringList shown;
    QHash<QString, QHash<QString, int>> tally;
    // Each student is counted under the class and under the whole book, even when there is only
    // one class, because the choice of columns below reads the whole-book tally. An empty choice
    // text is the key that the undecided column looks up.
    for (int i : students) {
        const QString text = o.students[i].choice.text();
        ++tally[g.students[i].cls][text];
        ++tally[all][text];
    }
    // In the first-and-two scheme each combination gets a column even if nobody took it; otherwise
    // only combinations taken in this book are shown.
    for (const Choice& c : allChoices(o.scheme.kind))
        if (o.scheme.kind == ChoiceKind::FirstAndTwo || tally[all].value(c.text())) shown << c.text();
    QList<int> countWidths{10};
    // Adds one width per combination plus two for the undecided and total columns: 12 combinations
    // give 14 widths after the first.
    for (int k = 0; k <= shown.size() + 1; ++k) countWidths << 8;
    out += line(QStringList{QStringLiteral("班级")} + shown + QStringList{QStringLiteral("未定"), QStringLiteral("合计")},
                countWidths);
    for (const QString& group : groups) {
        QStringList row{group};
        for (const QString& c : shown) row << QString::number(tally[group].value(c));
        row << QString::number(tally[group].value(QString())) << QString::number(members(group).size());
        out += line(row, countWidths);
    }
    out += kEol + QStringLiteral("说明：") + kEol;
    // Both counts are of the whole group that was ranked together, not of this book.
    out += QStringLiteral("  等级赋分在一起统计的 %1 本成绩册的全部 %2 名学生中按实际参考人数划分等级；没有选的科目不计入该科，"
                          "不算缺考（上表的空白成绩中也有这些）；类内名次为全年级物理类、历史类内的名次。")
               .arg(g.books.size())
               .arg(g.students.size()) +
           kEol;
    for (const QString& note : o.notes) out += QStringLiteral("  ") + note + kEol;
    return out;
}

}  // namespace

// The books are read once, as one group, and the position in the list is the book number its
// students carry. A refusal puts the same reason into each text; an exam of another kind leaves
// them all empty.
QStringList newExamOverviewTexts(const QStringList& books) {
    QStringList texts(books.size());
    NewExam exam;
    QString error;
    switch (readNewExam(books, &exam, &error)) {
    case NewExamRead::NotNew:
        break;
    case NewExamRead::Refused:
        for (QString& text : texts)
            text = kEol + QStringLiteral("说明：本次考试是新高考选科考试，但没有赋分：") + error + kEol;
        break;
    case NewExamRead::Assigned:
        for (int b = 0; b < books.size(); ++b) texts[b] = newExamOverviewText(exam, b);
        break;
    }
    return texts;
}

QString overviewReportText(const RecordSet& records, const ExamBook& book) {
    const ExamSettings& s = book.settings;
    // Computed once and used twice, for the table and for the rules below it.
    const QList<SubjectFigures> figures = overviewFigures(records, book);
    QString title = QStringLiteral("成绩概况");
    if (!s.name.isEmpty()) title += QStringLiteral("  ") + s.name;
    if (!s.date.isEmpty()) title += QStringLiteral("  ") + s.date;
    QString out = kEol + QString(20, QLatin1Char(' ')) + title + kEol + kEol;
    out += figuresTable(figures) + kEol;
    if (s.gradeMode != GradeMode::None) out += lettersTable(records, book) + kEol;
    return out + rulesText(book, figures);
}

// The steps depend on each other: the book is loaded from the database that binding opened. On
// failure the result is false and text is left untouched.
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

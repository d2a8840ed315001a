/*
 * Turns the per-question scores of one subject, kept in one or more grade books, into analysis
 * tables and a plain text report. loadItemGroup takes the books in order; loadBook holds each
 * later paper against the first and adds the students with complete scores to the shared
 * ItemGroup. itemReportOf then works from that group alone and opens no book. lostQuestionsOfBook
 * takes the same loading path for one book, subject by subject, and lostLine picks a single
 * student out of its result. The group's ids, bookOf and numbers run parallel to its accepted
 * score rows, so they have to grow together.
 */
#include "items/ItemReport.h"

#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <limits>
#include <sqlite3.h>

#include "exam/ExamBook.h"
#include "gradebook/ExamTables.h"
#include "gradebook/ItemTables.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora::items {

namespace {

const QString kEol = QStringLiteral("\r\n");
// Stands in for a figure that has no value; the analysis supplies the reason separately in
// Figure::why.
const QString kNone = QStringLiteral("—");

// Takes a share, not a percentage: 0.125 becomes 12.5%.
QString percent(double share) { return QString::number(share * 100, 'f', 1) + QLatin1Char('%'); }

// A question that is only scored gives an empty string, which leaves its 题型 cell blank.
QString kindText(const Question& q) {
    switch (q.kind) {
    case QuestionKind::Single: return QStringLiteral("单选");
    case QuestionKind::Multiple: return QStringLiteral("多选");
    case QuestionKind::Score: break;
    }
    return QString();
}

// Compares position by position, so the same questions in another order count as another paper.
// The partial share, points and level are not compared; the first book's are the ones used.
// *difference is written only when the result is false.
bool samePaper(const QList<Question>& a, const QList<Question>& b, QString* difference) {
    if (a.size() != b.size()) {
        *difference = QStringLiteral("题目数 %1，与第一个成绩册的 %2 不同").arg(b.size()).arg(a.size());
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].label != b[i].label || a[i].fullMarks != b[i].fullMarks || a[i].kind != b[i].kind || a[i].key != b[i].key) {
            *difference = QStringLiteral("第 %1 道题（%2）与第一个成绩册的（%3）不同").arg(i + 1).arg(b[i].label, a[i].label);
            return false;
        }
    }
    return true;
}

// A subject's scores as the analysis wants them: one row of questions per
// student, read in one pass with typed reads (no text or variant per cell).
struct ItemMatrix {
    QHash<qint64, int> rowOf;      // Au_ID -> row
    // Row-major: question q of row r is at r * k + q, so with 20 questions row 2, question 5 is
    // cell 45. loadBook relies on this to pass a student's scores on as one pointer.
    std::vector<double> scores;    // rows x questions; NaN where not entered
    std::vector<uint8_t> choices;  // rows x questions
};

// Fills the matrix from all score rows of the subject. Matrix rows are numbered in the order their
// Au_ID first turns up, which need not be the order of the grade table; loadBook goes through
// rowOf to join the two. A student gets a row even if none of the stored labels is on the paper,
// and that row then stays NaN throughout.
bool loadItemMatrix(const Db& db, const QString& subject, const QList<Question>& questions, ItemMatrix* matrix,
                    QString* error) {
    const int k = int(questions.size());
    std::vector<QByteArray> labels;
    for (const Question& q : questions) labels.push_back(q.label.toUtf8());
    // The query asks for no order, so the shortcuts below may only save time: a row in an
    // unexpected place still has to end up in the right cell.
    Stmt read(db, QStringLiteral("SELECT au_id, label, score, response FROM velmora_item_score WHERE col = ?"));
    read.bindText(1, subject);
    sqlite3_stmt* row = read.handle();
    qint64 lastId = 0;
    int at = -1, lastQuestion = -1;
    while (read.next()) {
        const qint64 id = sqlite3_column_int64(row, 0);
        // The hash is consulted only when the student changes. The test on at covers the first
        // row, where lastId is still a placeholder that a real id could equal.
        if (at < 0 || id != lastId) {
            const auto found = matrix->rowOf.constFind(id);
            if (found != matrix->rowOf.constEnd()) {
                at = *found;
            } else {
                at = int(matrix->rowOf.size());
                matrix->rowOf.insert(id, at);
                // Starting from NaN keeps a question without a score apart from one scored 0. Both
                // vectors grow by k together so that one cell index serves both.
                matrix->scores.resize(matrix->scores.size() + k, std::numeric_limits<double>::quiet_NaN());
                matrix->choices.resize(matrix->choices.size() + k, ItemData::kUnknownChoice);
            }
            lastId = id;
        }
        // Scores are stored student by student in paper order, or question by
        // question: the next question or the same one is the likely one.
        const char* label = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        // The length is asked for after the text, since sqlite3_column_text may convert the value
        // and the byte count must belong to the converted UTF-8. The view is valid only until the
        // next step.
        const int length = sqlite3_column_bytes(row, 1);
        const QByteArrayView seen(label, length);
        int q = -1;
        if (lastQuestion >= 0 && labels[lastQuestion] == seen) q = lastQuestion;
        else if (lastQuestion + 1 < k && labels[lastQuestion + 1] == seen) q = lastQuestion + 1;
        // Full scan when neither guess fits. At the change from one student's last question to the
        // next one's first it already ends at i = 0.
        for (int i = 0; q < 0 && i < k; ++i)
            if (labels[i] == seen) q = i;
        if (q < 0) continue;  // a question no longer on the paper
        lastQuestion = q;
        // Widened before multiplying, so that a large year group cannot overflow int.
        const size_t cell = size_t(at) * k + q;
        matrix->scores[cell] = sqlite3_column_double(row, 2);
        // A NULL response leaves kUnknownChoice in the cell, meaning that the score is known but
        // the letters are not. A response without letters is stored as 0 instead, so the two stay
        // distinguishable.
        if (questions[q].isChoice() && sqlite3_column_type(row, 3) != SQLITE_NULL) {
            const char* letters = reinterpret_cast<const char*>(sqlite3_column_text(row, 3));
            // One bit per letter, A lowest: "AC" gives 1 + 4 = 5. Other characters are passed
            // over.
            unsigned bits = 0;
            for (int i = 0, n = sqlite3_column_bytes(row, 3); i < n; ++i)
                if (letters[i] >= 'A' && letters[i] <= 'D') bits |= 1u << (letters[i] - 'A');
            matrix->choices[cell] = uint8_t(bits);
        }
    }
    // next() also returns false on an error, so only this check tells a complete read from one
    // that broke off.
    if (read.failed() || !read.ok()) {
        *error = read.explained(QStringLiteral("读取小题分"));
        return false;
    }
    return true;
}

// Appends one book to the group. Book 0 must come first because it sets the questions the others
// are compared with. Reasons found here get the path in front; the message from openBookToRead is
// passed on as it is.
bool loadBook(const QString& path, int index, ItemGroup* group, QString* error) {
    auto fail = [&](const QString& why) {
        *error = path + QStringLiteral(": ") + why;
        return false;
    };
    QList<FieldDef> fields;
    std::unique_ptr<Db> db = openBookToRead(path, &fields, error);
    if (!db) return false;
    QString why;
    db->mapForWalking();
    QList<Question> questions;
    if (!loadQuestions(*db, group->subject, &questions, &why)) return fail(why);
    if (questions.isEmpty()) return fail(QStringLiteral("没有“%1”的小题分").arg(group->subject));
    if (index == 0) {
        group->data.questions = questions;
    } else if (!samePaper(group->data.questions, questions, &why)) {
        return fail(QStringLiteral("“%1”的试卷与其他成绩册不同：%2").arg(group->subject, why));
    }
    ItemMatrix scores;
    // A book can have questions but no score table. Asking first gives a sentence about missing
    // scores instead of an SQL error.
    if (!hasTable(*db, kItemScoreTable)) return fail(QStringLiteral("没有“%1”的小题分").arg(group->subject));
    if (!loadItemMatrix(*db, group->subject, questions, &scores, &why)) return fail(why);
    const int k = int(questions.size());

    QStringList columns{QStringLiteral("Au_ID")};
    QList<int> identity;  // 学号, 班级, 姓名 as positions in the select, -1 when absent
    for (const QString& name : {QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名")}) {
        const bool has = std::any_of(fields.begin(), fields.end(), [&](const FieldDef& f) { return f.name == name; });
        // The position is taken before the column is appended, so it equals the column's index in
        // the SELECT, where Au_ID is 0. A book without 班级 gives 1, -1, 2.
        identity << (has ? int(columns.size()) : -1);
        if (has) columns << quoteIdentifier(name);
    }
    // Ordering by Au_ID makes the order of students within a book independent of how the scores
    // were stored.
    Stmt select(*db, QStringLiteral("SELECT %1 FROM %2 ORDER BY Au_ID").arg(columns.join(QStringLiteral(", ")),
                                                                            quoteIdentifier(kGradeTable)));
    if (!select.ok()) return fail(select.error());
    const QString fileClass = QFileInfo(path).completeBaseName();
    QString lastClass;
    qsizetype c = -1;
    while (select.next()) {
        const qint64 id = sqlite3_column_int64(select.handle(), 0);
        const auto found = scores.rowOf.constFind(id);
        // A student with no score row for the subject is left out silently; incomplete counts only
        // those who have some.
        if (found == scores.rowOf.constEnd()) continue;
        auto text = [&](int at) { return at < 0 ? QString() : select.text(at).trimmed(); };
        QString cls = text(identity[1]);
        if (cls.isEmpty()) cls = fileClass;
        // The class list is searched only when the class changes from one student to the next. It
        // is shared by all books, so classes of the same name in two books are counted as one.
        if (c < 0 || cls != lastClass) {
            c = group->data.classes.indexOf(cls);
            if (c < 0) {
                c = group->data.classes.size();
                // The class is entered before the student's row is accepted, so a class can end up
                // without any counted student. That is why itemReportOf tests classSizes before
                // showing one.
                group->data.classes << cls;
            }
            lastClass = cls;
        }
        const size_t first = size_t(*found) * k;
        // Hands over k consecutive scores and choices starting at this student's first cell. A
        // refused row only raises the incomplete count and must skip the parallel lists below.
        if (!group->data.addRow(&scores.scores[first], &scores.choices[first], int(c), text(identity[2]))) {
            ++group->incomplete;
            continue;
        }
        group->ids << id;
        group->bookOf << index;
        group->numbers << text(identity[0]);
    }
    if (select.failed()) return fail(select.error());
    return true;
}

}  // namespace

QString twoPlaces(double value) { return QString::number(value, 'f', 2); }

QString figureText(const Figure& figure, int places) {
    return figure.value ? QString::number(*figure.value, 'f', places) : kNone;
}

// Resets the group first, so nothing from an earlier load survives. On failure it holds whatever
// had been read up to that point.
bool loadItemGroup(const QString& subject, const QStringList& books, ItemGroup* group, QString* error) {
    *group = ItemGroup{};
    group->subject = subject;
    group->books = books;
    if (books.isEmpty()) {
        *error = QStringLiteral("没有给出成绩册");
        return false;
    }
    QStringList seen;
    for (int i = 0; i < books.size(); ++i) {
        // The canonical path makes two spellings of one file, or a link to it, compare equal. It
        // is empty for a file that does not exist; such a path is not treated as a repeat, and
        // loadBook gets to report it.
        const QString canonical = QFileInfo(books[i]).canonicalFilePath();
        if (!canonical.isEmpty() && seen.contains(canonical)) {
            *error = books[i] + QStringLiteral(": 同一成绩册给了两次");
            return false;
        }
        seen << canonical;
        if (!loadBook(books[i], i, group, error)) return false;
    }
    if (group->data.students == 0) {
        *error = QStringLiteral("没有学生有“%1”全部小题的得分，无法分析").arg(subject);
        return false;
    }
    return true;
}

// Expects a group with at least one student, as loadItemGroup guarantees on success, because
// shares are divided by the number of students. The order in which tables are added here is also
// their order in the text.
ItemReport itemReportOf(const ItemGroup& group) {
    ItemReport report;
    report.group = group;
    const ItemData& data = group.data;
    const ItemAnalysis& a = report.analysis = analyseItems(data);
    const PaperFigures& p = a.paper;

    AnalysisTable items;
    items.title = QStringLiteral("逐题分析");
    items.header = {QStringLiteral("题号"),     QStringLiteral("满分"),     QStringLiteral("平均分"),
                    QStringLiteral("难度"),     QStringLiteral("区分度"),   QStringLiteral("相关系数"),
                    QStringLiteral("删除后信度"), QStringLiteral("零分率"), QStringLiteral("满分率"),
                    QStringLiteral("题型"),     QStringLiteral("提示")};
    // Counts the columns from 题号 to 删除后信度 in the header above; adding or moving a column among
    // them means adjusting this number.
    items.csvColumns = 7;
    QStringList reasons;
    for (int q = 0; q < data.questionCount(); ++q) {
        const Question& question = data.questions[q];
        const ItemFigures& f = a.items[q];
        items.rows << QStringList{question.label, twoPlaces(f.fullMarks), twoPlaces(f.mean), twoPlaces(f.difficulty),
                                  figureText(f.discrimination), figureText(f.correlation), figureText(f.alphaWithout, 3),
                                  percent(f.zeroRate), percent(f.fullRate), kindText(question),
                                  f.flags.join(QStringLiteral("、"))};
        for (const auto& [name, figure] : {std::pair{QStringLiteral("区分度"), &f.discrimination},
                                           std::pair{QStringLiteral("相关系数"), &f.correlation},
                                           std::pair{QStringLiteral("删除后信度"), &f.alphaWithout}}) {
            // Collected without repeats: ten questions lacking a correlation for the same reason
            // produce one note, not ten.
            const QString reason = QStringLiteral("%1为 —：%2").arg(name, figure->why);
            if (!figure->value && !reasons.contains(reason)) reasons << reason;
        }
    }
    items.notes = reasons;
    items.notes << QStringLiteral("难度 = 平均分 / 满分；区分度 = (高分组平均分 - 低分组平均分) / 满分，高、低分组各为总分前、后 27%"
                                  "（四舍五入，与边缘同分者一并计入）；相关系数为本题与其余各题总分的相关；删除后信度为去掉本题后的 α。")
                       ;
    // The limits are only wording here. The flags arrive ready-made from analyseItems, so a
    // changed limit there has to be repeated in this sentence.
    items.notes << QStringLiteral("提示列标出：区分度低于 0.20、难度高于 0.90 或低于 0.30、与其余题负相关、高分组选某干扰项多于选答案。");
    report.tables << items;

    if (!a.options.isEmpty()) {
        AnalysisTable options;
        options.title = QStringLiteral("选择题选项");
        options.header = {QStringLiteral("题号"), QStringLiteral("答案"), QStringLiteral("组别"), QStringLiteral("A"),
                          QStringLiteral("B"),    QStringLiteral("C"),    QStringLiteral("D"),    QStringLiteral("未答"),
                          QStringLiteral("多选")};
        int unknown = 0;
        // Each choice question takes three rows: everyone, the top group and the bottom group.
        // Unknown answers are summed over all questions for the single note below.
        for (const OptionCounts& o : a.options) {
            const Question& question = data.questions[o.question];
            for (const auto& [group, counts] : {std::pair{QStringLiteral("全体"), o.all},
                                                std::pair{QStringLiteral("高分组"), o.top},
                                                std::pair{QStringLiteral("低分组"), o.bottom}}) {
                QStringList row{question.label, question.key, group};
                for (int i = 0; i < kOptionColumns; ++i) row << QString::number(counts[i]);
                options.rows << row;
            }
            unknown += o.unknown;
        }
        if (unknown) options.notes << QStringLiteral("只有得分、没有所选字母的作答 %1 个，未计入选项。").arg(unknown);
        report.tables << options;
    }

    AnalysisTable bands;
    bands.title = QStringLiteral("分数段");
    bands.header = {QStringLiteral("得分率"), QStringLiteral("分数"), QStringLiteral("人数"), QStringLiteral("比例")};
    // Ten bands from the top down. Bounds are rounded to a tenth of a mark: with 85 full marks
    // band 9 starts at round(765) / 10 = 76.5. Only the top band includes its upper bound; the
    // others say 以下, so a score on a boundary belongs to the band above.
    for (int b = 9; b >= 0; --b) {
        const QString from = markText(std::round(p.fullMarks * b) / 10), to = markText(std::round(p.fullMarks * (b + 1)) / 10);
        bands.rows << QStringList{QStringLiteral("%1%-%2%").arg(b * 10).arg(b * 10 + 10),
                                  b == 9 ? QStringLiteral("%1-%2").arg(from, to) : QStringLiteral("%1-%2以下").arg(from, to),
                                  QString::number(p.distribution[b]), percent(double(p.distribution[b]) / p.students)};
    }
    report.tables << bands;

    AnalysisTable classes;
    classes.title = QStringLiteral("各班");
    classes.header = {QStringLiteral("班级"), QStringLiteral("人数"), QStringLiteral("平均分"), QStringLiteral("得分率")};
    for (int c = 0; c < data.classes.size(); ++c)
        if (a.classSizes[c])
            classes.rows << QStringList{data.classes[c], QString::number(a.classSizes[c]), twoPlaces(a.classMeans[c]),
                                        twoPlaces(a.classMeans[c] / p.fullMarks)};
    classes.rows << QStringList{QStringLiteral("年级"), QString::number(p.students), twoPlaces(p.mean), twoPlaces(p.difficulty)};
    report.tables << classes;

    // Header and rows must skip the same empty classes, or the rates would slide under the wrong
    // class. The test also guards the dereference, as a rate is read only for a class with
    // students.
    auto rateTable = [&](const QString& title, const QString& what, const QList<PointRate>& rates) {
        AnalysisTable t;
        t.title = title;
        t.header = {what, QStringLiteral("分值")};
        for (int c = 0; c < data.classes.size(); ++c)
            if (a.classSizes[c]) t.header << data.classes[c];
        t.header << QStringLiteral("年级");
        for (const PointRate& r : rates) {
            QStringList row{r.point, markText(r.fullMarks)};
            for (int c = 0; c < data.classes.size(); ++c)
                if (a.classSizes[c]) row << twoPlaces(*r.classRates[c]);
            row << twoPlaces(r.yearRate);
            t.rows << row;
        }
        t.notes << QStringLiteral("得分率 = 得分 / 分值。");
        return t;
    };
    if (!a.points.isEmpty()) report.tables << rateTable(QStringLiteral("知识点得分率"), QStringLiteral("知识点"), a.points);
    if (!a.levels.isEmpty()) report.tables << rateTable(QStringLiteral("能力层次得分率"), QStringLiteral("能力层次"), a.levels);

    QStringList names;
    for (const QString& b : group.books) names << QFileInfo(b).fileName();
    QStringList lines;
    lines << QStringLiteral("试卷分析：%1").arg(group.subject);
    lines << QStringLiteral("成绩册：%1").arg(names.join(QStringLiteral("、")));
    lines << QStringLiteral("学生：%1%2").arg(p.students).arg(
        group.incomplete ? QStringLiteral("（另有 %1 人小题分不全，未计入）").arg(group.incomplete) : QString());
    lines << QStringLiteral("题目：%1").arg(data.questionCount());
    lines << QStringLiteral("满分：%1").arg(markText(p.fullMarks));
    lines << QStringLiteral("平均分：%1").arg(twoPlaces(p.mean));
    // With a single student there is no spread to report, so the dash is shown.
    lines << QStringLiteral("标准差：%1").arg(p.students > 1 ? twoPlaces(p.sd) : kNone);
    lines << QStringLiteral("难度：%1").arg(twoPlaces(p.difficulty));
    lines << QStringLiteral("信度（α）：%1").arg(p.alpha.value ? figureText(p.alpha, 3) : kNone + QStringLiteral("（%1）").arg(p.alpha.why));
    lines << QStringLiteral("测量标准误：%1").arg(p.sem.value ? twoPlaces(*p.sem.value) : kNone);
    lines << QStringLiteral("高分组：%1 人，低分组：%2 人").arg(p.topSize).arg(p.bottomSize);
    // The summary ends with a blank line, and each table is followed by one more line end to
    // separate it from the next.
    report.text = lines.join(kEol) + kEol + kEol;
    for (const AnalysisTable& t : report.tables) report.text += tableText(t) + kEol;
    return report;
}

// *report is assigned only after the group has loaded, so a failure leaves it as it was.
bool makeItemReport(const QString& subject, const QStringList& books, ItemReport* report, QString* error) {
    ItemGroup group;
    if (!loadItemGroup(subject, books, &group, error)) return false;
    *report = itemReportOf(group);
    return true;
}

bool lostQuestionsOfBook(const QString& bookPath, int count, QList<LostInSubject>* subjects, QString* error) {
    subjects->clear();
    QStringList names;
    {
        // The inner block closes this connection before loadItemGroup opens the same book again
        // for each subject.
        QList<FieldDef> fields;
        std::unique_ptr<Db> db = openBookToRead(bookPath, &fields, error);
        if (!db) return false;
        names = subjectsWithQuestions(*db);
    }
    for (const QString& subject : names) {
        ItemGroup group;
        QString why;
        // A subject whose questions nobody has all of has no 错题 to show.
        if (!loadItemGroup(subject, {bookPath}, &group, &why)) {
            if (group.data.students == 0 && !group.data.questions.isEmpty()) continue;
            *error = why;
            return false;
        }
        LostInSubject lost;
        lost.subject = subject;
        lost.questions = group.data.questions;
        // One entry per student in the group's order, so index s also fits group.ids. Students
        // with an empty list are not inserted, which lets lostLine treat a missing entry as
        // nothing to print.
        const QList<QList<LostQuestion>> all = lostQuestionsOfAll(group.data, count);
        for (int s = 0; s < all.size(); ++s)
            if (!all[s].isEmpty()) lost.byStudent.insert(group.ids[s], all[s]);
        subjects->append(lost);
    }
    return true;
}

// An Au_ID identifies a student only within one book, so subjects must come from the book the id
// belongs to. A subject without an entry for the student is left out of the line.
QString lostLine(const QList<LostInSubject>& subjects, qint64 auId) {
    QStringList parts;
    for (const LostInSubject& s : subjects) {
        const auto found = s.byStudent.constFind(auId);
        if (found == s.byStudent.constEnd()) continue;
        QStringList labels;
        for (const LostQuestion& l : *found) labels << s.questions[l.question].label;
        parts << s.subject + QLatin1Char(' ') + labels.join(QStringLiteral("、"));
    }
    return parts.join(QStringLiteral("；"));
}

}  // namespace velmora::items

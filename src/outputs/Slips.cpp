/*
 * Builds result slips from a bound grade book and writes them as a workbook. buildSlips first
 * settles which columns and extras the set shows, then works out totals, ranks, letters and
 * averages over the whole book, and only then makes a slip for each chosen row. addNewExamColumns
 * extends a finished set, matching students by the id stored in each slip. writeSlipsXlsx relies
 * on the header and row methods giving the same columns in the same order. Lists held per subject
 * all follow the order of the set's subjects.
 */
#include "outputs/Slips.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <optional>

#include "analysis/YearGroup.h"
#include "assign/AssignGroup.h"
#include "assign/Choice.h"
#include "core/Files.h"
#include "exam/ExamRules.h"
#include <xlsxwriter.h>
#include "exam/ExamBook.h"
#include "exam/Overview.h"
#include "gradebook/RecordSet.h"
#include "items/ItemReport.h"
#include "outputs/WriteTarget.h"

namespace velmora {

namespace {

const QString kTotal = QStringLiteral("总分");
const QString kRank = QStringLiteral("名次");
// 错题 per subject on a slip: what fits on its line.
constexpr int kLostPerSubject = 3;

// Integer fields count as subjects unless they number themselves or hold a figure derived from the
// marks.
bool isSlipSubject(const FieldDef& f) {
    static const QStringList notSubjects = {kTotal, kRank, QStringLiteral("不及科目")};
    return f.integer && !f.autoNumber && !notSubjects.contains(f.name);
}

// A negative field index means the book has no such column, which reads as empty text.
QString text(const RecordSet& rs, int row, int field) { return field < 0 ? QString() : rs.textAt(row, field).trimmed(); }

}  // namespace

// The order here must match row(), since the cells are paired only by position.
QStringList SlipSet::header() const {
    QStringList h{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级")};
    h << subjects;
    if (hasTotal) h << kTotal;
    if (showRank) h << kRank;
    return h << newExamHeader;
}

// The three conditions mirror header(); a column added to one method has to be added to the other
// under the same condition.
QStringList SlipSet::row(const Slip& s) const {
    QStringList r{s.number, s.name, s.cls};
    r << s.marks;
    if (hasTotal) r << s.total;
    if (showRank) r << s.rank;
    if (!newExamHeader.isEmpty()) r << s.assigned;
    return r;
}

SlipSet buildSlips(const RecordSet& rs, const ExamBook& book, const QString& bookPath, const SlipOptions& options) {
    const ExamSettings& settings = book.settings;
    SlipSet set;
    set.exam = settings.name.isEmpty() ? QFileInfo(bookPath).completeBaseName() : settings.name;
    if (!settings.date.isEmpty()) set.exam += QLatin1Char(' ') + settings.date;
    set.onePerPage = options.onePerPage;
    // fields[i] is the record-set column of subjects[i]; marks, letters, averages and sums below
    // all use that same i.
    QList<int> fields;
    for (int f = 0; f < rs.fieldCount(); ++f) {
        if (!isSlipSubject(rs.field(f))) continue;
        fields << f;
        set.subjects << rs.fieldName(f);
    }
    const int numberField = rs.fieldIndex(QStringLiteral("学号"));
    const int nameField = rs.fieldIndex(QStringLiteral("姓名"));
    const int classField = rs.fieldIndex(QStringLiteral("班级"));
    const int totalField = rs.fieldIndex(kTotal);
    const int rankField = rs.fieldIndex(kRank);
    set.hasTotal = totalField >= 0;
    set.showAverage = options.classAverage;
    set.showLetters = options.letters && settings.gradeMode != GradeMode::None;
    // Rank needs a total column as well as the option, and the book's own setting overrides the
    // option.
    set.showRank = options.rank && set.hasTotal && !settings.hideRanks;
    QStringList notes;
    if (options.rank && settings.hideRanks) notes << QStringLiteral("本次考试设置为不公布排名，成绩条上不印名次。");
    if (options.letters && !set.showLetters) notes << QStringLiteral("本次考试没有设置等级，成绩条上不印等级。");
    QList<items::LostInSubject> lost;
    if (options.lostQuestions) {
        QString why;
        // A failed read only adds a note; the slips are still made without the lost questions.
        if (!items::lostQuestionsOfBook(bookPath, kLostPerSubject, &lost, &why))
            notes << QStringLiteral("错题没有读出：%1").arg(why);
        else if (lost.isEmpty())
            notes << QStringLiteral("成绩册中没有小题分，成绩条上不印错题。");
        set.showLost = !lost.isEmpty();
    }
    set.note = notes.join(QLatin1Char(' '));

    const int count = rs.recordCount();
    auto idOf = [&](int row) { return rs.keyAt(row); };
    // Totals as the book holds them, or the sum of what was sat where ranking has not run yet.
    QList<std::optional<double>> totals;
    // One entry is added for each record, even an empty one, so that totals[r] and
    // computedRanks[r] can be looked up by row.
    for (int r = 0; r < count; ++r) {
        std::optional<double> total;
        if (totalField >= 0) {
            const QVariant stored = rs.valueAt(r, totalField);
            if (!stored.isNull()) {
                total = stored.toDouble();
            } else if (governs(&book)) {
                // The book's status rule: a subject not sat leaves the student without a total.
                QStringList names;
                QVariantList values;
                for (int f : fields) {
                    names << rs.fieldName(f);
                    values << rs.valueAt(r, f);
                }
                total = countedTotal(book, idOf(r), names, values).total;
            } else {
                // The total stays unset until a first mark counts, so a student with none gets an
                // empty total and not 0. Marks of 80 and 70, with a third that countedMark leaves
                // out, give 150.
                for (int f : fields)
                    if (auto m = countedMark(book, idOf(r), rs.fieldName(f), rs.valueAt(r, f))) total = total.value_or(0) + *m;
            }
        }
        totals << total;
    }
    // Ranks are taken over all records, not only the chosen rows, so printing a few slips does not
    // change anyone's rank.
    const QList<int> computedRanks = set.showRank ? ranksOf(totals) : QList<int>();

    QList<QHash<qint64, QChar>> letters;
    // One map per entry of fields, keyed by student id and not by row.
    if (set.showLetters)
        for (int f : fields) letters << gradeLetters(rs, book, f);
    // Class averages of what was sat, per class and subject.
    QHash<QString, QList<QPair<double, int>>> sums;
    // The sums also run over all records, so the averages do not depend on which students were
    // chosen. The class text is the key, and students with an empty class share one entry.
    if (set.showAverage) {
        for (int r = 0; r < count; ++r) {
            auto& perSubject = sums[text(rs, r, classField)];
            perSubject.resize(fields.size());
            for (int i = 0; i < fields.size(); ++i) {
                // Sum and count grow together only for marks that count, so an uncounted mark does
                // not pull the average down.
                if (auto m = countedMark(book, idOf(r), rs.fieldName(fields[i]), rs.valueAt(r, fields[i]))) {
                    perSubject[i].first += *m;
                    ++perSubject[i].second;
                }
            }
        }
    }

    QList<int> rows = options.rows;
    if (rows.isEmpty())
        for (int r = 0; r < count; ++r) rows << r;
    for (int r : rows) {
        // Row numbers outside the book are skipped without an error.
        if (r < 0 || r >= count) continue;
        Slip s;
        s.number = text(rs, r, numberField);
        s.name = text(rs, r, nameField);
        s.cls = text(rs, r, classField);
        const qint64 id = idOf(r);
        s.id = id;
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant classic = rs.valueAt(r, fields[i]);
            QString mark = book.cellText(id, rs.fieldName(fields[i]), classic);
            // The classic way of writing 缺考.
            if (classic.isValid() && !classic.isNull() && classic.toDouble() == -1) mark = statusWord(MarkStatus::Absent);
            s.marks << mark;
            if (set.showLetters) {
                // A student without a letter yields a null QChar; an empty string is still added
                // so that later subjects keep their places.
                const QChar letter = letters[i].value(id);
                s.letters << (letter.isNull() ? QString() : QString(letter));
            }
            if (set.showAverage) {
                // s.cls comes from the same text() call that keyed the sums, so the entry exists
                // and has one pair per subject. A count of 0 gives an empty cell and avoids
                // dividing by zero.
                const auto& [sum, n] = sums[s.cls][i];
                s.averages << (!n ? QString() : governs(&book) ? averageText(sum / n) : QString::number(sum / n, 'f', 1));
            }
        }
        if (totals[r]) s.total = markText(*totals[r]);
        if (set.showLost) s.lost = items::lostLine(lost, id);
        if (set.showRank) {
            const QVariant stored = rankField >= 0 ? rs.valueAt(r, rankField) : QVariant();
            // A rank stored in the book wins over the computed one; a computed rank of 0 is
            // printed as empty.
            s.rank = !stored.isNull() ? stored.toString() : computedRanks[r] ? QString::number(computedRanks[r]) : QString();
        }
        set.slips << s;
    }
    return set;
}

// The header is rebuilt and each slip's cells are cleared first, so a second call replaces the
// columns instead of doubling them.
void addNewExamColumns(SlipSet* set, const NewExam& exam, int book) {
    const AssignOutcome& o = exam.outcome;
    set->newExamHeader.clear();
    for (const QString& subject : o.subjects) set->newExamHeader << subject + QStringLiteral("赋分");
    set->newExamHeader << QStringLiteral("赋分总分");
    if (set->showRank) set->newExamHeader << QStringLiteral("类内名次");
    for (Slip& s : set->slips) {
        s.assigned.clear();
        const int at = exam.find(book, s.id);
        // A student the exam does not know gets a null pointer and thus empty cells, as many as
        // the header has columns.
        const AssignedStudent* a = at < 0 ? nullptr : &o.students[at];
        for (const QString& subject : o.subjects) {
            // The assigned marks are indexed by position in electiveSubjects(), not in the
            // outcome's subjects, hence the lookup by name.
            const auto& m = a ? a->assigned[electiveSubjects().indexOf(subject)] : std::nullopt;
            s.assigned << (m ? QString::number(m->mark) : QString());
        }
        s.assigned << (a && a->total ? tenthsText(*a->total) : QString());
        if (set->showRank) s.assigned << (a && a->rank ? QString::number(a->rank) : QString());
        // Only an empty total is filled; one taken from the book is never overwritten.
        if (set->hasTotal && s.total.isEmpty() && a && a->rawTotal) s.total = tenthsText(*a->rawTotal);
    }
}

void addNewExamColumns(SlipSet* set, const QString& bookPath) {
    NewExam exam;
    QString error;
    switch (readNewExam({bookPath}, &exam, &error)) {
    case NewExamRead::NotNew:
        return;
    case NewExamRead::Refused:
        set->note += (set->note.isEmpty() ? QString() : QStringLiteral(" ")) +
                     QStringLiteral("本次考试是新高考选科考试，但没有赋分：%1").arg(error);
        return;
    case NewExamRead::Assigned:
        // The book was read as the only one of its exam, so its index is 0.
        addNewExamColumns(set, exam, 0);
        return;
    }
}

bool slipsForBook(const QString& path, const SlipOptions& options, SlipSet* set, QString* error) {
    RecordSet records;
    QString why;
    ExamBook book;
    // Bound as the window binds, so that a journal a killed writer left is rolled back.
    if (!records.bind(path, &why) || !ExamBook::load(*records.db(), &book, &why)) {
        *error = QStringLiteral("%1：%2").arg(path, why);
        return false;
    }
    *set = buildSlips(records, book, path, options);
    if (set->slips.isEmpty()) {
        *error = QStringLiteral("%1：成绩册中没有学生，没有成绩条可印。").arg(path);
        return false;
    }
    return true;
}

// The order is fixed: reserve the temporary file, let the library write it, close the workbook,
// then commit. An early return skips the commit, so the target keeps its old content.
bool writeSlipsXlsx(const QString& path, const SlipSet& set, QString* error) {
    WriteTarget target(path);
    if (!target.reserve(error)) return false;
    lxw_workbook* workbook = workbook_new(QFile::encodeName(target.temporaryPath()).constData());
    lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook, "成绩条") : nullptr;
    if (!sheet) {
        // workbook_close also frees the workbook, so it is needed even when no sheet could be
        // added.
        if (workbook) workbook_close(workbook);
        *error = QStringLiteral("无法写入 %1。").arg(path);
        return false;
    }
    lxw_format* head = workbook_add_format(workbook);
    format_set_bold(head);
    format_set_border(head, LXW_BORDER_THIN);
    format_set_bg_color(head, 0xEEEEEE);
    lxw_format* cell = workbook_add_format(workbook);
    format_set_border(cell, LXW_BORDER_THIN);
    const QStringList header = set.header();
    // The first three columns are always written as text; from the fourth on, whatever parses as a
    // number becomes a numeric cell. A mark "87" is a number, while a status word stays text.
    auto writeRow = [&](lxw_row_t row, const QStringList& cells, lxw_format* format) {
        for (int c = 0; c < cells.size(); ++c) {
            bool number = false;
            const double v = cells[c].toDouble(&number);
            // 学号 stays text: a leading 0 is part of it.
            if (number && c >= 3)
                worksheet_write_number(sheet, row, lxw_col_t(c), v, format);
            else
                worksheet_write_string(sheet, row, lxw_col_t(c), cells[c].toUtf8().constData(), format);
        }
    };
    lxw_row_t row = 0;
    worksheet_write_string(sheet, row++, 0, (set.exam + QStringLiteral(" 成绩条")).toUtf8().constData(), head);
    for (const Slip& s : set.slips) {
        writeRow(row++, header, head);
        writeRow(row++, set.row(s), cell);
        // The label and two empty cells fill the three identity columns, so the first average
        // lands in column 3 under the first subject.
        if (set.showAverage) writeRow(row++, QStringList{QStringLiteral("班级平均分"), {}, {}} + s.averages, cell);
        if (set.showLetters) writeRow(row++, QStringList{QStringLiteral("等级"), {}, {}} + s.letters, cell);
        // The whole line goes into one cell, since it is not split by subject.
        if (set.showLost) writeRow(row++, QStringList{QStringLiteral("错题"), {}, {}, s.lost}, cell);
        // Skipping a row number leaves the blank row between students.
        ++row;
    }
    worksheet_set_column(sheet, 0, lxw_col_t(header.size()), 10, nullptr);
    // The library puts the file together here, so write errors surface only now, and the commit
    // must come after it.
    const lxw_error written = workbook_close(workbook);
    if (written != LXW_NO_ERROR) {
        *error = QStringLiteral("无法写入 %1：%2").arg(path, QString::fromUtf8(lxw_strerror(written)));
        return false;
    }
    return target.commit(error);
}

}  // namespace velmora

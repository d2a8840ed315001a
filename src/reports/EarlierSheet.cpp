/*
 * Turns a spreadsheet or text file of an earlier exam into a YearGroup shaped like the current
 * one, so the two can be compared. earlierExamFromSheet() tries the sheets in order and returns
 * the first that has usable columns and at least one student, collecting a reason for each sheet
 * it passes over. A mark cell that countedSheetMark() cannot interpret ends the whole read instead
 * of moving on to the next sheet.
 */
#include "reports/EarlierSheet.h"

#include <QFileInfo>
#include <limits>

#include "import/Mapping.h"
#include "import/SheetReader.h"

namespace velmora {

// Judges by the suffix alone, in any letter case, without opening the file.
bool isSheetFile(const QString& path) {
    static const QStringList kinds = {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv"),
                                      QStringLiteral("txt")};
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

namespace {

// A mark cell as the analyses count it: a number of at least 0, or a 作弊 the
// rule counts as sat with 0; an empty cell and every other status are not sat.
std::optional<double> countedSheetMark(const QString& raw, bool voidedCountsAsSat, bool* problem) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool number = false;
    const double v = text.toDouble(&number);
    if (number) {
        if (v < 0) return std::nullopt;  // -1 is how a classic book writes 缺考
        return v;
    }
    if (const auto status = statusFromSource(text))
        return *status == MarkStatus::Voided && voidedCountsAsSat ? std::optional<double>(0) : std::nullopt;
    *problem = true;
    // Text that is neither number nor status sets the flag, which lets the caller tell a faulty
    // cell from a student who did not sit.
    return std::nullopt;
}

}  // namespace

bool earlierExamFromSheet(const QString& path, const YearGroup& now, YearGroup* earlier, QString* error) {
    const QString file = QFileInfo(path).fileName();
    import::Workbook workbook;
    if (!import::readWorkbook(path, &workbook, error)) return false;
    import::BookColumns columns;
    columns.marks = now.subjects;
    QStringList refusals;
    for (const import::Sheet& sheet : workbook.sheets) {
        const import::SheetLayout layout = import::analyseSheet(sheet, columns);
        QList<int> marks;
        // -1 means that the sheet has no such column. If a role occurs twice, the later column
        // wins.
        int number = -1, cls = -1, name = -1;
        for (int c = 0; c < layout.columns.size(); ++c) {
            switch (layout.columns[c].role) {
                case import::Role::Number: number = c; break;
                case import::Role::Class: cls = c; break;
                case import::Role::Name: name = c; break;
                case import::Role::Mark:
                    if (now.subjects.contains(layout.columns[c].target)) marks << c;
                    break;
                case import::Role::Ignore: break;
            }
        }
        // A sheet needs at least one subject of this exam and a number or a name to identify
        // students. The class column is optional, as the file name can stand in for it.
        if (!layout.refusal.isEmpty() || marks.isEmpty() || (number < 0 && name < 0)) {
            refusals << QStringLiteral("“%1”%2").arg(sheet.name, layout.refusal.isEmpty()
                                                                   ? QStringLiteral("没有学号或姓名，或没有本次考试的科目")
                                                                   : QStringLiteral("：") + layout.refusal);
            continue;
        }
        YearGroup group;
        GroupBook book;
        book.path = path;
        // The current exam's settings are taken over, so both exams count 作弊 by the same rule.
        // This needs now.books to hold at least one book.
        book.settings = now.books.first().settings;
        book.hasSettings = now.books.first().hasSettings;
        // The subjects in this exam's order, each from its first column in the sheet.
        QList<int> from;
        for (const QString& subject : now.subjects) {
            for (int c : marks) {
                // With 语文, 数学 and 英语 now and a sheet ordered 英语, 语文, the book gets 语文 and 英语 and
                // from holds their columns in that order; 数学 is left out.
                if (layout.columns[c].target != subject) continue;
                book.subjects << subject;
                from << c;
                break;
            }
        }
        const QString fileClass = QFileInfo(path).completeBaseName();
        // One list per subject, each receiving one value per student, so scores[k][i] belongs to
        // students[i].
        group.scores = QList<std::vector<double>>(from.size());
        for (int r = layout.firstDataRow; r < sheet.rows.size(); ++r) {
            const QStringList& row = sheet.rows[r];
            Student s;
            s.number = number < 0 ? QString() : row.value(number).trimmed();
            s.name = name < 0 ? QString() : row.value(name).trimmed();
            // Blank rows are skipped before any score is pushed; doing it later would shift the
            // scores against the students.
            if (s.number.isEmpty() && s.name.isEmpty()) continue;
            s.cls = cls < 0 ? QString() : row.value(cls).trimmed();
            // A missing class is replaced by the file name without its suffix: “三班.xlsx” gives 三班.
            if (s.cls.isEmpty()) s.cls = fileClass;
            for (int k = 0; k < from.size(); ++k) {
                const int c = from[k];
                bool problem = false;
                const std::optional<double> m = countedSheetMark(row.value(c), book.settings.voidedCountsAsSat, &problem);
                // NaN marks a subject not sat. It holds the student's place in the list, where
                // leaving it out would break the shared index.
                group.scores[k].push_back(m ? *m : std::numeric_limits<double>::quiet_NaN());
                if (problem) {
                    *error = QStringLiteral("%1：“%2”第 %3 行“%4”列的“%5”既不是成绩，也不是考试状态")
                                 .arg(file, sheet.name)
                                 .arg(r + 1)
                                 .arg(layout.columns[c].header, row.value(c).left(20));
                    return false;
                }
            }
            // Classes are numbered in the order they first appear; indexOf() gives -1 for a new
            // one, which then gets the next number and an empty member list.
            s.group = int(group.classes.indexOf(s.cls));
            if (s.group < 0) {
                s.group = int(group.classes.size());
                group.classes << s.cls;
                group.members << QList<int>();
            }
            // The list's size before the append is the new student's index, so this line must stay
            // ahead of the append.
            group.members[s.group] << int(group.students.size());
            group.students << s;
        }
        if (group.students.isEmpty()) {
            refusals << QStringLiteral("“%1”没有学生").arg(sheet.name);
            continue;
        }
        group.subjects = book.subjects;
        group.books << book;
        *earlier = group;
        // The result is assigned only for an accepted sheet, so a failed read leaves the caller's
        // group unchanged.
        return true;
    }
    *error = QStringLiteral("%1：找不到可作为上次考试的成绩表（%2）").arg(file, refusals.join(QStringLiteral("；")));
    return false;
}

}  // namespace velmora

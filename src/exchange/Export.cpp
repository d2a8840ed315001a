#include "exchange/Export.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "exam/ExamBook.h"
#include "exam/Overview.h"
#include "exchange/HandOver.h"
#include "exchange/XlsFile.h"
#include "exchange/XlsWorkbook.h"
#include "gradebook/BookTable.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

constexpr int kMaxSheetName = 31;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool isXlsxTarget(const QString& target) {
    return target.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

}  // namespace

QString sheetNameForBook(const QString& bookPath) {
    const qsizetype slash =
        std::max(bookPath.lastIndexOf(QLatin1Char('/')), bookPath.lastIndexOf(QLatin1Char('\\')));
    QString name = bookPath.mid(slash + 1);
    name.chop(4);
    for (QChar& c : name) {
        if (QStringView(u":\\/?*[]").contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    if (name.size() > kMaxSheetName)
        name.truncate(name.at(kMaxSheetName - 1).isHighSurrogate() ? kMaxSheetName - 1
                                                                   : kMaxSheetName);
    // Excel reserves a leading or trailing apostrophe for quoting sheet names.
    if (name.startsWith(QLatin1Char('\''))) name[0] = QLatin1Char('_');
    if (name.endsWith(QLatin1Char('\''))) name[name.size() - 1] = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("成绩册") : name;
}

namespace {

// One column of the sheet: a field of the book, or the grade letters of a mark column.
struct SheetColumn {
    int field;
    bool letters;
};

// Every field in book order, but 名次 when the book does not publish ranks; then,
// where the book grades its marks, one 等级 column per mark column.
QList<SheetColumn> sheetColumns(const RecordSet& records, const ExamBook& exam) {
    QList<SheetColumn> columns;
    const int rank = exam.settings.hideRanks ? records.fieldIndex(QStringLiteral("名次")) : -1;
    for (int c = 0; c < records.fieldCount(); ++c)
        if (c != rank) columns.push_back({c, false});
    if (exam.hasSettings && exam.settings.gradeMode != GradeMode::None)
        for (int c = 0; c < records.fieldCount(); ++c)
            if (isMarkColumn(records.field(c))) columns.push_back({c, true});
    return columns;
}

}  // namespace

QString xlsTooManyStudents(long long students) {
    return QStringLiteral("成绩册有 %1 个学生，超过了 Excel 97-2003 工作表（.xls）的 %2 行，无法导出为 .xls。"
                          "请把导出的文件名改为以 .xlsx 结尾，导出为 Excel 2007 及以后的工作簿。")
        .arg(students)
        .arg(XlsWorkbook::kMaxRows - 1);
}

namespace {

// Fills book from a bound (or unbound: header-less, empty) record set.
bool fillWorkbook(const RecordSet& records, XlsWorkbook& book, QString* error) {
    ExamBook exam;
    if (records.db() && !ExamBook::load(*records.db(), &exam, error)) return false;
    const QList<SheetColumn> columns = sheetColumns(records, exam);
    if (!records.isBound()) return true;
    // Counted before anything is read: a year group too big for the format is
    // refused at once.
    const long long students = records.table().count(error);
    if (students < 0) return false;
    if (students + 1 > XlsWorkbook::kMaxRows) {
        if (error) *error = xlsTooManyStudents(students);
        return false;
    }
    if (columns.size() > XlsWorkbook::kMaxColumns) {
        if (error)
            *error =
                QStringLiteral("成绩册有 %1 列，超过了 Excel 97-2003 工作表的 %2 列，无法导出。")
                    .arg(columns.size())
                    .arg(XlsWorkbook::kMaxColumns);
        return false;
    }
    book.reserveCells((students + 1) * columns.size());
    QList<QHash<qint64, QChar>> letters;
    for (int c = 0; c < columns.size(); ++c) {
        const QString name = records.fieldName(columns[c].field);
        book.addText(0, c, columns[c].letters ? name + QStringLiteral("等级") : name, true);
        letters << (columns[c].letters ? gradeLetters(records, exam, columns[c].field) : QHash<qint64, QChar>());
    }
    // Statuses and exact marks live beside the classic cells; most books have none.
    const bool classicOnly = exam.statuses.isEmpty() && exam.tenths.isEmpty();
    return records.table().scan(
        records.table().allFields(),
        [&](const BookTable::Row& row) {
            const int r = row.ordinal() + 1;
            const qint64 id = row.integer(0);
            for (int c = 0; c < columns.size(); ++c) {
                const int field = columns[c].field;
                if (columns[c].letters) {
                    if (const QChar letter = letters[c].value(id); !letter.isNull())
                        book.addText(r, c, QString(letter));
                    continue;
                }
                const bool number = row.isNumber(field);
                if (!classicOnly) {
                    const QVariant value = row.value(field);
                    if (auto status = exam.statusAt(id, records.fieldName(field), value)) {
                        book.addText(r, c, statusWord(*status));
                        continue;
                    }
                    if (number) {
                        book.addNumber(r, c, exam.markAt(id, records.fieldName(field), value).value_or(row.number(field)));
                        continue;
                    }
                }
                // An empty cell has no text; a text is kept by its bytes, decoded
                // only when the strings are written.
                if (number)
                    book.addNumber(r, c, row.number(field));
                else if (const QUtf8StringView text = row.utf8(field); !text.isEmpty())
                    book.addText(r, c, text);
            }
            return true;
        },
        error);
}

}  // namespace

bool buildWorkbook(const RecordSet& records, const QString& sheetName, QByteArray* stream,
                   QString* error) {
    XlsWorkbook book(sheetName);
    if (!fillWorkbook(records, book, error)) return false;
    *stream = book.workbookStream();
    return true;
}

bool handOverWantsXlsx(const QString& text) {
    HandOver handOver;
    return parseHandOver(text, &handOver, nullptr) && isXlsxTarget(handOver.target);
}

bool exportHandOver(const QString& text, XlsxWriter writeXlsx, QString* error, QString* target) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    HandOver handOver;
    QString why;
    if (!parseHandOver(text, &handOver, &why)) return fail(why);
    if (QFileInfo::exists(handOver.target) || QFileInfo(handOver.target).isSymLink())
        return fail(QStringLiteral("文件 %1 已经存在，不会覆盖它。请另选文件名。")
                        .arg(native(handOver.target)));

    const QString book = native(handOver.book);
    if (!checkGradeBook(handOver.book, &why, QStringLiteral("导出")))
        return fail(QStringLiteral("无法导出成绩册 %1：%2").arg(book, why));
    RecordSet records;
    if (!records.bind(handOver.book, &why, /*readOnly=*/true))
        return fail(QStringLiteral("无法打开成绩册 %1：%2").arg(book, why));
    records.db()->mapForWalking();
    if (!handOver.sortColumn.isEmpty()) {
        if (records.fieldIndex(handOver.sortColumn) < 0)
            return fail(QStringLiteral("成绩册 %1 中没有列“%2”，无法按它排序导出。")
                            .arg(book, handOver.sortColumn));
        records.setSortedSource(handOver.sortColumn, handOver.descending);
        if (!records.requery(&why))
            return fail(QStringLiteral("无法读取成绩册 %1：%2").arg(book, why));
    }

    if (isXlsxTarget(handOver.target)) {
        if (!writeXlsx) return fail(QStringLiteral("这个程序不能写 .xlsx 文件 %1。").arg(native(handOver.target)));
        if (!writeXlsx(handOver.target, records, sheetNameForBook(handOver.book), &why)) return fail(why);
        if (target) *target = handOver.target;
        return true;
    }
    XlsWorkbook workbook(sheetNameForBook(handOver.book));
    if (!fillWorkbook(records, workbook, &why)) return fail(why);
    records.unbind();
    if (!writeXlsFile(handOver.target, workbook, &why)) return fail(why);
    if (target) *target = handOver.target;
    return true;
}

}  // namespace velmora

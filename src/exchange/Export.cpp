/*
 * Turns a grade book into a spreadsheet. exportHandOver parses the hand-over text, refuses an
 * existing target, checks and opens the book read-only and sets its row order; then it passes the
 * open book to the .xlsx writer, or gathers the cells in an XlsWorkbook and writes that as .xls.
 * buildWorkbook fills the same kind of .xls workbook from a record set and returns its bytes.
 * Failures come back as false, with the reason in *error where the caller gave one.
 */
#include "exchange/Export.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "exam/ExamBook.h"
#include "exam/Overview.h"
#include "exchange/HandOver.h"
#include "exchange/SheetCells.h"
#include "exchange/XlsFile.h"
#include "exchange/XlsWorkbook.h"
#include "gradebook/Book.h"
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
    // Without a separator slash is -1, so mid(0) takes the whole path.
    QString name = bookPath.mid(slash + 1);
    // A name of four characters or fewer becomes empty here and ends up as the default name below.
    name.chop(4);
    for (QChar& c : name) {
        if (QStringView(u":\\/?*[]").contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    // The limit counts UTF-16 units. If the 31st is the first half of a surrogate pair, the cut
    // falls at 30, so that no half character is left at the end.
    if (name.size() > kMaxSheetName)
        name.truncate(name.at(kMaxSheetName - 1).isHighSurrogate() ? kMaxSheetName - 1
                                                                   : kMaxSheetName);
    // Excel reserves a leading or trailing apostrophe for quoting sheet names.
    if (name.startsWith(QLatin1Char('\''))) name[0] = QLatin1Char('_');
    // This has to follow the cut, which can turn an apostrophe from the middle of the name into
    // its last character.
    if (name.endsWith(QLatin1Char('\''))) name[name.size() - 1] = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("成绩册") : name;
}

QString xlsTooManyStudents(long long students) {
    return QStringLiteral("成绩册有 %1 个学生，超过了 Excel 97-2003 工作表（.xls）的 %2 行，无法导出为 .xls。"
                          "请把导出的文件名改为以 .xlsx 结尾，导出为 Excel 2007 及以后的工作簿。")
        .arg(students)
        .arg(XlsWorkbook::kMaxRows - 1);
}

namespace {

// Fills workbook from a book (or, without one, a header-less, empty sheet).
bool fillWorkbook(const Book* book, XlsWorkbook& workbook, QString* error) {
    if (!book) return true;
    ExamBook exam;
    if (!ExamBook::load(book->db(), &exam, error)) return false;
    const QList<SheetColumn> columns = sheetColumns(book->layout(), exam);
    // Counted before anything is read: a year group too big for the format is
    // refused at once.
    const long long students = book->table().count(error);
    if (students < 0) return false;
    // The header takes one row, so kMaxRows - 1 students are the most that fit, the same figure
    // the message names.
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
    // This is an upper bound, as empty cells are not added: 1000 students in 12 columns reserve
    // 12012 cells.
    workbook.reserveCells((students + 1) * columns.size());
    // Lets writeSheetCells fill the .xls workbook without knowing its type; sheet positions pass
    // through unchanged, with the header in row 0.
    struct Sink : SheetCellSink {
        XlsWorkbook& book;
        explicit Sink(XlsWorkbook& b) : book(b) {}
        void header(int column, const QString& name) override { book.addText(0, column, name, true); }
        void number(int row, int column, double value) override { book.addNumber(row, column, value); }
        // A text is kept by its bytes, decoded only when the strings are written.
        void text(int row, int column, QUtf8StringView text) override { book.addText(row, column, text); }
        void word(int row, int column, const QString& text) override { book.addText(row, column, text); }
    } sink(workbook);
    return writeSheetCells(book->table(), exam, columns, sink, error);
}

}  // namespace

bool buildWorkbook(const RecordSet& records, const QString& sheetName, QByteArray* stream,
                   QString* error) {
    XlsWorkbook book(sheetName);
    // An unbound record set has no book to ask, so it passes null and gets the empty sheet.
    // *stream is assigned only once filling has succeeded.
    if (!fillWorkbook(records.isBound() ? &records.book() : nullptr, book, error)) return false;
    *stream = book.workbookStream();
    return true;
}

bool exportHandOver(const QString& text, QString* error, QString* target) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    HandOver handOver;
    QString why;
    if (!parseHandOver(text, &handOver, &why)) return fail(why);
    // exists() follows links and reports false for one whose destination is gone; the second test
    // refuses such a link too.
    if (QFileInfo::exists(handOver.target) || QFileInfo(handOver.target).isSymLink())
        return fail(QStringLiteral("文件 %1 已经存在，不会覆盖它。请另选文件名。")
                        .arg(native(handOver.target)));

    const QString shown = native(handOver.book);
    if (!checkGradeBook(handOver.book, &why, QStringLiteral("导出")))
        return fail(QStringLiteral("无法导出成绩册 %1：%2").arg(shown, why));
    // Read only: an export never writes the book, and reads no grid.
    auto db = Db::open(handOver.book, Db::Mode::ReadOnly, &why);
    // If the database did not open, Book::open is skipped and why still holds the reason from
    // Db::open.
    std::unique_ptr<Book> book = db ? Book::open(std::move(db), &why) : nullptr;
    if (!book) return fail(QStringLiteral("无法打开成绩册 %1：%2").arg(shown, why));
    book->db().mapForWalking();
    if (!handOver.sortColumn.isEmpty()) {
        // parseHandOver checked only the form of the record source, so the column is looked up in
        // the book before it is used for ordering.
        if (book->layout().indexOf(handOver.sortColumn) < 0)
            return fail(QStringLiteral("成绩册 %1 中没有列“%2”，无法按它排序导出。")
                            .arg(shown, handOver.sortColumn));
        book->table().setOrder(handOver.sortColumn, handOver.descending);
        // Tries the keys query under the new order, so that a failure is reported before either
        // writer starts.
        if (!Stmt(book->db(), book->keysQuery()).ok())
            return fail(QStringLiteral("无法读取成绩册 %1：%2").arg(shown, book->db().lastError()));
    }

    // parseHandOver lets through only targets ending in .xls or .xlsx, in either case, so whatever
    // is left after this branch is .xls.
    if (isXlsxTarget(handOver.target)) {
        if (!writeXlsxFile(handOver.target, *book, sheetNameForBook(handOver.book), &why)) return fail(why);
        if (target) *target = handOver.target;
        return true;
    }
    XlsWorkbook workbook(sheetNameForBook(handOver.book));
    if (!fillWorkbook(book.get(), workbook, &why)) return fail(why);
    // The book is closed before the file is written, so workbook must hold its cells itself by
    // now: a view into the book's memory would dangle.
    book.reset();
    if (!writeXlsFile(handOver.target, workbook, &why)) return fail(why);
    if (target) *target = handOver.target;
    return true;
}

}  // namespace velmora

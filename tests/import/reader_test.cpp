/*
 * Drives readWorkbook with spreadsheets built on the spot and compares the sheets or the refusal
 * it gives back. A test makes its own TempFolder, writes files there with a fixture writer,
 * libxlsxwriter or libgsf, reads them by path and checks names, rows and error text. Files meant
 * to be read mostly go through read(), those meant to be refused through refusal(), and both
 * report a wrong outcome without ending the test. Cells are compared as text throughout, so how a
 * number or date is spelt is part of what is checked.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <iconv.h>
#include <xlsxwriter.h>

#include "ImportFixtures.h"
#include "ZipFixtures.h"
#include "TestBooks.h"
#include "import/SheetReader.h"

using namespace velmora::import;
using namespace velmora::test;

namespace {

QString u(const char16_t* text) { return QString::fromUtf16(text); }

// A failed read is reported with the reader's message, but the book is returned all the same. That
// is why callers assert the number of sheets before they index into them.
Workbook read(const QString& path, QString* error = nullptr)
{
    Workbook book;
    // Takes the message when the caller passes no error string, so that a failure still prints the
    // reason.
    QString ignored;
    EXPECT_TRUE(readWorkbook(path, &book, error ? error : &ignored)) << (error ? *error : ignored).toStdString();
    return book;
}

// The counterpart of read(): the file must be refused, and the message comes back for the caller
// to check.
QString refusal(const QString& path)
{
    Workbook book;
    QString error;
    EXPECT_FALSE(readWorkbook(path, &book, &error)) << path.toStdString();
    return error;
}

// Encodes as GB18030, which contains GBK, so ordinary Chinese text comes out as the same two-byte
// codes.
QByteArray gbk(const QString& text)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    // Twice the UTF-8 length is room enough: ASCII stays one byte, and a character of two or more
    // UTF-8 bytes takes at most four.
    QByteArray in = text.toUtf8(), out(in.size() * 2 + 8, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t inLeft = size_t(in.size()), outLeft = size_t(out.size());
    iconv(cd, &src, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // iconv moves dst past the last byte it wrote, so the difference is the encoded length. For
    // 张三, 6 bytes go in, 20 are reserved and 4 are kept.
    out.truncate(dst - out.data());
    return out;
}

// A compound file with the given streams, as an encrypted workbook is stored.
void writeCompound(const QString& path, const QList<QByteArray>& streams)
{
    gsf_init();
    GsfOutput* file = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    // ASSERT_NE returns from this helper alone and needs it to return void; the calling test goes
    // on.
    ASSERT_NE(file, nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    for (const QByteArray& name : streams) {
        // FALSE makes the child a stream; TRUE would make it a folder inside the compound file.
        GsfOutput* child = gsf_outfile_new_child(ole, name.constData(), FALSE);
        gsf_output_write(child, 8, reinterpret_cast<const guint8*>("12345678"));
        gsf_output_close(child);
        g_object_unref(child);
    }
    // Closing the container is what writes its directory and allocation tables, so it comes after
    // the children are closed and before the file is let go.
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(file);
}

}  // namespace

TEST(ReadXlsx, StringsNumbersAndMergedCellsFilledLeftAndDown)
{
    TempFolder dir;
    // A merge is first row, first column, last row, last column, counted from 0. The title spans
    // columns 0 to 3 of row 0, 考号 runs down from row 1 to row 2, and 语文 runs right from column 2
    // to column 3.
    FixtureSheet sheet{u(u"成绩"),
                       rowsOf({u"高一期中考试成绩表|||", u"考号|姓名|语文|", u"||得分|班次", u"20260101|张三|98.5|3",
                               u"20260102|李四|缺考|"}),
                       {{0, 0, 0, 3}, {1, 0, 2, 0}, {1, 2, 1, 3}}};
    writeXlsx(dir.path(QStringLiteral("a.xlsx")), {sheet, FixtureSheet{u(u"第二页"), rowsOf({u"x"}), {}}});
    const Workbook book = read(dir.path(QStringLiteral("a.xlsx")));
    ASSERT_EQ(book.sheets.size(), 2);
    const Sheet& s = book.sheets[0];
    EXPECT_EQ(s.name, u(u"成绩"));
    EXPECT_EQ(s.rows[0], (QStringList{u(u"高一期中考试成绩表"), u(u"高一期中考试成绩表"), u(u"高一期中考试成绩表"), u(u"高一期中考试成绩表")}));
    EXPECT_EQ(s.rows[1], (QStringList{u(u"考号"), u(u"姓名"), u(u"语文"), u(u"语文")}));
    // Column 0 is filled from the merge above. Column 1 lies in no merge, so its empty cell must
    // stay empty and not take 姓名 from the row above.
    EXPECT_EQ(s.rows[2], (QStringList{u(u"考号"), QString(), u(u"得分"), u(u"班次")}));
    EXPECT_EQ(s.rows[3], (QStringList{QStringLiteral("20260101"), u(u"张三"), QStringLiteral("98.5"), QStringLiteral("3")}));
    // The fourth cell was written empty; comparing three leaves open whether the row ends with it
    // or before it.
    EXPECT_EQ(s.rows[4].mid(0, 3), (QStringList{QStringLiteral("20260102"), u(u"李四"), u(u"缺考")}));
    EXPECT_EQ(book.sheets[1].name, u(u"第二页"));
}

TEST(ReadXls, CellsOfTheCompanionsWorkbook)
{
    TempFolder dir;
    writeXls(dir.path(QStringLiteral("a.xls")), {u(u"成绩"), rowsOf({u"学号|姓名|数学", u"3010|张三|88", u"3011|李四|72.5"}), {}});
    const Workbook book = read(dir.path(QStringLiteral("a.xls")));
    ASSERT_EQ(book.sheets.size(), 1);
    // Whole numbers must come back without a decimal part, 3010 and not 3010.0, while 72.5 keeps
    // its fraction.
    EXPECT_EQ(book.sheets[0].rows, rowsOf({u"学号|姓名|数学", u"3010|张三|88", u"3011|李四|72.5"}));
}

// A mark typed with a Chinese input method in full-width mode reads as the number
// in every format; a number among words, and words alone, stay as they are.
TEST(ReadCells, FullWidthNumbersReadAsNumbersInEveryFormat)
{
    const FixtureSheet sheet{u(u"成绩"),
                             rowsOf({u"学号|姓名|班级|数学|物理",
                                     u"３０１０|张三|（２）班|９５|８７．５",
                                     u"3011|李四|２班|\u3000９０\u3000|－３",
                                     u"3012|王五|初三|９５分|＋１２．",
                                     u"3013|赵六|初三|９５，５|－"}),
                             {}};
    // Ideographic spaces around a number go, and a sign or trailing point stays in its ASCII form:
    // ＋１２． becomes +12. with the point. ９５分, ９５，５ and a lone － are not numbers, so they keep their
    // full-width characters.
    const QList<QStringList> expected = rowsOf({u"学号|姓名|班级|数学|物理", u"3010|张三|（２）班|95|87.5",
                                                u"3011|李四|２班|90|-3", u"3012|王五|初三|９５分|+12.",
                                                u"3013|赵六|初三|９５，５|－"});
    TempFolder dir;
    const QString csv = dir.path(QStringLiteral("a.csv")), xlsx = dir.path(QStringLiteral("a.xlsx")),
                  xls = dir.path(QStringLiteral("a.xls"));
    QStringList lines;
    // Cells are joined without quoting, which works because none holds an ASCII comma; the one in
    // ９５，５ is full-width and must not split the cell.
    for (const QStringList& row : sheet.rows) lines << row.join(QLatin1Char(','));
    writeBytes(csv, gbk(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')));
    writeXlsx(xlsx, {sheet});
    writeXls(xls, sheet);
    for (const QString& path : {csv, xlsx, xls}) {
        SCOPED_TRACE(path.toStdString());
        const Workbook book = read(path);
        ASSERT_EQ(book.sheets.size(), 1);
        EXPECT_EQ(book.sheets[0].rows, expected);
    }
}

TEST(ReadXlsx, DateFormattedNumbersReadAsDates)
{
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("dates.xlsx"));
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(workbook, "Sheet1");
    lxw_format* builtin = workbook_add_format(workbook);
    // Chosen by index, so the file carries no format text for it and the reader has to know this
    // date format by its number.
    format_set_num_format_index(builtin, 14);
    lxw_format* chinese = workbook_add_format(workbook);
    format_set_num_format(chinese, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format* stamp = workbook_add_format(workbook);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm");
    lxw_format* clock = workbook_add_format(workbook);
    format_set_num_format(clock, "[h]:mm:ss");
    lxw_format* money = workbook_add_format(workbook);
    // The d in [Red] and the quoted 元 must not be taken for parts of a date.
    format_set_num_format(money, "#,##0.00 \"元\";[Red]-0.00");
    worksheet_write_string(ws, 0, 0, "考试日期", nullptr);
    worksheet_write_number(ws, 1, 0, 46096, builtin);     // 2026-03-15
    worksheet_write_number(ws, 2, 0, 46096, chinese);
    worksheet_write_number(ws, 3, 0, 46096.5, stamp);
    // A quarter of a day is six hours; with no date in the format, the time alone is expected.
    worksheet_write_number(ws, 4, 0, 0.25, clock);
    worksheet_write_number(ws, 5, 0, 46096, money);       // a number in a number format stays one
    worksheet_write_number(ws, 6, 0, 98.5, nullptr);
    worksheet_write_number(ws, 7, 0, 59.5, stamp);        // before the 29 February 1900 that never was
    // As a date, 85 would be 1900-03-25. The mark is expected back instead, although 59.5 under
    // the date-and-time format above still reads as a date.
    worksheet_write_number(ws, 8, 0, 85, builtin);        // a mark typed into a column formatted as dates
    // Closing writes the file and frees the workbook with its sheets and formats, so the read has
    // to come after it.
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    const Workbook book = read(path);
    ASSERT_EQ(book.sheets.size(), 1);
    QStringList column;
    for (const QStringList& row : book.sheets[0].rows) column.append(row.value(0));
    EXPECT_EQ(column, (QStringList{u(u"考试日期"), QStringLiteral("2026-03-15"), QStringLiteral("2026-03-15"),
                                   QStringLiteral("2026-03-15 12:00:00"), QStringLiteral("06:00:00"),
                                   QStringLiteral("46096"), QStringLiteral("98.5"), QStringLiteral("1900-02-28 12:00:00"),
                                   QStringLiteral("85")}));
}

// libfreexl copies a FORMAT record's text by the length the record claims, past
// the end of its buffer; such a workbook, and truncated ones, are refused with a
// message naming the file and never take the program down.
TEST(ReadXls, DamagedWorkbooksAreRefusedNeverCrash)
{
    TempFolder dir;
    const QString whole = dir.path(QStringLiteral("whole.xls"));
    writeXls(whole, {u(u"成绩"), rowsOf({u"学号|姓名|数学", u"3010|张三|88", u"3011|李四|72.5"}), {}});
    const QByteArray bytes = fileBytes(whole);
    // The record type 0x041E is stored low byte first. indexOf gives -1 when it is absent, and the
    // assertion stops the test before the offset below would land on some other byte.
    const qsizetype format = bytes.indexOf(QByteArray("\x1e\x04", 2));
    ASSERT_GT(format, 0) << "the workbook has a FORMAT record";
    QByteArray overlong = bytes;
    // Type, length and format index take two bytes each, so the count sits at offsets 6 and 7.
    // Raising the high byte turns a count of 7 into 0xFF07, or 65287 characters.
    overlong[format + 7] = char(0xff);  // the high byte of its character count
    const QString damaged = dir.path(QStringLiteral("damaged.xls"));
    writeBytes(damaged, overlong);
    EXPECT_EQ(refusal(damaged), u(u"damaged.xls：Excel 97-2003 工作簿已损坏，读取时出错，没有导入任何内容"));
    // Cuts in the early part, the middle and near the end. A cut copy that can still be read is
    // accepted; if it is refused, the message must begin with the file's name.
    for (const qsizetype size : {qsizetype(600), bytes.size() / 2, bytes.size() - 100}) {
        writeBytes(damaged, bytes.left(size));
        Workbook book;
        QString error;
        if (!readWorkbook(damaged, &book, &error)) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("damaged.xls："))) << error.toStdString();
        }
    }
}

TEST(ReadCsv, EveryEncodingAndSeparator)
{
    // %1 stands for the separator. The quoted field holds a line break, a comma, a semicolon and
    // doubled quotes, none of which may end it, and the line endings are mixed.
    const QString text = u(u"考号%1姓名%1备注\r\n3010%1张三%1\"两行\n的,备注;\"\"引号\"\"\"\r\n3011%1李四%1\n");
    // The last line ends in a separator, yet two cells are expected: the empty cell at the end is
    // dropped, not padded to the header's width.
    const QList<QStringList> expected = {{u(u"考号"), u(u"姓名"), u(u"备注")},
                                         {QStringLiteral("3010"), u(u"张三"), u(u"两行\n的,备注;\"引号\"")},
                                         {QStringLiteral("3011"), u(u"李四")}};
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can capture nothing.
        QByteArray (*encode)(const QString&);
    };
    const Case cases[] = {
        {"utf8", [](const QString& t) { return t.toUtf8(); }},
        {"utf8-bom", [](const QString& t) { return QByteArray("\xEF\xBB\xBF") + t.toUtf8(); }},
        {"utf16le-bom",
         [](const QString& t) {
             // Two bytes for each UTF-16 unit, in the machine's own order, which matches the FF FE
             // mark on a little-endian machine.
             return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
         }},
        {"gbk", [](const QString& t) { return gbk(t); }},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        for (const char* sep : {",", ";", "\t"}) {
            SCOPED_TRACE(std::string(c.name) + " separator " + sep);
            const QString path = dir.path(QStringLiteral("t.csv"));
            QFile::remove(path);
            writeBytes(path, c.encode(text.arg(QLatin1String(sep))));
            const Workbook book = read(path);
            ASSERT_EQ(book.sheets.size(), 1);
            EXPECT_EQ(book.sheets[0].rows, expected);
        }
    }
}

TEST(ReadCsv, ManualEncodingOverridesDetection)
{
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("t.csv"));
    writeBytes(path, gbk(u(u"姓名,语文\n张三,90\n")));
    Workbook book;
    QString error;
    ReadOptions options;
    // The GB18030 bytes of 姓名 are not valid UTF-8, so the forced encoding must end in a refusal
    // naming file and encoding, not in a fallback to detection.
    options.encoding = "UTF-8";
    EXPECT_FALSE(readWorkbook(path, &book, &error, options));
    EXPECT_TRUE(error.contains(QStringLiteral("t.csv")) && error.contains(QStringLiteral("UTF-8"))) << error.toStdString();
    options.encoding = "GB18030";
    ASSERT_TRUE(readWorkbook(path, &book, &error, options));
    EXPECT_EQ(book.sheets[0].rows[1], (QStringList{u(u"张三"), QStringLiteral("90")}));
}

TEST(ReadZip, SpreadsheetsListedAndReadWithGbkNames)
{
    TempFolder dir;
    const QString inner = dir.path(QStringLiteral("inner.xlsx"));
    writeXlsx(inner, {{u(u"数学"), rowsOf({u"考号|得分", u"1|90"}), {}}});
    const QString zip = dir.path(QStringLiteral("exports.zip"));
    // Member names are raw GBK bytes, which the reader has to decode itself. The text file is
    // there to be passed over.
    writeZip(zip, {{gbk(u(u"语文成绩.csv")), u(u"考号,得分\n1,80\n").toUtf8()},
                   {QByteArray("readme.txt"), QByteArray("not a sheet")},
                   {QByteArray("sub/") + gbk(u(u"数学.xlsx")), fileBytes(inner)}});
    const Workbook book = read(zip);
    EXPECT_EQ(book.members, (QStringList{u(u"语文成绩.csv"), u(u"sub/数学.xlsx")}));
    ASSERT_EQ(book.sheets.size(), 2);
    EXPECT_EQ(book.sheets[0].name, u(u"语文成绩.csv"));
    // A sheet of a workbook inside the archive is named by member path and sheet name; a CSV
    // member has no sheet name and goes by its path alone.
    EXPECT_EQ(book.sheets[1].name, u(u"sub/数学.xlsx/数学"));
    EXPECT_EQ(book.sheets[1].rows[1], (QStringList{QStringLiteral("1"), QStringLiteral("90")}));
}

TEST(ReadRefusals, EachNamesTheFileAndTheReason)
{
    TempFolder dir;
    auto at = [&](const char* name) { return dir.path(QString::fromLatin1(name)); };
    writeBytes(at("empty.csv"), QByteArray());
    writeBytes(at("blank.csv"), QByteArray("\r\n\r\n"));
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    writeBytes(at("picture.xlsx"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    writeCompound(at("locked.xlsx"), {"EncryptionInfo", "EncryptedPackage"});
    writeXlsx(at("whole.xlsx"), {{u(u"成绩"), rowsOf({u"考号|得分", u"1|90"}), {}}});
    // A zip file keeps its directory at the end, so the first 300 bytes still look like an xlsx
    // but cannot be opened as one.
    writeBytes(at("cut.xlsx"), fileBytes(at("whole.xlsx")).left(300));
    writeZip(at("nothing.zip"), {{QByteArray("a.txt"), QByteArray("x")}});
    QByteArray huge = "a,b\n";
    // Runs kMaxSheetRows + 1 times, so the limit is passed whether or not the header line counts.
    for (int i = 0; i <= kMaxSheetRows; ++i) huge += "1,2\n";
    writeBytes(at("huge.csv"), huge);

    // missing.xlsx is not written above, so it stands for a path with no file. Reasons are matched
    // as fragments, leaving the rest of the wording free.
    const struct {
        const char* file;
        const char16_t* reason;
    } cases[] = {
        {"empty.csv", u"文件是空的"},         {"blank.csv", u"表格是空的"},
        {"picture.xlsx", u"不是表格文件"},     {"locked.xlsx", u"密码保护"},
        {"cut.xlsx", u"损坏"},                {"nothing.zip", u"没有表格文件"},
        {"huge.csv", u"超过 200000 行"},       {"missing.xlsx", u"无法打开"},
    };
    for (const auto& c : cases) {
        const QString error = refusal(at(c.file));
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.file) + u(u"：")) && error.contains(u(c.reason)))
            << c.file << ": " << error.toStdString();
    }
}

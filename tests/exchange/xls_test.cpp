/*
 * Checks the .xls writer by reading its output back and comparing it with what was put in. A
 * workbook stream is split into records by substream(), its string table is rebuilt by
 * sharedStrings(), and cellsOf() resolves the sheet's cells against those strings into a map.
 * Finished files first pass through libgsf, which takes the Workbook stream out of the OLE
 * container. The later tests run the same reader over exports of real books, and also check that a
 * refused export leaves the folder and the book as they were.
 */
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <map>

#include "TestBooks.h"
#include "exam/ExamBook.h"
#include "exchange/Export.h"
#include "exchange/XlsFile.h"
#include "exchange/XlsWorkbook.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// A reader for what the tests need of a workbook stream, written from the
// format's rules rather than from the writer.
struct Record {
    quint16 type;
    // The payload alone; the four header bytes are not part of it, so offsets into it start at
    // zero.
    QByteArray body;
    qsizetype at;  // stream offset of the record's header
};

// The format is little-endian whatever the host is. There is no bounds check: the caller makes
// sure that two bytes lie at the offset.
quint16 u16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// The records of one substream, from its BOF up to and including its EOF.
std::vector<Record> substream(const QByteArray& stream, qsizetype at) {
    std::vector<Record> out;
    // Each record is a two-byte type, a two-byte size and a body of that size, so a record at 100
    // with 20 bytes of body is followed by one at 124.
    while (at + 4 <= stream.size()) {
        const quint16 type = u16(stream, at), size = u16(stream, at + 2);
        out.push_back({type, stream.mid(at + 4, size), at});
        at += 4 + size;
        // Stops after the EOF record, so the sheet that follows the globals is not swept in with
        // them. Without an EOF the loop runs to the end of the stream, and the tests' check of the
        // last record fails.
        if (type == 0x000A) break;
    }
    return out;
}

// Keeps the stream's order. Callers take .at(0) of the result, which throws when there is no such
// record, so a missing one fails the test instead of reading past the end.
std::vector<Record> ofType(const std::vector<Record>& records, quint16 type) {
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.type == type) out.push_back(r);
    return out;
}

// The shared strings: an SST record and the CONTINUE records after it.
QStringList sharedStrings(const std::vector<Record>& globals) {
    std::vector<QByteArray> parts;
    for (std::size_t i = 0; i < globals.size(); ++i) {
        if (globals[i].type != 0x00FC) continue;
        parts.push_back(globals[i].body);
        // Moves the outer index along, so just the CONTINUE records directly behind the SST are
        // taken; those that continue some other record are left alone.
        while (i + 1 < globals.size() && globals[i + 1].type == 0x003C)
            parts.push_back(globals[++i].body);
    }
    if (parts.empty()) return {};
    std::size_t part = 0;
    // The strings start after two four-byte counts: all uses at offset 0, and the different
    // strings, which the loop needs, at offset 4.
    qsizetype pos = 8;
    const quint32 unique = u32(parts[0], 4);
    QStringList out;
    for (quint32 n = 0; n < unique; ++n) {
        // When a string ends exactly where its record does, the next one starts the following
        // record with its full header, not with the lone flag byte of a continued string.
        if (pos == parts[part].size()) ++part, pos = 0;
        const quint16 length = u16(parts[part], pos);
        // The flag 1 means two bytes for each character. This reader knows no other form, so a
        // compressed string would be misread from here on.
        EXPECT_EQ(quint8(parts[part].at(pos + 2)), 0x01) << "string " << n;
        pos += 3;
        QString s;
        // The length counts UTF-16 units, not characters, so a surrogate pair counts as two.
        while (s.size() < length) {
            if (pos == parts[part].size()) {
                // Readers decode each record's part of a string on its own.
                EXPECT_FALSE(s.back().isHighSurrogate())
                    << "string " << n << " parts a surrogate pair";
                ++part;
                // A string broken inside its text repeats the flag byte at the start of the next
                // record, so its characters go on at offset 1.
                EXPECT_EQ(quint8(parts[part].at(0)), 0x01) << "continued string " << n;
                pos = 1;
            }
            s.append(QChar(u16(parts[part], pos)));
            pos += 2;
        }
        out << s;
    }
    return out;
}

using Cells = std::map<std::pair<int, int>, QVariant>;

// Maps {row, column} to a value. Records of other types add nothing, so an empty cell is a missing
// key, which the tests check with count().
Cells cellsOf(const std::vector<Record>& sheet, const QStringList& strings) {
    Cells cells;
    for (const Record& r : sheet) {
        const std::pair<int, int> at{u16(r.body, 0), u16(r.body, 2)};
        if (r.type == 0x00FD) {
            // An index past the end of the table gives an empty string here, so the run goes on to
            // the comparison.
            cells[at] = strings.value(int(u32(r.body, 6)));
        } else if (r.type == 0x027E) {
            // An RK value packs a number into 32 bits. Bit 1 says that the rest is a signed
            // integer, bit 0 that the result is to be divided by 100.
            const quint32 rk = u32(r.body, 6);
            double v;
            if (rk & 2) {
                // The shift must be made on the signed type to keep the sign: -5 is stored as -18,
                // that is -20 with bit 1 set, and -18 >> 2 gives -5 again.
                v = double(qint32(rk) >> 2);
            } else {
                // Without bit 1 the value is the upper half of a double whose lower half is zero,
                // flag bits cleared: 0x3FE00000 becomes 0x3FE0000000000000, which is 0.5.
                const quint64 bits = quint64(rk & ~3u) << 32;
                std::memcpy(&v, &bits, sizeof v);
            }
            cells[at] = rk & 1 ? v / 100 : v;
        } else if (r.type == 0x0203) {
            cells[at] = qFromLittleEndian<double>(r.body.constData() + 6);
        }
    }
    return cells;
}

// Returns an empty array when libgsf cannot open the bytes as a container or finds no Workbook
// stream in it, so callers see a failure as missing data.
QByteArray workbookStreamOfFile(const QByteArray& file) {
    // FALSE leaves the buffer with the caller: libgsf reads straight from the array's memory and
    // does not free it, so the array has to live until the source is released.
    GsfInput* source =
        gsf_input_memory_new(reinterpret_cast<const guint8*>(file.constData()), file.size(), FALSE);
    GError* error = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(source, &error);
    QByteArray stream;
    if (ole) {
        if (GsfInput* child = gsf_infile_child_by_name(ole, "Workbook")) {
            stream.resize(qsizetype(gsf_input_size(child)));
            gsf_input_read(child, gsize(stream.size()), reinterpret_cast<guint8*>(stream.data()));
            g_object_unref(child);
        }
        g_object_unref(ole);
    }
    if (error) g_error_free(error);
    g_object_unref(source);
    return stream;
}

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Xls, SheetNameIsTheBooksDisplayNameCleaned) {
    const QString a30(30, QLatin1Char('a'));
    // Both kinds of slash part the folders from the name, whatever the platform. The forbidden
    // characters each become an underscore, a name with nothing before .vmb falls back to a fixed
    // one, and 40 letters are cut to 31.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/d/成绩/三一班.vmb"), QStringLiteral("三一班")},
        {QStringLiteral("D:\\成绩\\三一班.vmb"), QStringLiteral("三一班")},
        {QStringLiteral("/d/a:b?c*d[e]f.vmb"), QStringLiteral("a_b_c_d_e_f")},
        {QStringLiteral("/d/'引号'.vmb"), QStringLiteral("_引号_")},
        {QStringLiteral("/d/.vmb"), QStringLiteral("成绩册")},
        {QStringLiteral("/d/") + QString(40, QLatin1Char('x')) + QStringLiteral(".vmb"),
         QString(31, QLatin1Char('x'))},
        // Cutting at 31 would part the surrogate pair that starts at position 30.
        {QStringLiteral("/d/") + a30 + QStringLiteral("𠀋b.vmb"), a30},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(sheetNameForBook(path), name) << path.toStdString();
}

TEST(Xls, WorkbookStreamHoldsEveryCellAcrossContinuedStrings) {
    // Long texts, one of them all surrogate pairs, make the string table run
    // over several records with breaks inside strings.
    QStringList texts = {QStringLiteral("姓名"), QString(3000, QChar(0x5F20)),
                         QString(3000, QLatin1Char('x'))};
    // 2500 pairs are 5000 UTF-16 units, or 10000 bytes. That is more than the 8224 a record can
    // hold, so a break has to fall inside this string.
    QString pairs;
    for (int i = 0; i < 2500; ++i) pairs += QStringLiteral("𠀋");
    texts << pairs;
    for (int i = 0; i < 300; ++i) texts << QStringLiteral("学生%1").arg(i);

    XlsWorkbook book(QStringLiteral("三一班"));
    Cells expected;
    int row = 0;
    for (const QString& t : texts) {
        book.addText(row, 0, t, row == 0);
        expected[{row, 0}] = t;
        ++row;
    }
    // 536870911 and -536870912 are the ends of the 30-bit integer range of an RK value, and
    // 536870912 is one past it. 2147483647 fits neither short form and needs a full double.
    const double numbers[] = {
        0, 1, -5, 536870911, -536870912, 536870912, 2147483647, -2147483648.0, 0.5};
    for (double v : numbers) {
        book.addText(row, 0, texts[1]);  // used twice, stored once
        book.addNumber(row, 2, v);
        expected[{row, 0}] = texts[1];
        expected[{row, 2}] = v;
        ++row;
    }
    const QByteArray stream = book.workbookStream();

    const auto globals = substream(stream, 0);
    ASSERT_FALSE(globals.empty());
    EXPECT_EQ(globals.front().type, 0x0809);
    // The second word of a BOF record tells the kind of substream: 5 for the workbook globals
    // here, 0x10 for the worksheet below.
    EXPECT_EQ(u16(globals.front().body, 2), 0x0005);
    EXPECT_EQ(globals.back().type, 0x000A);
    EXPECT_EQ(u16(ofType(globals, 0x0042).at(0).body, 0), 1200);
    EXPECT_GE(ofType(globals, 0x0031).size(), 5u);
    EXPECT_GE(ofType(globals, 0x00E0).size(), 17u);

    const auto boundSheets = ofType(globals, 0x0085);
    ASSERT_EQ(boundSheets.size(), 1u);
    // The sheet's entry holds the stream offset of its BOF in bytes 0 to 3, the name's length in
    // byte 6 and the name's characters from byte 8.
    const QByteArray& bs = boundSheets[0].body;
    EXPECT_EQ(quint8(bs.at(6)), 3);  // name length
    EXPECT_EQ(QString(reinterpret_cast<const QChar*>(bs.constData() + 8), 3),
              QStringLiteral("三一班"));
    // The sheet is reached through the stored offset, not by reading on from the globals, so a
    // wrong offset shows up in the BOF check.
    const auto sheet = substream(stream, u32(bs, 0));
    ASSERT_FALSE(sheet.empty());
    EXPECT_EQ(sheet.front().type, 0x0809);
    EXPECT_EQ(u16(sheet.front().body, 2), 0x0010);
    EXPECT_EQ(sheet.back().type, 0x000A);
    const QByteArray dims = ofType(sheet, 0x0200).at(0).body;
    // The dimensions give one past the last row and column used. row already stands one past the
    // last; columns 0 and 2 are filled, so the column bound is 3.
    EXPECT_EQ(u32(dims, 4), quint32(row));
    EXPECT_EQ(u16(dims, 10), 3);

    for (const auto& records : {globals, sheet})
        for (const Record& r : records) EXPECT_LE(r.body.size(), 8224) << "record " << r.type;

    const QStringList strings = sharedStrings(globals);
    // The table holds each text once, 304 in all. The use count in the SST's first four bytes
    // takes in the nine repeats of texts[1] as well, which makes 313.
    EXPECT_EQ(strings.size(), texts.size());
    EXPECT_EQ(u32(ofType(globals, 0x00FC).at(0).body, 0),
              quint32(texts.size() + std::size(numbers)));
    EXPECT_EQ(cellsOf(sheet, strings), expected);

    // The string index points at the first string of each bucket.
    const QByteArray extsst = ofType(globals, 0x00FF).at(0).body;
    // The index starts with the number of strings to a bucket, followed by eight bytes for each
    // bucket, of which the first four are an offset into the whole stream.
    const int perBucket = u16(extsst, 0);
    ASSERT_GE(perBucket, 8);
    const int buckets = int((extsst.size() - 2) / 8);
    // Rounded up, as the last bucket may be part full: 304 strings at 100 to a bucket would need
    // 4.
    EXPECT_EQ(buckets, (texts.size() + perBucket - 1) / perBucket);
    for (int b = 0; b < buckets; ++b) {
        const quint32 at = u32(extsst, 2 + 8 * b);
        // A string begins with its length, so the word found at the offset must equal the length
        // of the bucket's first text. An offset that is off by a few bytes would read something
        // else.
        EXPECT_EQ(u16(stream, at), texts[b * perBucket].size()) << "bucket " << b;
    }
}

TEST(Xls, ContainerHoldsTheWorkbookStream) {
    XlsWorkbook small(QStringLiteral("空"));
    small.addText(0, 0, QStringLiteral("Au_ID"), true);
    XlsWorkbook large(QStringLiteral("大"));
    // A cell record takes at least 14 bytes, so 2000 of them make 28000 or more and pass the
    // 4096-byte minimum without padding.
    for (int r = 0; r < 2000; ++r) large.addNumber(r, 0, r);
    for (const XlsWorkbook* book : {&small, &large}) {
        const QByteArray stream = book->workbookStream();
        QString error;
        const QByteArray file = xlsContainer(stream, &error);
        ASSERT_FALSE(file.isEmpty()) << error.toStdString();
        EXPECT_TRUE(file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
        const QByteArray back = workbookStreamOfFile(file);
        // Excel wants at least 4096 bytes; what follows the last record is zeros.
        EXPECT_GE(back.size(), 4096);
        EXPECT_EQ(back.left(stream.size()), stream);
        EXPECT_EQ(back.mid(stream.size()), QByteArray(back.size() - stream.size(), '\0'));
    }
}

// A book of three students whose marks stand as 70, 95 and none, so that sorting by mark, highest
// first, gives another order than the file's, with an empty mark among them.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        book = makeSingleBook(folder.path(QStringLiteral("三一班.vmb")),
                              {{{QStringLiteral("学号"), QStringLiteral("001")},
                                {QStringLiteral("姓名"), QStringLiteral("张三")},
                                {QStringLiteral("总平"), 70}},
                               {{QStringLiteral("学号"), QStringLiteral("002")},
                                {QStringLiteral("姓名"), QStringLiteral("李四")},
                                {QStringLiteral("总平"), 95}},
                               {{QStringLiteral("学号"), QStringLiteral("003")},
                                {QStringLiteral("姓名"), QStringLiteral("王五")}}});
        // Just a path: the file must not exist yet, because an export onto an existing file is
        // refused.
        target = folder.path(QStringLiteral("三一班.xls"));
    }
    // Puts together the text the main window leaves on the clipboard: target, a bar, the book, a
    // hash sign and the source to read.
    QString handOver(const QString& source) const {
        return target + QLatin1Char('|') + book + QLatin1Char('#') + source;
    }
    // Hidden files are listed as well, so that a temporary file left behind under a dotted name
    // would be noticed.
    QStringList files() const { return QDir(folder.root()).entryList(QDir::Files | QDir::Hidden); }

    TempFolder folder;
    QString book;
    QString target;
};

TEST_F(ExportTest, WritesTheBookInTheHandedOverOrderAndLeavesOnlyTheSpreadsheet) {
    const QByteArray before = readFile(book);
    QString error, written;
    ASSERT_TRUE(exportHandOver(handOver(RecordSet::sortedSourceText(QStringLiteral("总平"), true)),
                               &error, &written))
        << error.toStdString();
    EXPECT_EQ(written, target);
    EXPECT_EQ(files(), QStringList({QStringLiteral("三一班.vmb"), QStringLiteral("三一班.xls")}));
    EXPECT_EQ(readFile(book), before);

    const QByteArray stream = workbookStreamOfFile(readFile(target));
    const auto globals = substream(stream, 0);
    const auto sheet = substream(stream, u32(ofType(globals, 0x0085).at(0).body, 0));
    const Cells cells = cellsOf(sheet, sharedStrings(globals));
    // Row 0 holds the headings, so the students start at row 1. By mark, highest first, they come
    // as 李四 with 95, 张三 with 70 and 王五 with none.
    EXPECT_EQ(cells.at({0, 11}), QStringLiteral("总平"));
    EXPECT_EQ(cells.at({1, 3}), QStringLiteral("李四"));
    EXPECT_EQ(cells.at({1, 11}), 95.0);
    EXPECT_EQ(cells.at({2, 3}), QStringLiteral("张三"));
    EXPECT_EQ(cells.at({3, 3}), QStringLiteral("王五"));
    EXPECT_EQ(cells.count({3, 11}), 0u) << "an empty mark stays an empty cell";
    EXPECT_EQ(cells.at({1, 1}), QStringLiteral("002")) << "student numbers stay text";
}

TEST_F(ExportTest, RefusesWithoutWritingAnything) {
    QFile existing(folder.path(QStringLiteral("有了.xls")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    const QString sorted = QStringLiteral("Select * From 地址薄 Order By [%1]desc");
    // Each text spoils one part of the request. The first four have a source that is not accepted:
    // an absent column, a name that closes the bracket and adds SQL, the key in other letters, and
    // no order at all. Then come a missing book, a target that exists and a target in a missing
    // folder.
    const QString cases[] = {
        handOver(sorted.arg(QStringLiteral("体育"))),
        handOver(sorted.arg(QStringLiteral("总平]; DROP TABLE \"地址薄\"; --"))),
        handOver(sorted.arg(QStringLiteral("au_id"))),
        handOver(QStringLiteral("Select * From 地址薄")),
        target + QStringLiteral("|") + folder.path(QStringLiteral("无.vmb")) +
            QStringLiteral("#地址薄"),
        existing.fileName() + QStringLiteral("|") + book + QStringLiteral("#地址薄"),
        folder.path(QStringLiteral("无/a.xls")) + QStringLiteral("|") + book +
            QStringLiteral("#地址薄"),
    };
    const QByteArray before = readFile(book);
    const QStringList filesBefore = files();
    for (const QString& text : cases) {
        QString error;
        EXPECT_FALSE(exportHandOver(text, &error)) << text.toStdString();
        EXPECT_FALSE(error.isEmpty()) << text.toStdString();
        // Compared after every case, so a stray file is put down to the request that left it.
        EXPECT_EQ(files(), filesBefore) << text.toStdString();
    }
    EXPECT_EQ(readFile(book), before);
    EXPECT_EQ(columnText(book, QStringLiteral("姓名")).size(), 3);
    EXPECT_EQ(readFile(existing.fileName()), QByteArray("keep"));
}

TEST(ExamExport, StatusesAsWordsHalvesExactRanksHiddenAndLetters) {
    TempFolder folder;
    const QString book = makeSubjectsBook(
        folder.path(QStringLiteral("初一.vmb")), {QStringLiteral("语文")},
        {{{QStringLiteral("姓名"), QStringLiteral("甲")}, {QStringLiteral("名次"), 1}},
         {{QStringLiteral("姓名"), QStringLiteral("乙")}, {QStringLiteral("名次"), 2}}});
    RecordSet records;
    ASSERT_TRUE(records.bind(book));
    ExamBook exam;
    ExamSettings settings;
    settings.halfMarks = true;
    settings.hideRanks = true;
    QString error;
    // The settings go into the book and are loaded back from it, so the exam used for the marks
    // below works with half marks on and ranks hidden.
    ASSERT_TRUE(saveExamSettings(*records.db(), settings, &error)) << error.toStdString();
    ASSERT_TRUE(ExamBook::load(*records.db(), &exam, &error));
    // Records count from 0 while the sheet has headings in row 0, so record 0 turns up in sheet
    // row 1. Column 4 is 语文 in both.
    ASSERT_TRUE(writeMarkCell(records, exam, 0, 4, QStringLiteral("90.5"), &error)) << error.toStdString();
    ASSERT_TRUE(writeMarkCell(records, exam, 1, 4, QStringLiteral("H"), &error)) << error.toStdString();

    QByteArray stream;
    ASSERT_TRUE(buildWorkbook(records, QStringLiteral("初一"), &stream, &error)) << error.toStdString();
    const auto globals = substream(stream, 0);
    const auto sheet = substream(stream, u32(ofType(globals, 0x0085).at(0).body, 0));
    const Cells cells = cellsOf(sheet, sharedStrings(globals));
    // Au_ID 学号 班级 姓名 语文 总分 不及科目 正式否 语文等级: 名次 is left out.
    EXPECT_EQ(cells.at({0, 6}), QStringLiteral("不及科目"));
    EXPECT_EQ(cells.at({0, 8}), QStringLiteral("语文等级"));
    EXPECT_EQ(cells.at({1, 4}), 90.5);
    // The letter H typed as a mark is exported as the word for the status, not as the letter.
    EXPECT_EQ(cells.at({2, 4}), QStringLiteral("缓考"));
    EXPECT_EQ(cells.at({1, 8}), QStringLiteral("A"));
    // A student with a status instead of a mark gets no letter grade, and the cell is left out
    // altogether.
    EXPECT_EQ(cells.count({2, 8}), 0u);
}

}  // namespace

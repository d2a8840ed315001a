// Crafted and damaged spreadsheets: each is read by a child held to 512 MB and a
// minute of processor time, and is refused with the limit or the part named, or
// read; none takes the child down.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include "ImportFixtures.h"
#include "ZipFixtures.h"
#include "TestBooks.h"
#include "import/SheetReader.h"

using namespace velmora::import;
using namespace velmora::test;

namespace {

QString u(const char16_t* text) { return QString::fromUtf16(text); }

// The lines read_limited prints, one per file; fails the test when the child did not end by itself.
QStringList readLimited(const QStringList& files)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Under AddressSanitizer the limit is on resident memory; freed blocks are not held back to inflate it.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("hard_rss_limit_mb=512:quarantine_size_mb=16:detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(VELMORA_READ_LIMITED), files);
    EXPECT_TRUE(child.waitForFinished(-1));
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << err.toStdString();
    QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), files.size()) << err.toStdString();
    return lines;
}

const QByteArray kSheetHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";

// The members of a small workbook written by libxlsxwriter, with some replaced,
// added or left out.
class Crafted {
public:
    explicit Crafted(const TempFolder& dir) : dir_(dir)
    {
        const QString base = dir.path(QStringLiteral("base.xlsx"));
        writeXlsx(base, {{u(u"成绩"), rowsOf({u"考号|姓名|语文", u"3010|张三|88", u"3011|李四|72"}), {}}});
        members_ = zipMembers(base);
    }
    QString write(const char* file, const QList<ZipMember>& changed, const QByteArrayList& dropped = {}) const
    {
        QList<ZipMember> members;
        for (const ZipMember& m : members_) {
            if (dropped.contains(m.name)) continue;
            auto same = std::find_if(changed.begin(), changed.end(), [&](const ZipMember& c) { return c.name == m.name; });
            members.append(same == changed.end() ? m : *same);
        }
        const QString path = dir_.path(QString::fromLatin1(file));
        writeZip(path, members);
        return path;
    }
    QByteArray member(const QByteArray& name) const
    {
        for (const ZipMember& m : members_)
            if (m.name == name) return m.bytes;
        ADD_FAILURE() << name.constData();
        return {};
    }

private:
    const TempFolder& dir_;
    QList<ZipMember> members_;
};

// A zip whose directory says the member unpacks to `size` bytes, whatever it holds.
void declareSize(const QString& path, const QByteArray& member, quint32 size)
{
    QByteArray bytes = fileBytes(path);
    int patched = 0;
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        const quint16 length = qFromLittleEndian<quint16>(bytes.constData() + at + 28);
        if (bytes.mid(at + 46, length) != member) continue;
        qToLittleEndian<quint32>(size, bytes.data() + at + 24);
        ++patched;
    }
    ASSERT_EQ(patched, 1) << member.constData();
    writeBytes(path, bytes);
}

const QByteArray kSheet = "xl/worksheets/sheet1.xml";

}  // namespace

TEST(HostileFiles, CraftedFilesAreRefusedWithTheLimitNamed)
{
    TempFolder dir;
    const Crafted xlsx(dir);
    struct Case {
        QString file;
        QString reason;
    };
    QList<Case> cases;

    // A 2 KB workbook whose directory declares a 2 GB sheet.
    QString path = xlsx.write("declared.xlsx", {});
    declareSize(path, kSheet, 0x80000000u);
    cases.append({path, u(u"解压后超过 256 MB")});
    // A sheet declared larger than it is, within the limit: it ends early.
    path = xlsx.write("short.xlsx", {});
    declareSize(path, kSheet, 100u << 20);
    cases.append({path, u(u"部件 xl/worksheets/sheet1.xml 已损坏")});
    // A zip bomb: a little over the limit in blanks, in a few hundred KB.
    cases.append({xlsx.write("bomb.xlsx", {{kSheet, kSheetHead, kMaxUnpackedBytes, "</sheetData></worksheet>"}}),
                  u(u"解压后超过 256 MB")});
    // Blanks inside the limit that the XML reader would hold whole.
    cases.append({xlsx.write("blanks.xlsx", {{kSheet, kSheetHead, 8 << 20, "</sheetData></worksheet>"}}),
                  u(u"部件 xl/worksheets/sheet1.xml 有一段超过 4 MB 的文字或空白")});
    // 199,000 rows with one cell each at XFD, and at ALL within the column limit.
    for (const auto& [file, letters, reason] :
         {std::tuple{"xfd.xlsx", QByteArray("XFD"), u(u"工作表“成绩”第 1 行第 16384 列有内容，超过 1024 列")},
          std::tuple{"padded.xlsx", QByteArray("ALL"), u(u"单元格超过 4000000 个")}}) {
        QByteArray sheet = kSheetHead;
        for (int r = 1; r <= 199000; ++r)
            sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"" + letters + QByteArray::number(r) + "\"><v>1</v></c></row>";
        cases.append({xlsx.write(file, {{kSheet, sheet + "</sheetData></worksheet>"}}), reason});
    }
    // 5,000 merged areas each over a thousand rows and a thousand columns.
    {
        QByteArray sheet = kSheetHead;
        for (int r = 1; r <= 1002; ++r)
            sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>x</t></is></c>" +
                     (r == 1 ? "<c r=\"ALM1\"><v>1</v></c>" : "") + "</row>";
        sheet += "</sheetData><mergeCells>";
        for (int i = 0; i < 5000; ++i) sheet += "<mergeCell ref=\"A2:ALM1002\"/>";
        cases.append({xlsx.write("merges.xlsx", {{kSheet, sheet + "</mergeCells></worksheet>"}}), u(u"超过 4000000")});
    }
    {
        QByteArray sheet = kSheetHead + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><mergeCells>";
        for (int i = 0; i <= kMaxMergedAreas; ++i) sheet += "<mergeCell ref=\"A1:B1\"/>";
        cases.append({xlsx.write("areas.xlsx", {{kSheet, sheet + "</mergeCells></worksheet>"}}), u(u"合并单元格超过 65536 处")});
    }
    // A cell's text past what a spreadsheet program allows, inline and shared.
    cases.append({xlsx.write("inline.xlsx", {{kSheet, kSheetHead + "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>" +
                                                          QByteArray(kMaxCellChars + 1, 'x') + "</t></is></c></row></sheetData></worksheet>"}}),
                  u(u"工作表“成绩”第 3 行有一格的文字超过 32767 个字符")});
    cases.append({xlsx.write("shared.xlsx", {{"xl/sharedStrings.xml", "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>" +
                                                                          QByteArray(kMaxCellChars + 1, 'x') + "</t></si></sst>"}}),
                  u(u"共享字符串里有一段文字超过 32767 个字符")});
    // More text than a workbook may hold, each cell within its own limit.
    {
        QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        const QByteArray si = "<si><t>" + QByteArray(30000, 'x') + "</t></si>";
        for (int i = 0; i * 30000LL <= kMaxTextChars; ++i) strings += si;
        cases.append({xlsx.write("text.xlsx", {{"xl/sharedStrings.xml", strings + "</sst>"}}), u(u"文字共超过 30000000 个字符")});
    }
    // A file larger than any exam export, whatever it holds.
    path = dir.path(QStringLiteral("large.csv"));
    writeBytes(path, QByteArray((kMaxFileBytes) + 1, '\n'));
    cases.append({path, u(u"文件超过 64 MB")});
    // CSV: a line too wide, a field too long, too many rows.
    path = dir.path(QStringLiteral("wide.csv"));
    writeBytes(path, "a,b\n" + QByteArray(2000, ',') + "x\n");
    cases.append({path, u(u"第 2 行第 2001 列有内容，超过 1024 列")});
    path = dir.path(QStringLiteral("field.csv"));
    writeBytes(path, "a,b\n1,\"" + QByteArray(kMaxCellChars + 1, 'x') + "\"\n");
    cases.append({path, u(u"第 2 行有一格的文字超过 32767 个字符")});

    QStringList files;
    for (const Case& c : cases) files.append(c.file);
    const QStringList lines = readLimited(files);
    for (qsizetype i = 0; i < qMin(lines.size(), cases.size()); ++i) {
        const QString name = QFileInfo(cases[i].file).fileName();
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("REFUSED\t") + name + u(u"：")) && lines[i].contains(cases[i].reason))
            << name.toStdString() << ": " << lines[i].toStdString();
    }
}

// A damaged XML part refuses the file, naming the part, where it used to import
// what came before the damage or nothing at all.
TEST(HostileFiles, DamagedPartsRefuseTheFileNamingThePart)
{
    TempFolder dir;
    const Crafted xlsx(dir);
    QByteArray strings = xlsx.member("xl/sharedStrings.xml");
    strings.replace("<t>", "<t>&");
    QByteArray workbook = xlsx.member("xl/workbook.xml");
    workbook.truncate(workbook.indexOf("</sheets>"));
    QByteArray styles = xlsx.member("xl/styles.xml");
    styles.replace("<cellXfs", "<cellXfs <");
    QByteArray sheet = xlsx.member(kSheet);
    sheet.replace("</row>", "</rw>");
    QByteArray rels = xlsx.member("xl/_rels/workbook.xml.rels");
    rels.replace("Target=", "Target=&");
    const struct {
        QString file;
        const char16_t* reason;
    } cases[] = {
        {xlsx.write("strings.xlsx", {{"xl/sharedStrings.xml", strings}}), u"部件 xl/sharedStrings.xml 已损坏"},
        {xlsx.write("workbook.xlsx", {{"xl/workbook.xml", workbook}}), u"部件 xl/workbook.xml 已损坏"},
        {xlsx.write("styles.xlsx", {{"xl/styles.xml", styles}}), u"部件 xl/styles.xml 已损坏"},
        {xlsx.write("sheet.xlsx", {{kSheet, sheet}}), u"部件 xl/worksheets/sheet1.xml 已损坏"},
        {xlsx.write("rels.xlsx", {{"xl/_rels/workbook.xml.rels", rels}}), u"部件 xl/_rels/workbook.xml.rels 已损坏"},
        {xlsx.write("norels.xlsx", {}, {"xl/_rels/workbook.xml.rels"}),
         u"找不到工作表“成绩”的内容（xl/_rels/workbook.xml.rels 缺失、已损坏或没有列出它）"},
    };
    for (const auto& c : cases) {
        Workbook book;
        QString error;
        EXPECT_FALSE(readWorkbook(c.file, &book, &error));
        EXPECT_TRUE(error.contains(u(c.reason))) << error.toStdString();
        EXPECT_TRUE(book.sheets.isEmpty());
    }
}

// Bytes changed at random in a small workbook: each copy is read or refused with a
// reason, and none takes the child down.
TEST(HostileFiles, CorruptedWorkbooksNeverTakeTheReaderDown)
{
    TempFolder dir;
    const Crafted xlsx(dir);
    const QByteArray whole = fileBytes(xlsx.write("whole.xlsx", {}));
    QRandomGenerator random(28);
    QStringList files;
    for (int i = 0; i < 150; ++i) {
        QByteArray bytes = whole;
        const int changes = 1 + int(random.bounded(8));
        for (int k = 0; k < changes; ++k) bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        files.append(dir.path(QStringLiteral("c%1.xlsx").arg(i)));
        writeBytes(files.last(), bytes);
    }
    const QStringList lines = readLimited(files);
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i] == QLatin1String("OK") || lines[i].startsWith(QStringLiteral("REFUSED\tc%1.xlsx：").arg(i)))
            << lines[i].toStdString();
}

// A CSV that is not whole text, or whose quote never closes, is refused naming
// the line; it used to import a student "30150\0" or drop the rest of the file.
TEST(HostileFiles, CsvWithNulOrUnclosedQuoteIsRefused)
{
    TempFolder dir;
    QByteArray padded = "考号,姓名,语文\n";
    for (int i = 0; i < 300; ++i) padded += "30" + QByteArray::number(100 + i) + ",学生,80\n";
    const int line = 302;
    const struct {
        const char* file;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"nul.csv", padded + "30150" + QByteArray(1, '\0') + ",张三,90\n30150,李四,91\n",
         QStringLiteral("第 %1 行有空字符（NUL）").arg(line)},
        {"quote.csv", padded + "30150,\"张三,90\n30151,李四,91\n30152,王五,92\n",
         QStringLiteral("第 %1 行的引号没有配对").arg(line)},
    };
    for (const auto& c : cases) {
        const QString path = dir.path(QString::fromLatin1(c.file));
        writeBytes(path, c.bytes);
        Workbook book;
        QString error;
        EXPECT_FALSE(readWorkbook(path, &book, &error));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    }
}

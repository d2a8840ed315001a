/*
 * Runs the converter as a separate process on copies of Jet fixtures and judges it by exit code,
 * standard output and the files left in the folder. For whole-book checks, mdbtools programs read
 * the kept original while SQLite reads the converted book, and both sides are brought to the same
 * text before they are compared. Other cases patch or cut fixture bytes first, to reach text
 * decoding, null handling and refusals. Every test works in its own temporary folder, so a folder
 * listing can show stray files.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <algorithm>

#include "JetFixtures.h"
#include "TestBooks.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora::test {
namespace {

// The exit code and both output streams of one process, with the streams decoded as UTF-8.
struct Finished {
    int exitCode = -1;
    QString out, err;
};

Finished run(const QString& program, const QStringList& arguments,
             const QString& jet3Charset = {}) {
    QProcess process;
    // The variable goes into a copy of the system environment, so the child keeps PATH and the
    // rest while the test process itself stays unchanged. With an empty charset the child simply
    // inherits the environment.
    if (!jet3Charset.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MDB_JET3_CHARSET"), jet3Charset);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    // This also fails when the program could not be started, so a machine without mdbtools shows
    // the program's name here. It is an EXPECT because ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

Finished convert(const QStringList& arguments) {
    return run(QStringLiteral(VELMORA_CONVERT), arguments);
}

// A value as `mdb-export -Q -e` prints it.
QString exported(const QVariant& value, const QString& jetType) {
    // The same marker is passed to mdb-export with -0. Returning here keeps a null apart from an
    // empty text, which becomes an empty cell.
    if (value.isNull()) return QStringLiteral("<NULL>");
    QString text;
    // Numbers are compared as text, so the digits must agree with mdb-export's. A Single 0.1
    // widened to double is 0.10000000149..., which %.8g prints as 0.1; a Double 0.1 prints as 0.1
    // with 16 digits but as 0.10000000000000001 with 17.
    if (jetType == QStringLiteral("Double"))
        text = QString::asprintf("%.16g", value.toDouble());
    else if (jetType == QStringLiteral("Single"))
        text = QString::asprintf("%.8g", value.toDouble());
    else
        text = value.toString();
    // The backslash has to be doubled first: done last, it would turn the \t made from a tab into
    // \\t. Escaping tabs and line ends also keeps a value from breaking the cells and lines that
    // the comparison is built on.
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

// One fixture with the number of tables mdb-tables must list for it. An empty charset means no
// override.
struct Expected {
    const char* fixture;
    const char* charset;  // what mdb-export must be told for the file's Jet 3 text
    int tables;
};

class ConvertFixture : public ::testing::TestWithParam<Expected> {};

// Every table, column (name, order, Jet type, size) and value of the converted
// book against what mdbtools' own programs print for the kept original.
TEST_P(ConvertFixture, MatchesMdbExport) {
    const Expected e = GetParam();
    TempFolder dir;
    // The conversion works in place: the book's path holds the SQLite file afterwards, and the Jet
    // file moves to the kept name.
    const QString book = copyJet(e.fixture, dir.path(QString::fromUtf8(e.fixture)));
    const Finished done = convert({book});
    ASSERT_EQ(done.exitCode, 0) << done.out.toStdString() << done.err.toStdString();
    EXPECT_TRUE(done.out.startsWith(QStringLiteral("已转换：") + book)) << done.out.toStdString();
    // One file given, one line reported.
    EXPECT_EQ(done.out.count(QLatin1Char('\n')), 1);

    // The mark goes before the extension, so jet4-unicode.mdb is kept as jet4-unicode.旧格式.mdb.
    const QString kept = dir.path(QString::fromUtf8(e.fixture).replace(
        QStringLiteral(".mdb"), QStringLiteral(".旧格式.mdb")));
    EXPECT_EQ(fileBytes(kept), fileBytes(jetFixture(e.fixture)));
    // The SQLite signature is 15 characters and a zero byte. The explicit length 16 is needed, as
    // QByteArray would otherwise stop at the zero.
    EXPECT_EQ(fileBytes(book).left(16), QByteArray("SQLite format 3\0", 16));

    const QString charset = QString::fromUtf8(e.charset);
    // With -1 the names come one to a line, so a name containing spaces stays whole. The mdbtools
    // programs must be given the kept file, because the book is no longer Jet.
    const QStringList tables =
        run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), kept}, charset)
            .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A fatal check, because an empty list would let the loop below pass without comparing
    // anything.
    ASSERT_EQ(tables.size(), e.tables);
    QString why;
    auto db = Db::open(book, Db::Mode::ReadOnly, &why);
    ASSERT_TRUE(db) << why.toStdString();
    const QString schema = run(QStringLiteral("mdb-schema"), {kept}, charset).out;
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        // Columns: names and order from SQLite, Jet types and sizes as recorded.
        QStringList names, types, declared;
        Stmt columns(
            *db, QStringLiteral("SELECT c.column_name, c.jet_type, c.jet_size, c.auto_number, i.pk "
                                "FROM %1 c JOIN pragma_table_info(?) i ON i.cid = c.position "
                                "WHERE c.table_name = ? ORDER BY c.position")
                     .arg(quoteIdentifier(kJetColumnsTable)));
        columns.bindText(1, table);
        columns.bindText(2, table);
        while (columns.next()) {
            names << columns.text(0);
            types << columns.text(1);
            // Text is the one type written with its size, as mdb-schema does: a size of 50 gives
            // Text (50).
            declared << (columns.text(1) == QStringLiteral("Text")
                             ? QStringLiteral("Text (%1)").arg(columns.integer(2))
                             : columns.text(1));
            // Holds in both directions: an auto-number column belongs to the primary key, and a
            // column outside the key is not an auto-number.
            EXPECT_EQ(columns.integer(4) > 0, columns.integer(3) == 1)
                << columns.text(0).toStdString();
        }
        // Takes what follows this table's CREATE TABLE, up to the first closing ");", so the
        // columns of later tables stay out.
        const QString body = schema.section(QStringLiteral("CREATE TABLE [%1]").arg(table), 1)
                                 .section(QStringLiteral(");"), 0, 0);
        QStringList schemaColumns;
        // Captures name and type and drops NOT NULL and the comma: "[A]  Text (100)," becomes "A
        // Text (100)". Lines without a bracketed name, such as the opening parenthesis, do not
        // match and are skipped.
        static const QRegularExpression line(
            QStringLiteral("\\[(.*)\\]\\s+(.+?)( NOT NULL)?,?\\s*$"));
        for (const QString& l : body.split(QLatin1Char('\n'))) {
            const auto m = line.match(l);
            if (m.hasMatch()) schemaColumns << m.captured(1) + QLatin1Char(' ') + m.captured(2);
        }
        QStringList ours;
        for (int i = 0; i < names.size(); ++i) ours << names[i] + QLatin1Char(' ') + declared[i];
        EXPECT_EQ(ours, schemaColumns);

        const QString tab(QLatin1Char('\t'));
        const QString isoDate = QStringLiteral("%Y-%m-%d %H:%M:%S");
        // Tab-separated, unquoted and escaped, with nulls marked and both date formats set to ISO,
        // so that a line can equal the cells joined below.
        QStringList lines =
            run(QStringLiteral("mdb-export"),
                {QStringLiteral("-d"), tab, QStringLiteral("-Q"), QStringLiteral("-e"),
                 QStringLiteral("-0"), QStringLiteral("<NULL>"), QStringLiteral("-D"), isoDate,
                 QStringLiteral("-T"), isoDate, kept, table},
                charset)
                .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The header line is expected even for a table without rows, and takeFirst needs a list
        // that is not empty.
        ASSERT_FALSE(lines.isEmpty());
        // Taking the header out leaves just data lines for the sort.
        EXPECT_EQ(lines.takeFirst(), names.join(tab));
        QStringList rows;
        Stmt select(*db, QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(table)));
        while (select.next()) {
            QStringList cells;
            // SELECT * returns the columns in table order, the order in which types was filled, so
            // one index serves both.
            for (int i = 0; i < select.columnCount(); ++i)
                cells << exported(select.value(i), types[i]);
            rows << cells.join(tab);
        }
        // The order of rows is not part of the comparison. Sorting both sides removes it, while a
        // lost or doubled row still shows.
        std::sort(lines.begin(), lines.end());
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ConvertFixture,
                         ::testing::Values(Expected{"jet3-generic.mdb", "", 4},
                                           Expected{"jet3-gbk-dizhibo.mdb", "CP936", 4},
                                           Expected{"jet4-unicode.mdb", "", 1}));

// Text that is no valid GBK falls back to code page 1252, value by value, while
// the GBK name of the table in the same file stays GBK.
TEST(JetText, BytesThatAreNoGbkReadAsCodePage1252) {
    TempFolder dir;
    QByteArray bytes = fileBytes(jetFixture("jet3-gbk-dizhibo.mdb"));
    // Seven bytes: three two-byte GBK characters and an ASCII x.
    const QByteArray gbkName(
        "\xD5\xC5\xC8\xFD\xC0\xEE"
        "x");  // 张三李x
    // Exactly one match proves that the replacement below alters this one value and nothing else.
    ASSERT_EQ(bytes.count(gbkName), 1);
    // Also seven bytes, so the offsets stored in the page still fit. E9 would lead a GBK pair, but
    // FF cannot follow it; in code page 1252 E9, FF and 80 are é, ÿ and €.
    bytes.replace(gbkName, QByteArray("Caf\xE9\xFFx\x80"));
    const QString book = dir.path(QStringLiteral("mixed.vmb"));
    writeBytes(book, bytes);
    ASSERT_EQ(convert({book}).exitCode, 0);
    EXPECT_EQ(columnText(book, QStringLiteral("A")),
              QStringList({QStringLiteral("a"), QStringLiteral("Caféÿx€")}));
}

// Null and empty text are told apart by the row's null mask, which mdb-export's
// bound strings cannot show; the two rows below are the generic fixture's first
// row of Table1 ("a", "b", ...) with its column B made null or empty.
TEST(JetText, NullAndEmptyTextStayApart) {
    // Jet 3 pages have 2048 bytes and row 0 lies at the end of its page: page 31 ends at 32 * 2048
    // = 65536, and 65536 - 40 = 65496.
    constexpr qsizetype kRow = 65496;  // page 31, row 0, 40 bytes
    const struct {
        const char* name;
        qsizetype at;
        char from, to;
        const char* expected;
    } cases[] = {
        {"null.vmb", kRow + 38, '\xff', '\xfd', "NULL"},  // the null mask loses B's bit
        {"empty.vmb", kRow + 34, '\x22', '\x21', "''"},   // B's text ends where it starts
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = fileBytes(jetFixture("jet3-generic.mdb"));
        // Guards the fixed offsets: with a changed fixture the patch would land on some other
        // byte.
        ASSERT_EQ(bytes[c.at], c.from);
        bytes[c.at] = c.to;
        const QString book = dir.path(QString::fromUtf8(c.name));
        writeBytes(book, bytes);
        ASSERT_EQ(convert({book}).exitCode, 0);
        auto db = Db::open(book, Db::Mode::ReadOnly, nullptr);
        // quote() gives NULL for a null and '' for an empty text, so the two can be told apart as
        // strings.
        Stmt select(*db, QStringLiteral("SELECT quote(B) FROM Table1 WHERE A = 'a'"));
        ASSERT_TRUE(select.next());
        EXPECT_EQ(select.text(0), QString::fromUtf8(c.expected));
    }
}

TEST(Convert, RefusesWhatCannotBeConvertedAndLeavesItAlone) {
    TempFolder dir;
    const QByteArray generic = fileBytes(jetFixture("jet3-generic.mdb"));
    QByteArray newer = generic;
    // One byte differs from a convertible file, so the refusal can come from the version alone.
    newer[0x14] = 2;  // the version byte of Access 2007
    const struct {
        const char* name;
        QByteArray bytes;
        const char16_t* says;
    } cases[] = {
        {"half.vmb", generic.left(generic.size() / 2 + 100), u"不完整"},
        {"pages.vmb", generic.left(20 * 2048), u"损坏"},
        {"header.vmb", generic.left(300), u"不完整"},
        {"newer.vmb", newer, u"Access 2007"},
        {"text.vmb", QByteArray("not a book"), u"不是旧格式"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path(QString::fromUtf8(c.name));
        writeBytes(path, c.bytes);
        const Finished done = convert({path});
        EXPECT_EQ(done.exitCode, 1);
        EXPECT_TRUE(done.out.startsWith(QStringLiteral("失败：") + path)) << done.out.toStdString();
        EXPECT_TRUE(done.out.contains(QString::fromUtf16(c.says))) << done.out.toStdString();
        EXPECT_EQ(fileBytes(path), c.bytes);
    }
    // The listing is compared in order, so the expected names are sorted first.
    QStringList names;
    for (const auto& c : cases) names << QString::fromUtf8(c.name);
    names.sort();
    EXPECT_EQ(folderListing(dir.root()), names);  // no temporary file, no kept copy
}

TEST(Convert, ReadOnlyFolderIsSaidAndNothingChanges) {
    TempFolder dir;
    const QString book = copyJet("jet3-gbk-dizhibo.mdb", dir.path(QStringLiteral("三一班.vmb")));
    // Set after the copy, which needs a writable folder. The permission is given back before the
    // checks so that the temporary folder can be removed.
    setFolderReadOnly(dir.root(), true);
    const Finished done = convert({book});
    setFolderReadOnly(dir.root(), false);
    EXPECT_EQ(done.exitCode, 1);
    EXPECT_TRUE(done.out.contains(QStringLiteral("只读"))) << done.out.toStdString();
    EXPECT_EQ(fileBytes(book), fileBytes(jetFixture("jet3-gbk-dizhibo.mdb")));
    EXPECT_EQ(folderListing(dir.root()), QStringList{QStringLiteral("三一班.vmb")});
}

// A folder: its Jet files are converted and the originals kept by an earlier run
// are left as they are; a second run finds nothing to do.
TEST(Convert, FolderTwiceAndKeptNamesNeverReplaced) {
    TempFolder dir;
    copyJet("jet3-generic.mdb", dir.path(QStringLiteral("a.vmb")));
    copyJet("jet4-unicode.mdb", dir.path(QStringLiteral("b.vmb")));
    // Takes the name b.vmb's original would get, which forces the numbered name. As a kept name it
    // must also be passed over by the folder run, though it is no Jet file.
    writeBytes(dir.path(QStringLiteral("b.旧格式.vmb")), "someone else's file");
    makeSingleBook(dir.path(QStringLiteral("c.vmb")));

    const Finished first = convert({dir.root()});
    EXPECT_EQ(first.exitCode, 0) << first.out.toStdString();
    EXPECT_EQ(first.out.count(QStringLiteral("已转换：")), 2) << first.out.toStdString();
    // In this order "(2)" comes before ".vmb", because ( sorts before the dot.
    EXPECT_EQ(folderListing(dir.root()),
              QStringList({QStringLiteral("a.vmb"), QStringLiteral("a.旧格式.vmb"),
                           QStringLiteral("b.vmb"), QStringLiteral("b.旧格式(2).vmb"),
                           QStringLiteral("b.旧格式.vmb"), QStringLiteral("c.vmb")}));
    EXPECT_EQ(fileBytes(dir.path(QStringLiteral("b.旧格式.vmb"))),
              QByteArray("someone else's file"));
    EXPECT_EQ(fileBytes(dir.path(QStringLiteral("b.旧格式(2).vmb"))),
              fileBytes(jetFixture("jet4-unicode.mdb")));

    // The folder yields no line for the books in it that are already converted; the single line
    // comes from a.vmb being named on its own.
    const Finished again = convert({dir.root(), dir.path(QStringLiteral("a.vmb"))});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(
        again.out,
        QStringLiteral("跳过：%1：已经是 Velmora 成绩册\n").arg(dir.path(QStringLiteral("a.vmb"))));
}

// Exit code 2 stands for wrong usage, 1 for a file that failed, 0 for success. A missing file is a
// failed file, reported by path on standard output.
TEST(Convert, CommandLine) {
    EXPECT_EQ(convert({}).exitCode, 2);
    EXPECT_EQ(convert({QStringLiteral("--no-such-option")}).exitCode, 2);
    const Finished version = convert({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("velmora-convert ")))
        << version.out.toStdString();
    const Finished missing = convert({QStringLiteral("/no/such/book.vmb")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.startsWith(QStringLiteral("失败：/no/such/book.vmb")))
        << missing.out.toStdString();
}

}  // namespace
}  // namespace velmora::test

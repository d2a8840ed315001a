#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <vector>

#include <iconv.h>
#include <mdbtools.h>

#include <cerrno>
#include <csignal>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "legacy/JetBook.h"

namespace velmora {

namespace {

// Memo values longer than this (in UTF-8 bytes) are refused rather than cut.
constexpr size_t kBindSize = size_t(1) << 22;
// Room for one long-value page when OLE objects are read.
constexpr size_t kOleBuffer = 8192;

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
struct GFreer {
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFreer>;

// Jet 3 keeps text as bytes of the writer's code page, and Chinese Windows wrote
// GBK whatever the header says. Bytes that are no valid GBK are read as code page
// 1252, and the few bytes even that leaves undefined as Latin-1, so nothing is lost.
class Jet3Text {
public:
    Jet3Text() : gbk_(iconv_open("UTF-8", "CP936")), western_(iconv_open("UTF-8", "CP1252")) {}
    ~Jet3Text() {
        for (iconv_t cd : {gbk_, western_})
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    Jet3Text(const Jet3Text&) = delete;
    Jet3Text& operator=(const Jet3Text&) = delete;

    QString decode(const char* bytes, size_t size) const {
        QString text;
        if (convert(gbk_, bytes, size, &text) || convert(western_, bytes, size, &text)) return text;
        return QString::fromLatin1(bytes, qsizetype(size));
    }

private:
    static bool convert(iconv_t cd, const char* bytes, size_t size, QString* out) {
        if (cd == reinterpret_cast<iconv_t>(-1)) return false;
        QByteArray utf8(qsizetype(size * 3 + 4), Qt::Uninitialized);
        char* in = const_cast<char*>(bytes);
        size_t inLeft = size;
        char* to = utf8.data();
        size_t outLeft = size_t(utf8.size());
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1) || inLeft != 0 ||
            iconv(cd, nullptr, nullptr, &to, &outLeft) == size_t(-1))
            return false;
        *out = QString::fromUtf8(utf8.constData(), qsizetype(to - utf8.constData()));
        return true;
    }

    iconv_t gbk_;
    iconv_t western_;
};

struct JetColumn {
    QString name;
    int type = 0;
    int size = 0;  // characters for text, bytes otherwise
    bool autoNumber = false;
};

QString jetTypeName(int type) {
    switch (type) {
        case MDB_BOOL:
            return QStringLiteral("Boolean");
        case MDB_BYTE:
            return QStringLiteral("Byte");
        case MDB_INT:
            return QStringLiteral("Integer");
        case MDB_LONGINT:
            return QStringLiteral("Long Integer");
        case MDB_MONEY:
            return QStringLiteral("Currency");
        case MDB_FLOAT:
            return QStringLiteral("Single");
        case MDB_DOUBLE:
            return QStringLiteral("Double");
        case MDB_DATETIME:
            return QStringLiteral("DateTime");
        case MDB_BINARY:
            return QStringLiteral("Binary");
        case MDB_TEXT:
            return QStringLiteral("Text");
        case MDB_OLE:
            return QStringLiteral("OLE");
        case MDB_MEMO:
            return QStringLiteral("Memo");
        case MDB_REPID:
            return QStringLiteral("Replication ID");
        case MDB_NUMERIC:
            return QStringLiteral("Numeric");
    }
    return QString();
}

// How a Jet column is held in SQLite. Long integers and text keep the form native
// books give them (a 32-bit range check, a length check), so the classic columns
// of a converted book behave exactly like a new book's. SQLite has no date,
// currency or decimal type: a date is ISO text (what SQLite's date functions
// read), currency and decimals are exact decimal text, as Jet shows them.
QString columnDeclaration(const JetColumn& c, bool key) {
    const QString q = quoteIdentifier(c.name);
    switch (c.type) {
        case MDB_BOOL:
            return QStringLiteral("%1 INTEGER CHECK (%1 IN (0, 1))").arg(q);
        case MDB_BYTE:
            return QStringLiteral("%1 INTEGER CHECK (%1 BETWEEN 0 AND 255)").arg(q);
        case MDB_INT:
            return QStringLiteral("%1 INTEGER CHECK (%1 BETWEEN -32768 AND 32767)").arg(q);
        case MDB_LONGINT:
            if (key) return QStringLiteral("%1 INTEGER PRIMARY KEY AUTOINCREMENT").arg(q);
            return QStringLiteral("%1 INTEGER CHECK (%1 BETWEEN -2147483648 AND 2147483647)")
                .arg(q);
        case MDB_FLOAT:
        case MDB_DOUBLE:
            return q + QStringLiteral(" REAL");
        case MDB_TEXT:
            return QStringLiteral("%1 TEXT CHECK (length(%1) <= %2)").arg(q).arg(c.size);
        case MDB_BINARY:
        case MDB_OLE:
            return q + QStringLiteral(" BLOB");
    }
    return q + QStringLiteral(" TEXT");  // memo, date, currency, decimal, replication id
}

// A Jet date is days since 1899-12-30; before that day the fraction still counts
// forward from midnight.
QString jetDateText(double days) {
    const double whole = std::trunc(days);
    long long seconds = std::llround(std::fabs(days - whole) * 86400.0);
    QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    if (seconds >= 86400) {
        seconds -= 86400;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

class Reader {
public:
    explicit Reader(MdbHandle* mdb) : mdb_(mdb), jet3_(IS_JET3(mdb)) {}

    QString fromLibmdb(const char* libmdbText) const {
        // For Jet 3 libmdb was told the bytes are Latin-1, so each character
        // stands for one byte of the name as stored.
        if (!jet3_) return QString::fromUtf8(libmdbText);
        const QByteArray bytes = QString::fromUtf8(libmdbText).toLatin1();
        return text_.decode(bytes.constData(), size_t(bytes.size()));
    }

    bool readTable(MdbTableDef* table, QList<JetColumn>* columns, std::vector<QVariantList>* rows,
                   QString* error);

private:
    QVariant value(MdbColumn* col, const MdbField& f, const JetColumn& c, QString* error);
    QString unicodeText(const char* bytes, size_t size) const {
        QByteArray utf8(qsizetype(size * 2 + 8), Qt::Uninitialized);
        const int n = mdb_unicode2ascii(mdb_, bytes, size, utf8.data(), size_t(utf8.size()));
        return QString::fromUtf8(utf8.constData(), n);
    }

    MdbHandle* mdb_;
    bool jet3_;
    Jet3Text text_;
};

QVariant Reader::value(MdbColumn* col, const MdbField& f, const JetColumn& c, QString* error) {
    if (c.type == MDB_BOOL) return qlonglong(f.is_null ? 0 : 1);  // Jet keeps it in the null mask
    if (f.is_null) return QVariant();
    unsigned char* page = mdb_->pg_buf;
    const int start = f.start;
    switch (c.type) {
        case MDB_BYTE:
            return qlonglong(mdb_get_byte(page, start));
        case MDB_INT:
            return qlonglong(static_cast<int16_t>(mdb_get_int16(page, start)));
        case MDB_LONGINT:
            return qlonglong(static_cast<int32_t>(mdb_get_int32(page, start)));
        case MDB_FLOAT:
            return double(mdb_get_single(page, start));
        case MDB_DOUBLE:
            return mdb_get_double(page, start);
        case MDB_DATETIME:
            return jetDateText(mdb_get_double(page, start));
        case MDB_MONEY:
            return QString::fromUtf8(GText(mdb_money_to_string(mdb_, start)).get());
        case MDB_NUMERIC:
            return QString::fromUtf8(
                GText(mdb_numeric_to_string(mdb_, start, col->col_scale, col->col_prec)).get());
        case MDB_REPID:
            return QString::fromUtf8(GText(mdb_uuid_to_string(page, start)).get());
        case MDB_BINARY:
            return QByteArray(reinterpret_cast<const char*>(page + start), f.siz);
        case MDB_TEXT:
            if (jet3_)
                return text_.decode(reinterpret_cast<const char*>(page + start), size_t(f.siz));
            return unicodeText(reinterpret_cast<const char*>(page + start), size_t(f.siz));
        case MDB_MEMO: {
            GText memo(mdb_col_to_string(mdb_, page, start, MDB_MEMO, f.siz));
            const size_t length = std::strlen(memo.get());
            if (length + 8 >= kBindSize) {
                *error = QStringLiteral("“%1”列中有一段备注太长（超过 %2 字节），无法完整读出。")
                             .arg(c.name)
                             .arg(kBindSize);
                return QVariant();
            }
            return fromLibmdb(memo.get());
        }
        case MDB_OLE: {
            size_t size = 0;
            void* data = mdb_ole_read_full(mdb_, col, &size);
            QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
            free(data);
            return bytes;
        }
    }
    *error = QStringLiteral("“%1”列的类型（代码 %2）无法识别。").arg(c.name).arg(c.type);
    return QVariant();
}

bool Reader::readTable(MdbTableDef* table, QList<JetColumn>* columns,
                       std::vector<QVariantList>* rows, QString* error) {
    if (!mdb_read_columns(table)) {
        *error = QStringLiteral("读不出表的列。");
        return false;
    }
    const int count = int(table->num_cols);
    std::vector<std::vector<char>> oleBuffers;
    for (int i = 0; i < count; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        JetColumn c{fromLibmdb(col->name), col->col_type, col->col_size, col->is_long_auto != 0};
        if (c.type == MDB_TEXT && !jet3_) c.size /= 2;  // Jet 4 sizes count bytes of UCS-2
        if (c.name.isEmpty()) {
            *error = QStringLiteral("第 %1 列的定义无法读取：文件不完整或已损坏。").arg(i + 1);
            return false;
        }
        if (jetTypeName(c.type).isEmpty()) {
            *error = QStringLiteral("“%1”列的类型（代码 %2）无法识别。").arg(c.name).arg(c.type);
            return false;
        }
        if (c.type == MDB_OLE) {
            // libmdb hands OLE objects over only through a bound buffer.
            oleBuffers.emplace_back(kOleBuffer);
            mdb_bind_column(table, i + 1, oleBuffers.back().data(), nullptr);
        }
        *columns << c;
    }
    mdb_rewind_table(table);
    std::vector<MdbField> fields(size_t(std::max(count, 1)));
    while (mdb_fetch_row(table)) {
        // The row just fetched is cracked once more to tell null from empty text,
        // which the bound strings cannot.
        int rowStart = 0;
        size_t rowSize = 0;
        if (mdb_find_row(mdb_, int(table->cur_row) - 1, &rowStart, &rowSize) != 0 ||
            mdb_crack_row(table, rowStart & 0x1fff, rowSize, fields.data()) < 0) {
            *error = QStringLiteral("第 %1 行无法读取，文件可能已损坏。").arg(rows->size() + 1);
            return false;
        }
        QVariantList row(count);
        for (int i = 0; i < count; ++i) {
            const MdbField& f = fields[size_t(i)];
            if (f.colnum < 0 || f.colnum >= count) continue;
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, f.colnum));
            row[f.colnum] = value(col, f, (*columns)[f.colnum], error);
            if (!error->isEmpty()) {
                error->prepend(QStringLiteral("第 %1 行：").arg(rows->size() + 1));
                return false;
            }
        }
        rows->push_back(std::move(row));
    }
    // A file cut short ends the scan early without any error from libmdb; the
    // table's own row count tells.
    if (rows->size() < table->num_rows) {
        *error = QStringLiteral("应有 %1 行，只读出 %2 行：文件不完整或已损坏。")
                     .arg(table->num_rows)
                     .arg(rows->size());
        return false;
    }
    return true;
}

// The key column stays the key only when its values can be one.
bool keyUsable(const std::vector<QVariantList>& rows, int column) {
    QSet<qlonglong> seen;
    for (const QVariantList& row : rows) {
        if (row[column].isNull() || seen.contains(row[column].toLongLong())) return false;
        seen.insert(row[column].toLongLong());
    }
    return true;
}

bool writeTable(Db& db, const QString& tableName, const QList<JetColumn>& columns,
                const std::vector<QVariantList>& rows, QString* error) {
    int key = -1;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].autoNumber && columns[i].type == MDB_LONGINT && key < 0 &&
            keyUsable(rows, i))
            key = i;
    QStringList declarations, names, marks;
    for (int i = 0; i < columns.size(); ++i) {
        declarations << columnDeclaration(columns[i], i == key);
        names << quoteIdentifier(columns[i].name);
        marks << QStringLiteral("?");
    }
    const QString table = quoteIdentifier(tableName);
    if (!db.exec(QStringLiteral("CREATE TABLE %1 (%2) STRICT")
                     .arg(table, declarations.join(QStringLiteral(", "))),
                 error))
        return false;
    Stmt describe(db, QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?)")
                          .arg(quoteIdentifier(kJetColumnsTable)));
    for (int i = 0; i < columns.size(); ++i) {
        describe.reset();
        describe.bindText(1, tableName);
        describe.bindInt(2, i);
        describe.bindText(3, columns[i].name);
        describe.bindText(4, jetTypeName(columns[i].type));
        describe.bindInt(5, columns[i].size);
        describe.bindInt(6, columns[i].autoNumber ? 1 : 0);
        if (!describe.run()) {
            *error = describe.error();
            return false;
        }
    }
    if (columns.isEmpty()) return true;
    Stmt insert(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (size_t r = 0; r < rows.size(); ++r) {
        insert.reset();
        for (int i = 0; i < columns.size(); ++i) insert.bind(i + 1, rows[r][i]);
        if (!insert.run()) {
            *error = QStringLiteral("第 %1 行不能写入：%2").arg(r + 1).arg(insert.error());
            return false;
        }
    }
    return true;
}

}  // namespace

JetFormat jetFormat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return JetFormat::NotJet;
    const QByteArray head = file.read(0x15);
    if (head.size() < 0x15 || !head.startsWith(QByteArray("\x00\x01\x00\x00", 4)))
        return JetFormat::NotJet;
    const QByteArray signature = head.mid(4, 16);
    if (signature == QByteArray("Standard ACE DB\0", 16)) return JetFormat::Newer;
    if (signature != QByteArray("Standard Jet DB\0", 16)) return JetFormat::NotJet;
    switch (static_cast<unsigned char>(head[0x14])) {
        case 0:
            return JetFormat::Jet3;
        case 1:
            return JetFormat::Jet4;
    }
    return JetFormat::Newer;
}

namespace {

// libmdb can loop for ever over the properties of a damaged catalog. The catalog
// is read once in a child process first, given a few seconds: a book whose
// catalog does not come back is refused instead of freezing the window.
bool catalogComesBack(const QByteArray& path) {
#ifdef Q_OS_UNIX
    const pid_t child = ::fork();
    if (child < 0) return true;  // no probe to be had: read it as before
    if (child == 0) {
        ::signal(SIGALRM, SIG_DFL);  // whatever handler the parent set, the time limit ends the child
        ::alarm(5);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        MdbHandle* mdb = mdb_open(path.constData(), MDB_NOFLAGS);
        ::_exit(mdb && mdb_read_catalog(mdb, MDB_TABLE) ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
    Q_UNUSED(path);
    return true;
#endif
}

}  // namespace

std::unique_ptr<Db> readJetDatabase(const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::unique_ptr<Db>();
    };
    const QFileInfo info(path);
    if (!info.exists()) return fail(QStringLiteral("文件不存在。"));
    if (!info.isReadable()) return fail(QStringLiteral("没有读取这个文件的权限。"));
    const JetFormat format = jetFormat(path);
    if (format == JetFormat::NotJet) return fail(QStringLiteral("文件不是旧格式（Jet）的数据库。"));
    if (format == JetFormat::Newer)
        return fail(QStringLiteral(
            "文件是 Access 2007 以后的数据库格式，不是旧版成绩册，Velmora 不能读取。"));
    const qint64 pageSize = format == JetFormat::Jet3 ? 2048 : 4096;
    if (info.size() < 3 * pageSize || info.size() % pageSize != 0)
        return fail(
            QStringLiteral("旧格式文件不完整（长度 %1 字节，不是整页），可能在复制时被截断。")
                .arg(info.size()));

    if (!catalogComesBack(QFile::encodeName(path)))
        return fail(QStringLiteral("旧格式文件的目录无法读取，可能已损坏。"));
    std::unique_ptr<MdbHandle, MdbCloser> mdb(
        mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb) return fail(QStringLiteral("旧格式文件无法打开，可能已损坏。"));
    if (IS_JET3(mdb.get())) {
        // Names are decoded by libmdb before we see them; telling it the bytes are
        // Latin-1 hands them over unchanged, for our GBK-or-1252 rule to decode.
        mdb_iconv_close(mdb.get());
        mdb->iconv_in = iconv_open("UTF-8", "ISO-8859-1");
        mdb->iconv_out = iconv_open("ISO-8859-1", "UTF-8");
    }
    mdb_set_bind_size(mdb.get(), kBindSize);
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        return fail(QStringLiteral("旧格式文件的目录无法读取，可能已损坏。"));

    QString why;
    auto db = Db::openMemory(&why);
    if (!db) return fail(why);
    Transaction transaction(*db);
    if (!transaction.active()) return fail(transaction.beginError());
    if (!db->exec(jetColumnsTableSql(), &why)) return fail(why);
    Reader reader(mdb.get());
    int tables = 0;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
        const QString tableName = reader.fromLibmdb(entry->object_name);
        std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
        QList<JetColumn> columns;
        std::vector<QVariantList> rows;
        if (!table || !reader.readTable(table.get(), &columns, &rows, &why) ||
            !writeTable(*db, tableName, columns, rows, &why))
            return fail(QStringLiteral("表“%1”：%2")
                            .arg(tableName, why.isEmpty()
                                                ? QStringLiteral("无法读取：文件不完整或已损坏。")
                                                : why));
        ++tables;
    }
    if (tables == 0) return fail(QStringLiteral("旧格式文件中读不出任何表，可能已损坏。"));
    if (!transaction.commit(&why)) return fail(why);
    return db;
}

}  // namespace velmora

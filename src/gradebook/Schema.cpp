/*
 * Defines the column lists of grade books, writes new books, and decides whether a file can be
 * opened as one. The lists become STRICT tables through createTableSql, and readFields later
 * recovers columns from an open book by reading SQLite's catalogue and the CHECK texts stored
 * there, so the two must agree on how a length limit is spelled. Opening goes through
 * openGradeBook, which looks at the file, then at its first bytes, then at the grade table.
 * Failures come back as false or null, with a sentence in *error where the caller passed one.
 */
#include "gradebook/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/Files.h"
#include "gradebook/EncryptedBook.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// The braces fill name, integer, textSize and autoNumber in that order; boundedByBook keeps its
// default of false, because readFields learns it from an open book.
FieldDef integerField(const QString& name) { return FieldDef{name, true, 0, false}; }
FieldDef textField(const QString& name, int size) { return FieldDef{name, false, size, false}; }
FieldDef keyField() { return FieldDef{QStringLiteral("Au_ID"), true, 0, true}; }

QList<FieldDef> identityFields() {
    return {keyField(), textField(QStringLiteral("学号"), 12), textField(QStringLiteral("班级"), 8),
            textField(QStringLiteral("姓名"), 8)};
}

}  // namespace

QList<FieldDef> singleSubjectFields() {
    QList<FieldDef> fields = identityFields();
    for (const char16_t* name : {u"平时1", u"平时2", u"平时3", u"平时4", u"平均", u"中期", u"期末", u"总平"})
        fields << integerField(QString::fromUtf16(name));
    fields << textField(QStringLiteral("正式否"), 5);
    return fields;
}

// The subjects sit between the identity columns and the four closing ones: three subjects give 4 +
// 3 + 4 = 11 columns. Names are not compared here, and SQLite refuses a table in which a column
// name occurs twice, so the caller has to pass distinct ones.
QList<FieldDef> subjectsFields(const QStringList& subjects) {
    QList<FieldDef> fields = identityFields();
    for (const QString& subject : subjects) fields << integerField(subject);
    fields << integerField(QStringLiteral("总分")) << integerField(QStringLiteral("名次"))
           << integerField(QStringLiteral("不及科目")) << textField(QStringLiteral("正式否"), 5);
    return fields;
}

QList<FieldDef> protectionFields(int mtextSize) {
    return {keyField(), textField(QStringLiteral("mtext"), mtextSize),
            textField(QStringLiteral("otext"), 12), textField(QStringLiteral("etext"), 4)};
}

const QStringList& fixedColumnNames() {
    static const QStringList names = {
        QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名"),
        QStringLiteral("总分"), QStringLiteral("名次"), QStringLiteral("不及科目"),
        QStringLiteral("正式否"), QStringLiteral("Au_ID"), QStringLiteral("考号")};
    return names;
}

// A text field 学号 of size 12 becomes "学号" TEXT CHECK (length("学号") <= 12). readFields searches for
// this spelling, so a change here must be made in its pattern too. An empty cell passes either
// CHECK, since SQL takes a NULL result as no violation.
QString createTableSql(const QString& table, const QList<FieldDef>& fields) {
    QStringList columns;
    for (const FieldDef& f : fields) {
        const QString q = quoteIdentifier(f.name);
        if (f.autoNumber)
            columns << q + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
        else if (f.integer)
            columns << q + QStringLiteral(" INTEGER CHECK (%1 BETWEEN -2147483648 AND 2147483647)").arg(q);
        else
            columns << q + QStringLiteral(" TEXT CHECK (length(%1) <= %2)").arg(q).arg(f.textSize);
    }
    return QStringLiteral("CREATE TABLE %1 (%2) STRICT").arg(quoteIdentifier(table), columns.join(QStringLiteral(", ")));
}

bool createBook(const QString& path, const QList<FieldDef>& gradeFields, QString* error, bool* exists) {
    return createBook(path, gradeFields, {}, error, exists);
}

// The order matters: the tables and the protection record exist before fill runs, the commit
// follows it, and the connection is closed at the end of its block, before the file takes its
// name.
bool createBook(const QString& path, const QList<FieldDef>& gradeFields, const std::function<bool(Db&, QString*)>& fill,
                QString* error, bool* exists) {
    if (exists) *exists = false;
    const QFileInfo target(path);
    // exists() follows links and says no for a link whose target is gone, so isSymLink() is asked
    // too: such a link also occupies the name.
    if (target.exists() || target.isSymLink()) {
        if (exists) *exists = true;
        if (error) *error = QStringLiteral("文件已经存在");
        return false;
    }
    NewFile book(path);
    QString why;
    if (!book.open(&why)) {
        if (error) *error = QStringLiteral("无法在文件夹 %1 中建立文件：%2").arg(QDir::toNativeSeparators(target.absolutePath()), why);
        return false;
    }
    book.close();
    {
        auto db = Db::open(book.tempPath(), Db::Mode::ReadWrite, &why);
        if (!db) {
            if (error) *error = why;
            return false;
        }
        // A full disk is told as such, not in SQLite's words.
        const auto exec = [&](const QString& sql) {
            if (db->exec(sql, &why)) return true;
            why = explainedFailure(*db, why, QStringLiteral("建立成绩册"));
            return false;
        };
        if (!exec(QStringLiteral("PRAGMA application_id = %1").arg(kBookApplicationId))) {
            if (error) *error = why;
            return false;
        }
        // Declared after db, so it is destroyed first: a return before the commit rolls back
        // through a connection that is still open.
        Transaction transaction(*db);
        const bool ok = exec(createTableSql(kGradeTable, gradeFields)) &&
                        exec(createTableSql(kProtectionTable, protectionFields()));
        bool inserted = false;
        if (ok) {
            Stmt insertRecord(*db, QStringLiteral("INSERT INTO %1 (mtext, otext, etext) VALUES (?, 'y', 'n')")
                                       .arg(quoteIdentifier(kProtectionTable)));
            insertRecord.bindText(1, kNoPassword);
            inserted = insertRecord.run();
            if (!inserted) why = insertRecord.explained(QStringLiteral("建立成绩册"));
        }
        // An empty fill counts as success. A failure in fill keeps the text it gave, while a
        // failed commit is reworded below with the code the transaction kept.
        const bool filled = ok && inserted && (!fill || fill(*db, &why));
        if (!filled || !transaction.commit(&why)) {
            if (filled) why = transaction.explained(why, QStringLiteral("建立成绩册"));
            if (error) *error = why;
            return false;  // the temporary file goes with `book`
        }
    }
    // A book that appeared meanwhile under the name is never overwritten.
    bool appeared = false;
    if (!book.place(false, &why, &appeared)) {
        if (exists) *exists = appeared;
        if (error) *error = appeared ? why : QStringLiteral("无法建立文件 %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

bool readFields(const Db& db, const QString& table, QList<FieldDef>* fields, QString* error, int* code) {
    fields->clear();
    if (code) *code = 0;
    QString createSql;
    {
        Stmt master(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
        master.bindText(1, table);
        // No row and no failure means the table is absent; errorCode() is then 0, which is how
        // checkGradeTable tells a foreign database from one that cannot be read now.
        if (!master.next()) {
            if (error) *error = master.failed() ? master.error() : QStringLiteral("没有表 %1").arg(table);
            if (code) *code = master.errorCode();
            return false;
        }
        createSql = master.text(0);
    }
    // If this query fails, strict is false and integer columns are reported as not bounded, which
    // costs a search for overlong cells rather than missing one.
    Stmt strictness(db, QStringLiteral("SELECT strict FROM pragma_table_list(?)"));
    strictness.bindText(1, table);
    const bool strict = strictness.next() && strictness.integer(0) == 1;
    Stmt info(db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"));
    info.bindText(1, table);
    while (info.next()) {
        FieldDef f;
        f.name = info.text(0);
        const QString type = info.text(1).toUpper();
        f.integer = type.startsWith(QStringLiteral("INT")) || type == QStringLiteral("LONG");
        f.autoNumber = f.integer && info.integer(2) > 0;
        f.boundedByBook = f.integer && strict;
        if (!f.integer) {
            // For length("学号") <= 12 the first group captures "学号" with its quotes and the second
            // 12. The lazy group ends at a bracket followed by <=, so a name that itself holds
            // brackets is captured whole.
            static const QRegularExpression sizePattern(QStringLiteral("length\\((.*?)\\)\\s*<=\\s*(\\d+)"));
            auto it = sizePattern.globalMatch(createSql);
            // Kept when no CHECK names the column; boundedByBook then stays false, so 255 is an
            // assumed size and not a limit the file enforces.
            f.textSize = 255;
            while (it.hasNext()) {
                const auto m = it.next();
                if (m.captured(1) == quoteIdentifier(f.name)) {
                    f.textSize = m.captured(2).toInt();
                    f.boundedByBook = true;
                }
            }
        }
        *fields << f;
    }
    if (info.failed()) {
        if (error) *error = info.error();
        if (code) *code = info.errorCode();
        return false;
    }
    return true;
}

// isWritable() asks for this process and says yes to root whatever the mode bits are, hence the
// second test of the owner's write bit.
bool fileMayBeWritten(const QString& path) {
    const QFileInfo file(path);
    return file.isWritable() && (file.permissions() & QFileDevice::WriteOwner);
}

// The folder counts because SQLite creates its rollback journal beside the book, so write
// permission on the file alone is not enough.
bool mayWrite(const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    return fileMayBeWritten(path) && folder.isWritable() && (folder.permissions() & QFileDevice::WriteOwner);
}

bool checkGradeBook(const QString& path, QString* error, const QString& operation) {
    // Opened for writing where that is allowed: the rollback journal a killed
    // writer left beside the book is then rolled back on the first read, and the
    // book opens as it was before the interrupted write.
    return openGradeBook(path, error, operation, mayWrite(path)) != nullptr;
}

std::unique_ptr<Db> openGradeBook(const QString& path, QString* error, const QString& operation, bool writable) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::unique_ptr<Db>();
    };
    const QFileInfo info(path);
    if (path.trimmed().isEmpty()) return fail(QStringLiteral("没有给出文件名。"));
    if (!info.exists())
        return fail(info.isSymLink() ? QStringLiteral("这是一个链接，它指向的文件不存在（或链接绕成了圈）。")
                                     : QStringLiteral("文件不存在。"));
    if (info.isDir()) return fail(QStringLiteral("这是一个文件夹，不是成绩册文件。"));
    if (!info.isReadable()) return fail(QStringLiteral("没有读取这个文件的权限。"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("文件无法读取：%1").arg(file.errorString()));
    const QByteArray head = file.read(16);
    file.close();
    if (head.isEmpty()) return fail(QStringLiteral("文件是空的，不是成绩册文件。"));
    // The signature ends in a zero byte that belongs to it, so the length 16 is given; built from
    // the literal alone, the array would stop at 15.
    if (head != QByteArray("SQLite format 3\0", 16) && !startsEncryptedBook(head)) return fail(QStringLiteral("文件不是成绩册文件（格式无法识别）。"));
    QString why;
    auto db = Db::open(path, writable ? Db::Mode::ReadWrite : Db::Mode::ReadOnly, &why);
    if (!db) return fail(QStringLiteral("文件无法打开：%1").arg(why));
    if (!checkGradeTable(*db, error, operation)) return nullptr;
    return db;
}

// A failure in readFields drops the connection, so a non-null result means that *fields is filled.
// The cause is gathered in a local text so that the path can be put before it.
std::unique_ptr<Db> openBookToRead(const QString& path, QList<FieldDef>* fields, QString* error) {
    QString why;
    std::unique_ptr<Db> db = openGradeBook(path, &why, QStringLiteral("统计"), mayWrite(path));
    if (db && !readFields(*db, kGradeTable, fields, &why)) db.reset();
    if (!db && error) *error = path + QStringLiteral(": ") + why;
    return db;
}

bool checkGradeTable(const Db& db, QString* error, const QString& operation) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QString why;
    QList<FieldDef> fields;
    int code = 0;
    if (!readFields(db, kGradeTable, &fields, &why, &code)) {
        if (code == 0) return fail(QStringLiteral("文件中没有成绩表“地址薄”，不是成绩册文件。"));
        return fail(bookFailureText(code, why, operation));
    }
    if (fields.size() < 5) return fail(QStringLiteral("成绩表“地址薄”的列不完整，不是成绩册文件。"));
    // One row proves the table can be read; the rest are read, and their faults
    // reported, by whatever walks them, so a year group is not read twice to open.
    Stmt probe(db, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoteIdentifier(kGradeTable)));
    // An empty table also gives no row, but without failed(), and so passes the check.
    if (!probe.next() && probe.failed()) {
        if (probe.errorCode() == 0) return fail(QStringLiteral("成绩表“地址薄”无法读取：%1").arg(probe.error()));
        return fail(QStringLiteral("成绩表“地址薄”无法读取：") + bookFailureText(probe.errorCode(), probe.error(), operation));
    }
    return true;
}

// Returns the statement without running it. The primary key allows one row for each position
// within a table.
QString jetColumnsTableSql() {
    return QStringLiteral(
               "CREATE TABLE %1 (table_name TEXT NOT NULL, position INTEGER NOT NULL, column_name TEXT NOT NULL, "
               "jet_type TEXT NOT NULL, jet_size INTEGER NOT NULL, auto_number INTEGER NOT NULL, "
               "PRIMARY KEY (table_name, position)) STRICT")
        .arg(quoteIdentifier(kJetColumnsTable));
}

}  // namespace velmora

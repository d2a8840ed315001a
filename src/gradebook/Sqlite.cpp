/*
 * Wraps SQLite for the books: opening connections, running statements, grouping writes and turning
 * failure codes into sentences for the teacher. A book opened for writing gets an authorizer when
 * its protection record asks for one, which refuses writing statements while the book is locked. A
 * hook may be set to run before the first write; exec and Stmt::next both watch for that moment
 * and can put hook and write into one transaction. Failures that ended a transaction are noted on
 * the Db, so that Transaction::commit can still name the cause. Stmt and Transaction refer to
 * their Db, which must outlive their use.
 */
#include "gradebook/Sqlite.h"

#include <QFileInfo>
#include <sqlite3.h>

#include "gradebook/EditingLock.h"
#include "gradebook/EncryptedBook.h"
#include "gradebook/Schema.h"

namespace velmora {

namespace {

// What changes the file: every statement that writes a table, its schema, or the
// header's own numbers. Temporary tables live outside the book.
bool writesTheFile(int action, const char* first, const char* second, const char* database)
{
    const bool temp = database && qstrcmp(database, "temp") == 0;
    switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            // SQLite names its own schema table when it reads a pragma's table; a
            // statement of ours writes it only through writable_schema, refused below.
            return !temp && first && qstrcmp(first, "sqlite_master") != 0 && qstrcmp(first, "sqlite_temp_master") != 0;
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_VIEW:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_VIEW:
        case SQLITE_ALTER_TABLE:
        case SQLITE_REINDEX:
        case SQLITE_ANALYZE:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE:
            return !temp;
        case SQLITE_ATTACH:
            return true;
        case SQLITE_PRAGMA:
            // A pragma given a value that the file keeps.
            return second && first &&
                   (qstricmp(first, "user_version") == 0 || qstricmp(first, "application_id") == 0 ||
                    qstricmp(first, "schema_version") == 0 || qstricmp(first, "writable_schema") == 0 ||
                    qstricmp(first, "journal_mode") == 0);
        default:
            return false;
    }
}

// SQLite calls this while it prepares a statement, for each action in it. The lock is asked anew
// each time, so unlocking takes effect with the next statement prepared. SQLITE_DENY makes the
// prepare fail with SQLITE_AUTH, which the callers turn into lockedBookText().
int editingLock(void* self, int action, const char* first, const char* second, const char* database, const char*)
{
    const Db* db = static_cast<const Db*>(self);
    if (!writesTheFile(action, first, second, database)) return SQLITE_OK;
    return bookUnlocked(db->guardedPath()) ? SQLITE_OK : SQLITE_DENY;
}

}  // namespace

// Decides from the first protection record whether the connection is guarded. Where the table or
// its row is absent, next() is false and no authorizer is set, as with a book createBook has just
// begun. The path is stored before the authorizer is registered because editingLock reads it.
// SQLite keeps the pointer to this Db, which therefore must stay at its address.
void Db::guardEditing(const QString& path)
{
    Stmt flag(*this, QStringLiteral("SELECT etext FROM %1 ORDER BY rowid LIMIT 1").arg(quoteIdentifier(kProtectionTable)));
    if (!flag.next() || !guardsEditing(flag.text(0))) return;
    guardedPath_ = path;
    sqlite3_set_authorizer(db_, editingLock, this);
}

std::unique_ptr<Db> Db::open(const QString& path, Mode mode, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::unique_ptr<Db>();
    };
    const QFileInfo info(path);
    if (mode == Mode::Create) {
        if (info.exists()) return fail(QStringLiteral("文件已经存在"));
    } else {
        if (!info.exists()) return fail(QStringLiteral("文件不存在"));
        if (info.isDir()) return fail(QStringLiteral("这是一个文件夹，不是成绩册文件"));
    }
    if (mode != Mode::Create && isEncryptedBook(path)) return openEncrypted(path, mode, error);
    // Without SQLite's mutex, a connection must not be used by two threads at once.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (mode == Mode::ReadOnly) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        if (mode == Mode::Create) flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    int rc = sqlite3_open_v2(utf8.constData(), &db, flags, nullptr);
    // A failed open usually still yields a handle, which carries the message and has to be closed;
    // the message is copied first. Closing a null handle does nothing.
    if (rc != SQLITE_OK) {
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("无法打开文件");
        sqlite3_close(db);
        return fail(why);
    }
    sqlite3_extended_result_codes(db, 1);
    // A second Velmora holding the same book waits a moment for a write instead of failing.
    sqlite3_busy_timeout(db, 3000);
    std::unique_ptr<Db> book(new Db(db, mode == Mode::ReadOnly));
    if (mode == Mode::ReadWrite) book->guardEditing(path);
    return book;
}

std::unique_ptr<Db> Db::openEncrypted(const QString& path, Mode mode, QString* error) {
    std::shared_ptr<EncryptedImage> image = EncryptedImage::open(path, error);
    if (!image) return nullptr;
    // As SQLite does with a plain book: a file that cannot be written opens to read.
    const bool readOnly = mode == Mode::ReadOnly || !QFileInfo(image->path()).isWritable();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(image->fileName().constData(), &db,
                                   SQLITE_OPEN_NOMUTEX | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE),
                                   EncryptedImage::fileLayerName());
    // Wrapped before rc is looked at, so the failure return below closes the handle. The Db keeps
    // the image, and its destructor closes the connection before that member is released.
    std::unique_ptr<Db> book(new Db(db, readOnly));
    book->encrypted_ = std::move(image);
    // The journal and every temporary table stay in memory; each commit seals the
    // whole image into the book (EncryptedImage).
    if (rc != SQLITE_OK || !book->exec(QStringLiteral("PRAGMA journal_mode = MEMORY")) ||
        !book->exec(QStringLiteral("PRAGMA temp_store = MEMORY")) || !book->exec(QStringLiteral("PRAGMA synchronous = FULL"))) {
        if (error) *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("无法打开文件");
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 3000);
    if (!readOnly) book->guardEditing(path);
    return book;
}

// The database belongs to this connection alone and is gone when it closes. No other connection
// can hold a lock on it, so no busy timeout is set.
std::unique_ptr<Db> Db::openMemory(QString* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("内存不足");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Db>(new Db(db, false));
}

// close_v2 puts off the real closing while a statement is still unfinalized, where sqlite3_close
// would refuse and leave the connection open.
Db::~Db() { sqlite3_close_v2(db_); }

// The limit is 1024 * 1024 * 1024 bytes, one gibibyte. The result of exec is ignored because
// mapping changes how pages are read, not what is read.
void Db::mapForWalking() {
    // Address space, not memory: pages are the page cache's, shared and dropped
    // at will. Beyond this size SQLite goes on reading the rest as before.
    exec(QStringLiteral("PRAGMA mmap_size = 1073741824"));
}

bool Db::isAutoIncrement(const QString& table, const QString& column) const {
    int autoIncrement = 0;
    return sqlite3_table_column_metadata(db_, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                                         nullptr, nullptr, nullptr, nullptr, &autoIncrement) == SQLITE_OK &&
           autoIncrement != 0;
}

// Autocommit being on means that no transaction is open: the failure ended it or happened outside
// one. A failure that leaves the transaction standing, such as a refused value, is not noted,
// because it is not what a later commit would have to explain.
void Db::noteFailure(int code) const {
    if (sqlite3_get_autocommit(db_) != 0) rollbackCause_ = code;
}

namespace {

// A statement that changes what the file holds: not a read, and not the start or
// end of a transaction (BEGIN IMMEDIATE takes the write lock and so does not
// count as read-only, yet writes nothing).
bool writesContent(sqlite3_stmt* stmt) {
    if (sqlite3_stmt_readonly(stmt)) return false;
    const QByteArray sql = QByteArray(sqlite3_sql(stmt)).trimmed().left(9).toUpper();
    for (const char* control : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"})
        if (sql.startsWith(control)) return false;
    return true;
}

}  // namespace

void Db::setBeforeFirstWrite(FirstWrite hook) const {
    firstWrite_ = std::move(hook);
    firstWriteDue_ = bool(firstWrite_);
}

// The flag goes down before the hook runs, because writes the hook makes on this connection
// through exec or Stmt would otherwise start it again without end. A hook that refuses puts the
// flag back, so the next write asks again.
bool Db::runFirstWrite(QString* error) const {
    firstWriteDue_ = false;
    if (!firstWrite_ || firstWrite_(error)) return true;
    firstWriteDue_ = true;
    return false;
}

// sqlite3_exec, one statement at a time, so that the first one that writes the
// file is seen before it runs.
bool Db::execEachStatement(const QString& sql, QString* error) {
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = utf8.constData();
    auto fail = [&](sqlite3_stmt* stmt) {
        const int code = sqlite3_extended_errcode(db_);
        if (error) *error = (code & 0xff) == SQLITE_AUTH ? lockedBookText() : QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_finalize(stmt);
        noteFailure(code);
        return false;
    };
    // Each round prepares one statement and moves tail past it, so a text of two statements takes
    // two rounds. Statements done before a failing one keep their effect unless a surrounding
    // transaction takes them back.
    while (tail && *tail) {
        sqlite3_stmt* stmt = nullptr;
        const char* rest = nullptr;
        if (sqlite3_prepare_v2(db_, tail, -1, &stmt, &rest) != SQLITE_OK) return fail(stmt);
        tail = rest;
        if (!stmt) continue;  // blanks or a comment
        bool ownTransaction = false;
        if (firstWriteDue_ && writesContent(stmt)) {
            // Hook and write share a transaction when none is open, so that both are kept or
            // neither is. Inside a caller's transaction, its rollback covers them.
            ownTransaction = sqlite3_get_autocommit(db_) != 0 && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
            if (!runFirstWrite(error)) {
                sqlite3_finalize(stmt);
                if (ownTransaction) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return false;
            }
        }
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
        // The statement is finalized before COMMIT so that nothing is pending, and the pointer is
        // cleared so that it is not finalized twice further down. A good COMMIT is turned into
        // SQLITE_DONE to pass the one test below.
        if (rc == SQLITE_DONE && ownTransaction) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
            rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) rc = SQLITE_DONE;
        }
        if (rc != SQLITE_DONE) {
            const bool ok = fail(stmt);
            // A COMMIT refused because the book is busy leaves the transaction open, while some
            // failures have already ended it; hence the look at autocommit.
            if (ownTransaction && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            if (ownTransaction) firstWriteRolledBack();
            return ok;
        }
        sqlite3_finalize(stmt);
    }
    return true;
}

bool Db::exec(const QString& sql, QString* error) {
    if (firstWriteDue_) return execEachStatement(sql, error);
    // What was done before the first write may have been taken back with it (a
    // transaction or a savepoint rolled back): then it is due again, and doing it
    // twice is harmless.
    if (firstWrite_ && sql.trimmed().startsWith(QStringLiteral("ROLLBACK"), Qt::CaseInsensitive)) {
        const bool ok = execEachStatement(sql, error);
        firstWriteRolledBack();
        return ok;
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        noteFailure(sqlite3_extended_errcode(db_));
        if (error) *error = rc == SQLITE_AUTH ? lockedBookText() : QString::fromUtf8(message ? message : sqlite3_errmsg(db_));
        sqlite3_free(message);
        return false;
    }
    return true;
}

long long Db::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

QString Db::lastError() const
{
    return sqlite3_errcode(db_) == SQLITE_AUTH ? lockedBookText() : QString::fromUtf8(sqlite3_errmsg(db_));
}

int Db::lastErrorCode() const { return sqlite3_extended_errcode(db_); }

// A failed prepare does not throw: stmt_ stays null, the binds and next() then do nothing, and
// run() returns false, so one check after run() covers the whole sequence. Text after the first
// statement is not prepared.
Stmt::Stmt(const Db& db, const QString& sql) : owner_(&db), db_(db.handle()) {
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt_, nullptr) != SQLITE_OK) {
        code_ = sqlite3_extended_errcode(db_);
        error_ = code_ == SQLITE_AUTH ? lockedBookText() : QString::fromUtf8(sqlite3_errmsg(db_));
        failed_ = true;
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

// The variant's own type decides how the value is stored: true is bound as the integer 1, 2.5 as a
// real, and types not listed go in as their text. Parameters are numbered from 1.
void Stmt::bind(int i, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        bindNull(i);
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::Bool:
            bindInt(i, value.toLongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            if (stmt_) sqlite3_bind_double(stmt_, i, value.toDouble());
            return;
        case QMetaType::QByteArray:
            bindBlob(i, value.toByteArray());
            return;
        default:
            bindText(i, value.toString());
    }
}

// The length is in bytes, two for each UTF-16 unit, so 学号 gives 4. SQLITE_TRANSIENT has SQLite
// copy the text, so the caller may pass a temporary.
void Stmt::bindText(int i, const QString& text) {
    if (stmt_)
        sqlite3_bind_text16(stmt_, i, text.utf16(), int(text.size() * sizeof(char16_t)),
                            SQLITE_TRANSIENT);
}

void Stmt::bindBlob(int i, const QByteArray& bytes) {
    if (stmt_) sqlite3_bind_blob64(stmt_, i, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
}

void Stmt::bindInt(int i, long long value) {
    if (stmt_) sqlite3_bind_int64(stmt_, i, value);
}

void Stmt::bindNull(int i) {
    if (stmt_) sqlite3_bind_null(stmt_, i);
}

bool Stmt::next() {
    if (!stmt_) return false;
    // The first write of an operation that wants something done before it: outside
    // a transaction, the two share one of their own, so a refused write takes back
    // what was done for it too.
    bool ownTransaction = false;
    // The busy test limits the hook to the first step, so later rows of the same statement do not
    // start it. A statement with result columns gets no transaction of its own, since that would
    // have to stay open across further calls.
    if (owner_->firstWriteDue() && !sqlite3_stmt_busy(stmt_) && writesContent(stmt_)) {
        ownTransaction = sqlite3_get_autocommit(db_) != 0 && sqlite3_column_count(stmt_) == 0 &&
                         sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        QString why;
        if (!owner_->runFirstWrite(&why)) {
            code_ = sqlite3_extended_errcode(db_);
            if (ownTransaction) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            failed_ = true;
            error_ = why;
            return false;
        }
    }
    int rc = sqlite3_step(stmt_);
    if (ownTransaction) {
        if (rc == SQLITE_DONE) {
            sqlite3_reset(stmt_);
            if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) rc = sqlite3_extended_errcode(db_);
        }
        if (rc != SQLITE_DONE) {
            // Message and code are taken before the reset and the ROLLBACK, which could replace
            // them.
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
            code_ = sqlite3_extended_errcode(db_);
            sqlite3_reset(stmt_);
            if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            owner_->firstWriteRolledBack();
            failed_ = true;
            owner_->noteFailure(code_);
            return false;
        }
        return false;
    }
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        failed_ = true;
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        code_ = sqlite3_extended_errcode(db_);
        owner_->noteFailure(code_);
    }
    return false;
}

// False both at the end of the rows and on a failure is all next() says, so the answer comes from
// failed_; a first row, if there is one, is not a failure.
bool Stmt::run() {
    next();
    return !failed_;
}

// A statement that failed to prepare keeps its error, so a loop that resets between runs cannot
// lose it. Bindings are cleared too: a parameter not bound again is NULL in the next run.
void Stmt::reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    failed_ = false;
    code_ = 0;
    error_.clear();
}

int Stmt::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

QString Stmt::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

namespace {

// The text is asked for before its size, because the first call may convert the stored value to
// UTF-16 and the size must be that of the result: 4 bytes are 2 QChars. NULL gives a null QString,
// which empty text does not.
QString columnText(sqlite3_stmt* stmt, int i) {
    const void* data = sqlite3_column_text16(stmt, i);
    if (!data) return QString();
    const int bytes = sqlite3_column_bytes16(stmt, i);
    return QString(reinterpret_cast<const QChar*>(data), bytes / int(sizeof(QChar)));
}

}  // namespace

QVariant columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt, i));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                       sqlite3_column_bytes(stmt, i)));
        default:
            return QVariant(columnText(stmt, i));
    }
}

QVariant Stmt::value(int i) const { return columnValue(stmt_, i); }

QString Stmt::text(int i) const { return columnText(stmt_, i); }

// NULL reads as 0 here; isNull() tells the two apart. Columns count from 0, unlike bound
// parameters.
long long Stmt::integer(int i) const { return sqlite3_column_int64(stmt_, i); }

bool Stmt::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

// The name a"b becomes "a""b", so quotes or spaces in a name do not end the identifier.
QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString bookFailureText(int code, const QString& message, const QString& operation) {
    // The two extended codes are compared whole before the mask below: SQLITE_READONLY_DBMOVED is
    // 1032, and 1032 & 0xff is 8, so after masking a moved file would be told as merely read-only.
    if (code == SQLITE_READONLY_DBMOVED)
        return QStringLiteral("成绩册文件在打开以后被另一个程序改写或换掉了；为了不覆盖那边的改动，没有%1。"
                              "请关闭成绩册后重新打开。")
            .arg(operation);
    if (code == SQLITE_READONLY_ROLLBACK)
        return QStringLiteral("成绩册上次写入时被中断，旁边留有未完成的日志文件（“-journal”）。"
                              "没有写入这个文件或它所在文件夹的权限，无法把它恢复完整，所以不能%1。"
                              "请用有写入权限的帐户打开它一次。")
            .arg(operation);
    switch (code & 0xff) {
        case SQLITE_AUTH:
            return lockedBookText();
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("成绩册正被另一个程序使用，现在不能%1。请等那个程序完成或关闭它后再试。").arg(operation);
        case SQLITE_NOTADB:
            return QStringLiteral("文件不是成绩册文件（格式无法识别）。");
        case SQLITE_CORRUPT:
            return QStringLiteral("成绩册文件已损坏，不能%1：%2").arg(operation, message);
        case SQLITE_FULL:
            return QStringLiteral("磁盘已满，不能%1。").arg(operation);
        case SQLITE_READONLY:
            return QStringLiteral("成绩册文件是只读的，不能%1。").arg(operation);
        default:
            return QStringLiteral("文件无法读取，不能%1：%2").arg(operation, message);
    }
}

namespace {

// Errors in the statement or its values keep SQLite's own message, while trouble with the file, a
// lock or the disk gets a sentence. A failed CHECK has the code 275, and 275 & 0xff is 19,
// SQLITE_CONSTRAINT. SQLITE_OK is listed for failures that carry no code, as a refusal by the hook
// may.
QString explainedCode(int code, const QString& message, const QString& operation) {
    switch (code & 0xff) {
        case SQLITE_OK:
        case SQLITE_ERROR:
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_TOOBIG:
        case SQLITE_RANGE:
            return message;
        default:
            return bookFailureText(code, message, operation);
    }
}

}  // namespace

QString Stmt::explained(const QString& operation) const { return explainedCode(code_, error_, operation); }

// Reads the connection's latest code, so it has to be called before anything else runs on db;
// Stmt::explained uses the code the statement saved.
QString explainedFailure(const Db& db, const QString& message, const QString& operation) {
    return explainedCode(db.lastErrorCode(), message, operation);
}

namespace {

// One name serves every depth: SQLite takes back and releases the innermost
// savepoint of a name.
const QString kSavepoint = QStringLiteral("velmora_write");

}  // namespace

// A transaction begun inside another becomes a savepoint, and its lock argument then has no
// effect. If the start fails, the object is not open, and commit() hands out beginError_.
Transaction::Transaction(Db& db, Lock lock) : db_(db) {
    nested_ = sqlite3_get_autocommit(db_.handle()) == 0;
    const QString begin = nested_                 ? QStringLiteral("SAVEPOINT ") + kSavepoint
                          : lock == Lock::Immediate ? QStringLiteral("BEGIN IMMEDIATE")
                                                    : QStringLiteral("BEGIN");
    if (!db_.exec(begin, &beginError_)) {
        failedCode_ = db_.lastErrorCode();
        return;
    }
    state_ = State::Open;
    // A nested transaction leaves the noted failure alone, because the outermost commit may still
    // need it.
    if (!nested_) db_.forgetFailure();
}

Transaction::~Transaction() { rollback(); }

QString Transaction::explained(const QString& why, const QString& operation) const {
    return explainedCode(failedCode_, why, operation);
}

void Transaction::rollback() {
    if (state_ != State::Open) return;
    state_ = State::RolledBack;
    // A failure that ended the whole transaction has rolled it back already.
    if (sqlite3_get_autocommit(db_.handle()) == 0) {
        // ROLLBACK TO undoes the writes but leaves the savepoint in place; RELEASE then removes
        // it, so that the next use of the name reaches the enclosing savepoint.
        if (nested_) {
            db_.exec(QStringLiteral("ROLLBACK TO ") + kSavepoint);
            db_.exec(QStringLiteral("RELEASE ") + kSavepoint);
        } else {
            db_.exec(QStringLiteral("ROLLBACK"));
        }
    }
    db_.firstWriteRolledBack();
}

bool Transaction::commit(QString* error) {
    switch (state_) {
        case State::Committed:
            return true;
        case State::NotBegun:
            if (error) *error = beginError_;
            return false;
        case State::RolledBack:
            if (error) *error = QString::fromUtf8(sqlite3_errstr(SQLITE_ABORT_ROLLBACK));
            return false;
        case State::Open:
            break;
    }
    // Without this test, COMMIT would fail with a message that no transaction is active and hide
    // the real cause, which noteFailure kept.
    if (sqlite3_get_autocommit(db_.handle()) != 0) {
        // A failure ended the transaction and SQLite rolled back every write of it.
        state_ = State::RolledBack;
        failedCode_ = db_.rollbackCause() ? db_.rollbackCause() : SQLITE_ABORT_ROLLBACK;
        db_.firstWriteRolledBack();
        if (error) *error = QString::fromUtf8(sqlite3_errstr(failedCode_));
        return false;
    }
    // RELEASE merges the writes into the surrounding transaction; they become lasting with the
    // outermost COMMIT and are lost if that one rolls back.
    if (db_.exec(nested_ ? QStringLiteral("RELEASE ") + kSavepoint : QStringLiteral("COMMIT"), error)) {
        state_ = State::Committed;
        return true;
    }
    // Keep the reason: the rollback below would overwrite it.
    failedCode_ = db_.lastErrorCode();
    // A COMMIT refused as busy leaves the transaction open; ending it here keeps the connection
    // from staying inside it, and the destructor then finds nothing to do.
    rollback();
    return false;
}

}  // namespace velmora

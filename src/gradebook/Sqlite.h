#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

class EncryptedImage;

// A grade book file held open through SQLite's C API. Text is bound and read as
// UTF-16, so Chinese names pass unconverted; values only ever reach SQL as bound
// parameters, and identifiers only through quoteIdentifier.
class Db {
public:
    enum class Mode { ReadWrite, ReadOnly, Create };

    // Opens an existing file (ReadWrite, ReadOnly) or makes a new one (Create, which
    // fails when the file exists). On failure returns null and says why in *error.
    static std::unique_ptr<Db> open(const QString& path, Mode mode, QString* error);
    // A database that lives in memory only, as long as the object.
    static std::unique_ptr<Db> openMemory(QString* error);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return db_; }
    bool readOnly() const { return readOnly_; }
    // Whether the book is encrypted with a password to open (gradebook/EncryptedBook.h).
    bool encrypted() const { return encrypted_ != nullptr; }
    bool exec(const QString& sql, QString* error = nullptr);
    // Reads the file through a memory map instead of copying each page: a
    // command that walks a whole year group once and ends reads at the speed of
    // the page cache. Not for the window, which keeps a book open for hours (a
    // book on a stick pulled out under a map ends the process).
    void mapForWalking();
    // Whether a column is the row number SQLite counts up itself (INTEGER
    // PRIMARY KEY AUTOINCREMENT): whole numbers, each row its own, never null.
    bool isAutoIncrement(const QString& table, const QString& column) const;
    QString lastError() const;
    // SQLite's extended result code of the last call that failed on this connection.
    int lastErrorCode() const;
    long long lastInsertRowId() const;

    // Whether the book's protection record guards editing, as read when it was opened;
    // its writes then pass the editing lock (gradebook/EditingLock.h).
    bool guarded() const { return !guardedPath_.isEmpty(); }
    const QString& guardedPath() const { return guardedPath_; }

    // The code of the last failure that left the connection outside a transaction:
    // SQLite rolls a whole transaction back itself after some (a full disk, an I/O
    // error), and the commit that follows must tell that, not "no transaction".
    int rollbackCause() const { return rollbackCause_; }
    void noteFailure(int code) const;
    void forgetFailure() const { rollbackCause_ = 0; }

    // Something to do right before the first statement that writes the file, in
    // that statement's transaction (a statement outside one gets one of its own
    // with it): the change log makes its table there, so that an operation that
    // writes nothing leaves the file as it was. A rollback makes it due again.
    // False from it fails the write with its reason.
    using FirstWrite = std::function<bool(QString*)>;
    void setBeforeFirstWrite(FirstWrite hook) const;
    bool firstWriteDue() const { return firstWriteDue_; }
    bool runFirstWrite(QString* error) const;
    void firstWriteRolledBack() const { firstWriteDue_ = bool(firstWrite_); }

private:
    Db(sqlite3* db, bool readOnly) : db_(db), readOnly_(readOnly) {}
    void guardEditing(const QString& path);
    static std::unique_ptr<Db> openEncrypted(const QString& path, Mode mode, QString* error);
    bool execEachStatement(const QString& sql, QString* error);
    sqlite3* db_;
    std::shared_ptr<EncryptedImage> encrypted_;
    bool readOnly_;
    QString guardedPath_;
    mutable int rollbackCause_ = 0;
    mutable FirstWrite firstWrite_;
    mutable bool firstWriteDue_ = false;
};

class Stmt {
public:
    Stmt(const Db& db, const QString& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    QString error() const { return error_; }
    sqlite3_stmt* handle() const { return stmt_; }

    // Binds 1-based parameter i: a null QVariant binds NULL, integers and doubles
    // bind as numbers, byte arrays as blobs, everything else as text.
    void bind(int i, const QVariant& value);
    void bindText(int i, const QString& text);
    void bindBlob(int i, const QByteArray& bytes);
    void bindInt(int i, long long value);
    void bindNull(int i);

    // True while a row is available; false at the end or on an error (then
    // error() says what went wrong and failed() is true).
    bool next();
    // Runs a statement that returns no rows; false (with error()) on failure.
    bool run();
    bool failed() const { return failed_; }
    // SQLite's extended result code of the failure (0 while nothing failed).
    int errorCode() const { return code_; }
    // error() when the data was refused (a constraint, a type), bookFailureText()
    // when the file was (busy, read-only, full, unreadable).
    QString explained(const QString& operation) const;
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;  // NULL gives a null QVariant
    QString text(int i) const;
    long long integer(int i) const;
    bool isNull(int i) const;

private:
    const Db* owner_;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString error_;
    int code_ = 0;
    bool failed_ = false;
};

// A column of the row a statement stands on, as a QVariant: NULL as a null
// QVariant, integers as qlonglong, reals as double, blobs as bytes, text as text.
QVariant columnValue(sqlite3_stmt* stmt, int column);

// "name" with embedded quotes doubled: the only way a column or table name
// enters SQL text.
QString quoteIdentifier(const QString& name);

// A sentence for the teacher saying why a book could not be read or written, from
// SQLite's extended result code and message; operation names what could not be
// done (打开, 统计, 导出, ...). Busy, locked, unrecoverable journal, not a database,
// damaged, full disk and unreadable files are told apart.
QString bookFailureText(int code, const QString& message, const QString& operation);
// Stmt::explained for what the connection's last call failed with (Db::exec).
QString explainedFailure(const Db& db, const QString& message, const QString& operation);

// One transaction on a connection: BEGIN, or a savepoint inside one already open,
// so that a part of a larger write can be taken back alone. commit() says whether
// the file took the writes (a savepoint's commit hands them to the transaction
// around it); a bulk operation that stops on a failure commits what it did before
// it, and reports that commit too. Whatever is not committed is rolled back when
// the object goes out of scope: a commit nobody looks at could fail unseen, so
// none is ever made there.
class Transaction {
public:
    // Immediate takes the write lock at once, so that a book held by another
    // writer fails here rather than halfway through (a savepoint inherits the lock
    // of the transaction around it).
    enum class Lock { Deferred, Immediate };
    explicit Transaction(Db& db, Lock lock = Lock::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Whether the transaction began; when not, beginError() says why and commit()
    // fails with it.
    bool active() const { return state_ != State::NotBegun; }
    const QString& beginError() const { return beginError_; }
    // False (with SQLite's reason in *error, its code in failedCode()) when the
    // commit failed, or the transaction never began or was rolled back; the writes
    // are then rolled back.
    [[nodiscard]] bool commit(QString* error = nullptr);
    // Takes back every write since the transaction began; nothing when it is over.
    void rollback();
    // SQLite's extended result code of a failed commit or begin.
    int failedCode() const { return failedCode_; }
    // Stmt::explained for a failed commit or begin: its reason, or a sentence
    // for the teacher when the file refused it.
    QString explained(const QString& why, const QString& operation) const;

private:
    enum class State { NotBegun, Open, Committed, RolledBack };
    Db& db_;
    State state_ = State::NotBegun;
    bool nested_ = false;
    QString beginError_;
    int failedCode_ = 0;
};

}  // namespace velmora

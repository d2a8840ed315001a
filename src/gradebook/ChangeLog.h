#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <optional>

namespace velmora {

class Db;

// The book's change log, kept inside the book so that undo and the history of a
// cell survive closing it:
//
//   velmora_changes (id, op, op_name, at, tbl, row_key, kind, col, old_value,
//                    new_value, state)
//
// One line per changed cell; an inserted or deleted record has one line per
// column. Lines of one teacher's action share op. state is 0 while the change
// stands, 1 once undone (it can be redone), 2 once undone and passed by a newer
// change (kept as history only).
//
// Writes are logged by TEMP triggers on this connection, so no write path needs
// to know about the log: it only has to run inside an Operation. The table and
// the triggers are made when the first operation starts; opening a book and
// reading it leave the file untouched.
inline const QString kChangesTable = QStringLiteral("velmora_changes");

struct LoggedOperation {
    qint64 id = 0;
    QString name;
    QString at;
    bool valid() const { return id > 0; }
};

struct LoggedChange {
    qint64 op = 0;
    QString opName;
    QString at;
    QString table;
    qint64 rowKey = 0;
    QString kind;  // update, insert, delete
    QString column;
    QVariant oldValue;
    QVariant newValue;
    int state = 0;
};

class ChangeLog {
public:
    explicit ChangeLog(Db& db) : db_(db) {}

    // Whether an operation is being logged on this connection.
    bool active() const;
    // Starts logging the writes that follow as one operation named for the teacher.
    // False (with *error) when the book cannot take the log (read-only, damaged).
    bool begin(const QString& name, QString* error = nullptr);
    // Ends the operation; when it changed anything, what was undone before it can no
    // longer be redone.
    void end();
    // Logs the tables of the log made since the running operation began (their
    // first rows included): called by the write that makes one. True without a
    // write when no operation runs.
    bool logNewTables(QString* error);
    // The number of the running operation, once a write of it was logged; 0 before.
    qint64 currentOp() const;

    // The operation undo would take back, and the one redo would apply again.
    LoggedOperation lastDone() const;
    LoggedOperation nextRedo() const;
    // What a step did: the lines applied, and those skipped because they could not
    // be (a line that touches anything but a student's cells and the exam lines
    // beside them, or that the book refuses), with the first reasons.
    struct StepReport {
        static constexpr int kReasonsKept = 20;
        qint64 applied = 0;
        qint64 skipped = 0;
        QStringList reasons;
    };
    // The most lines one step takes: a larger operation is refused whole, saying so.
    static constexpr qint64 kMaxStepLines = 1000000;
    // Each in one transaction, not itself logged. A line that cannot be applied is
    // skipped (and counted in *report), so that one bad line never holds back the
    // older operations; a failure of the file leaves the book as it was.
    bool undo(QString* error, StepReport* report = nullptr);
    bool redo(QString* error, StepReport* report = nullptr);

    // Forgets every logged change, for a book about to be shared: the log keeps
    // earlier marks and deleted students. The log's table goes in one transaction
    // with its pages overwritten, and undo and redo then have nothing to take back.
    // True without a write when there is no log; false (with *error) when the book
    // cannot be written, is locked for editing or an operation is running.
    bool clear(QString* error);

    // The changes of one table, newest first: of one record (rowKey), of one column,
    // or both; at most limit lines.
    QList<LoggedChange> history(const QString& table, std::optional<qint64> rowKey, const QString& column,
                                int limit = 5000) const;

    // Logs the writes of its lifetime as one operation, unless one is running
    // already (then they belong to that one). Does nothing on a null db.
    class Operation {
    public:
        Operation(Db* db, const QString& name);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        bool started() const { return started_; }

    private:
        Db* db_;
        bool started_ = false;
    };

private:
    bool makeTable(QString* error);
    bool installTriggers(QString* error);
    bool dropTriggers(QString* error);
    // Whether the book can be written and no operation is running (for a step or a clear).
    bool mayRewrite(QString* error) const;
    bool step(bool forward, QString* error, StepReport* report);
    bool apply(const LoggedOperation& op, bool forward, QString* error, StepReport* report);

    Db& db_;
};

}  // namespace velmora

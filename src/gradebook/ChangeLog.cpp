#include "gradebook/ChangeLog.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>
#include <sqlite3.h>

#include "gradebook/BookLayout.h"

#include "gradebook/ExamTables.h"
#include "gradebook/ItemTables.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// The tables whose changes the teacher can take back: the marks and students,
// the exam overlay's statuses and exact marks beside them, and the students' 选科.
const QStringList& loggedTables() {
    // New tables go at the end: a trigger's name holds its table's place here.
    static const QStringList tables = {kGradeTable,     kStatusTable, kExactMarkTable, kChoiceTable,
                                       kItemTable,      kItemScoreTable, kFileAssignedTable, kSchemeTable,
                                       kExamTable,      kSubjectTable};
    return tables;
}

QString literal(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList columnsOf(const Db& db, const QString& table) {
    QStringList names;
    Stmt info(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    info.bindText(1, table);
    while (info.next()) names << info.text(0);
    return names;
}

bool triggerExists(const Db& db, const QString& name) {
    Stmt find(db, QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE type = 'trigger' AND name = ?"));
    find.bindText(1, name);
    return find.ok() && find.next();
}

// The operation's number is taken by its first logged write, inside that write's
// transaction: the book's write lock is held then, so two programs writing the
// same book at once never take the same number (read when the operation began,
// both would).
const QString& takeOperationNumber() {
    static const QString sql = QStringLiteral(
        "UPDATE velmora_current SET op = (SELECT coalesce(max(op), 0) + 1 FROM velmora_changes) WHERE op IS NULL;");
    return sql;
}

// One log line per column, for a record inserted (NEW) or deleted (OLD).
QString wholeRecordLines(const QString& table, const QStringList& columns, bool inserted) {
    const QString record = inserted ? QStringLiteral("NEW") : QStringLiteral("OLD");
    QString body = takeOperationNumber();
    for (const QString& c : columns) {
        const QString value = record + QLatin1Char('.') + quoteIdentifier(c);
        body += QStringLiteral(
                    "INSERT INTO velmora_changes (op, op_name, at, tbl, row_key, kind, col, old_value, new_value) "
                    "SELECT op, name, at, %1, %2.rowid, %3, %4, %5, %6 FROM velmora_current;")
                    .arg(literal(table), record, inserted ? QStringLiteral("'insert'") : QStringLiteral("'delete'"),
                         literal(c), inserted ? QStringLiteral("NULL") : value,
                         inserted ? value : QStringLiteral("NULL"));
    }
    return body;
}

QString triggerName(int table, const QString& what) {
    return QStringLiteral("velmora_log_%1_%2").arg(table).arg(what);
}

}  // namespace

bool ChangeLog::active() const {
    Stmt current(db_, QStringLiteral("SELECT 1 FROM temp.velmora_current"));
    return current.ok() && current.next();
}

bool ChangeLog::installTriggers(QString* error) {
    // A write that replaces a row (INSERT OR REPLACE) deletes the old row without
    // running delete triggers unless they may run recursively; without its delete in
    // the log, undoing the write would drop the row instead of putting the old back.
    if (!db_.exec(QStringLiteral("PRAGMA recursive_triggers = ON"), error)) return false;
    for (int t = 0; t < loggedTables().size(); ++t) {
        const QString& table = loggedTables()[t];
        // The insert trigger is made last: when it is there, all of the table's are.
        if (triggerExists(db_, triggerName(t, QStringLiteral("i"))) || !hasTable(db_, table)) continue;
        const QStringList columns = columnsOf(db_, table);
        const QString on = QStringLiteral("main.") + quoteIdentifier(table);
        QString sql;
        for (int i = 0; i < columns.size(); ++i) {
            const QString c = quoteIdentifier(columns[i]);
            // One trigger per column: writing one cell runs one small trigger.
            sql += QStringLiteral(
                       "CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 WHEN OLD.%2 IS NOT NEW.%2 "
                       "BEGIN %6 INSERT INTO velmora_changes (op, op_name, at, tbl, row_key, kind, col, old_value, "
                       "new_value) SELECT op, name, at, %4, NEW.rowid, 'update', %5, OLD.%2, NEW.%2 "
                       "FROM velmora_current; END;")
                       .arg(triggerName(t, QStringLiteral("u%1").arg(i)), c, on, literal(table), literal(columns[i]),
                            takeOperationNumber());
        }
        sql += QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN %3 END;")
                   .arg(triggerName(t, QStringLiteral("d")), on, wholeRecordLines(table, columns, false));
        sql += QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END;")
                   .arg(triggerName(t, QStringLiteral("i")), on, wholeRecordLines(table, columns, true));
        if (!db_.exec(sql, error)) return false;
    }
    return true;
}

bool ChangeLog::dropTriggers(QString* error) {
    QStringList names;
    {
        Stmt find(db_, QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'trigger' AND name LIKE 'velmora^_log^_%' ESCAPE '^'"));
        while (find.next()) names << find.text(0);
    }
    for (const QString& name : names)
        if (!db_.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoteIdentifier(name)), error)) return false;
    return true;
}

bool ChangeLog::begin(const QString& name, QString* error) {
    if (db_.readOnly()) {
        if (error) *error = QStringLiteral("成绩册是只读的");
        return false;
    }
    static const QString current = QStringLiteral(
        "CREATE TEMP TABLE IF NOT EXISTS velmora_current (op INTEGER, name TEXT, at TEXT);"
        "DELETE FROM temp.velmora_current;");
    if (!db_.exec(current, error)) return false;
    Stmt start(db_, QStringLiteral("INSERT INTO temp.velmora_current VALUES (NULL, ?, ?)"));
    start.bindText(1, name);
    start.bindText(2, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!start.run()) {
        if (error) *error = start.error();
        return false;
    }
    if (hasTable(db_, kChangesTable)) return installTriggers(error);
    // A book without a log gets one with the operation's first write, inside that
    // write's transaction: an operation refused or with nothing to write leaves the
    // file as it was.
    Db* db = &db_;
    db_.setBeforeFirstWrite([db](QString* why) { return ChangeLog(*db).makeTable(why); });
    return true;
}

bool ChangeLog::makeTable(QString* error) {
    static const QString tables = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS velmora_changes (id INTEGER PRIMARY KEY, op INTEGER NOT NULL, "
        "op_name TEXT NOT NULL, at TEXT NOT NULL, tbl TEXT NOT NULL, row_key INTEGER NOT NULL, "
        "kind TEXT NOT NULL CHECK (kind IN ('update', 'insert', 'delete')), col TEXT NOT NULL, "
        "old_value ANY, new_value ANY, state INTEGER NOT NULL DEFAULT 0) STRICT;"
        "CREATE INDEX IF NOT EXISTS velmora_changes_op ON velmora_changes (op, state);"
        "CREATE INDEX IF NOT EXISTS velmora_changes_row ON velmora_changes (tbl, row_key);"
        "CREATE INDEX IF NOT EXISTS velmora_changes_col ON velmora_changes (tbl, col);");
    return db_.exec(tables, error) && installTriggers(error);
}

bool ChangeLog::logNewTables(QString* error) {
    if (!active() || !hasTable(db_, kChangesTable)) return true;
    return installTriggers(error);
}

qint64 ChangeLog::currentOp() const {
    Stmt current(db_, QStringLiteral("SELECT op FROM temp.velmora_current WHERE op IS NOT NULL"));
    return current.ok() && current.next() ? current.integer(0) : 0;
}

void ChangeLog::end() {
    db_.setBeforeFirstWrite({});
    if (!active()) return;
    // A number taken by writes rolled back since went back with them.
    if (const qint64 op = currentOp()) {
        Stmt changed(db_, QStringLiteral("SELECT 1 FROM velmora_changes WHERE op = ? LIMIT 1"));
        changed.bindInt(1, op);
        if (changed.next()) db_.exec(QStringLiteral("UPDATE velmora_changes SET state = 2 WHERE state = 1"));
    }
    db_.exec(QStringLiteral("DELETE FROM temp.velmora_current"));
}

namespace {

LoggedOperation firstOperation(const Db& db, const QString& order, int state) {
    if (!hasTable(db, kChangesTable)) return {};
    Stmt find(db, QStringLiteral("SELECT op, op_name, at FROM velmora_changes WHERE state = ? ORDER BY op %1 LIMIT 1")
                      .arg(order));
    find.bindInt(1, state);
    if (!find.next()) return {};
    return {find.integer(0), find.text(1), find.text(2)};
}

}  // namespace

LoggedOperation ChangeLog::lastDone() const { return firstOperation(db_, QStringLiteral("DESC"), 0); }

LoggedOperation ChangeLog::nextRedo() const { return firstOperation(db_, QStringLiteral("ASC"), 1); }

bool ChangeLog::undo(QString* error, StepReport* report) { return step(false, error, report); }

bool ChangeLog::redo(QString* error, StepReport* report) { return step(true, error, report); }

bool ChangeLog::step(bool forward, QString* error, StepReport* report) {
    const LoggedOperation op = forward ? nextRedo() : lastDone();
    if (!op.valid()) {
        if (error) *error = forward ? QStringLiteral("没有可以重做的修改") : QStringLiteral("没有可以撤销的修改");
        return false;
    }
    return apply(op, forward, error, report);
}

namespace {

// The log lies in the book, where anyone with the file can write it. A line is
// taken only where it touches what a logged operation could have written: a
// student's cells in 地址薄 or a line of the exam tables beside them, never a key,
// never another table.
struct TableRules {
    bool known = false;
    QHash<QString, int> columns;  // by the exact name the table gives it
    QSet<QString> keys;           // columns no single cell change may touch
    QString rowidColumn;          // the column that is the record's key itself, if any
    std::optional<BookLayout> layout;
};

bool refusedAsData(int code) {
    switch (code & 0xff) {
        case SQLITE_ERROR:
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_TOOBIG:
        case SQLITE_RANGE:
            return true;
        default:
            return false;
    }
}

// Applies a step's lines as they are read: a cell at a time, a whole record once
// its lines are together. What it cannot apply is skipped and told; only a failure
// of the file itself stops it.
class StepApplier {
public:
    StepApplier(Db& db, bool forward, ChangeLog::StepReport* report) : db_(db), forward_(forward), report_(report) {}

    bool line(LoggedChange c, QString* error) {
        if (c.kind == QStringLiteral("update")) return flush(error) && update(c, error);
        if (c.kind != QStringLiteral("insert") && c.kind != QStringLiteral("delete")) {
            skip(c, QStringLiteral("记录的种类不明"));
            return true;
        }
        if (!group_.isEmpty() && (group_.first().table != c.table || group_.first().rowKey != c.rowKey ||
                                  group_.first().kind != c.kind || groupLines_ >= groupLimit(c.table))) {
            if (!flush(error)) return false;
        }
        ++groupLines_;
        group_ << std::move(c);
        return true;
    }

    bool flush(QString* error) {
        if (group_.isEmpty()) return true;
        const bool ok = record(error);
        group_.clear();
        groupLines_ = 0;
        return ok;
    }

private:
    const TableRules& rules(const QString& table) {
        auto found = rules_.find(table);
        if (found != rules_.end()) return *found;
        // Any other name is answered without a look at the book and without being
        // kept: a log of a million made-up names costs no memory.
        static const TableRules unknown;
        if (!loggedTables().contains(table)) return unknown;
        TableRules r;
        if (hasTable(db_, table)) {
            Stmt info(db_, QStringLiteral("SELECT name, upper(type), pk FROM pragma_table_info(?) ORDER BY cid"));
            info.bindText(1, table);
            int keyColumns = 0;
            QString soleKey;
            QString soleKeyType;
            for (int i = 0; info.next(); ++i) {
                const QString name = info.text(0);
                r.columns.insert(name, i);
                if (info.integer(2) > 0) {
                    r.keys.insert(name);
                    ++keyColumns;
                    soleKey = name;
                    soleKeyType = info.text(1);
                }
            }
            if (keyColumns == 1 && soleKeyType == QStringLiteral("INTEGER")) r.rowidColumn = soleKey;
            if (table == kGradeTable) {
                r.keys.insert(QStringLiteral("Au_ID"));
                // A record's other key columns (au_id, col of the exam tables) may
                // come back with it; 地址薄's key is its record number, checked below.
                QList<FieldDef> fields;
                if (readFields(db_, table, &fields, nullptr)) r.layout = BookLayout::of(fields);
            }
            r.known = !r.columns.isEmpty() && (table != kGradeTable || r.layout);
        }
        return *rules_.insert(table, r);
    }

    // A record has at most one line per column; more are a damaged log.
    int groupLimit(const QString& table) { return std::max<int>(1, int(rules(table).columns.size())) + 1; }

    // The value a line puts into a cell, or false with why it may not.
    bool checked(const TableRules& r, const QString& table, const QString& column, const QVariant& in, QVariant* out,
                 QString* why) {
        if (in.typeId() == QMetaType::QByteArray) {
            *why = QStringLiteral("值不是数字或文字");
            return false;
        }
        if (r.layout) return r.layout->check(r.columns.value(column), in, out, why);
        if (table == kStatusTable && column == QStringLiteral("status") && !in.isNull()) {
            static const QStringList statuses = {QStringLiteral("缺考"), QStringLiteral("免考"), QStringLiteral("缓考"),
                                                 QStringLiteral("作弊")};
            if (!statuses.contains(in.toString())) {
                *why = QStringLiteral("“%1”不是考试状态").arg(in.toString().left(20));
                return false;
            }
        }
        *out = in;
        return true;
    }

    Stmt& statement(const QString& sql) {
        auto& stmt = statements_[sql];
        if (!stmt) stmt = std::make_shared<Stmt>(db_, sql);
        stmt->reset();
        return *stmt;
    }

    // After a statement failed: the line is skipped when its data was refused,
    // the whole step stops when the file was.
    bool failed(const Stmt& stmt, const LoggedChange& c, QString* error) {
        if (stmt.ok() && refusedAsData(stmt.errorCode())) {
            skip(c, stmt.error());
            return true;
        }
        if (error) *error = stmt.explained(forward_ ? QStringLiteral("重做") : QStringLiteral("撤销"));
        return false;
    }

    bool update(const LoggedChange& c, QString* error) {
        const TableRules& r = rules(c.table);
        if (!r.known) {
            skip(c, QStringLiteral("表“%1”不能撤销").arg(c.table.left(40)));
            return true;
        }
        if (!r.columns.contains(c.column) || r.keys.contains(c.column)) {
            skip(c, QStringLiteral("列“%1”不能撤销").arg(c.column.left(40)));
            return true;
        }
        QVariant value;
        QString why;
        if (!checked(r, c.table, c.column, forward_ ? c.newValue : c.oldValue, &value, &why)) {
            skip(c, why);
            return true;
        }
        // One statement per column, made once: a step of a million lines prepares a handful.
        auto& made = updates_[c.table][c.column];
        if (!made)
            made = std::make_shared<Stmt>(db_, QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                                                   .arg(quoteIdentifier(c.table), quoteIdentifier(c.column)));
        Stmt& set = *made;
        set.reset();
        set.bind(1, value);
        set.bindInt(2, c.rowKey);
        if (!set.run()) return failed(set, c, error);
        if (sqlite3_changes(db_.handle()) == 0) {
            skip(c, QStringLiteral("这条记录已经不在"));
            return true;
        }
        applied();
        return true;
    }

    bool record(QString* error) {
        const LoggedChange& c = group_.first();
        const TableRules& r = rules(c.table);
        auto skipAll = [&](const QString& why) {
            for (const LoggedChange& line : group_) skip(line, why);
            return true;
        };
        if (!r.known) return skipAll(QStringLiteral("表“%1”不能撤销").arg(c.table.left(40)));
        const bool recreate = (c.kind == QStringLiteral("insert")) == forward_;
        if (!recreate) {
            Stmt& remove = statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(c.table)));
            remove.bindInt(1, c.rowKey);
            if (!remove.run()) return failed(remove, c, error);
            if (sqlite3_changes(db_.handle()) == 0) return skipAll(QStringLiteral("这条记录已经不在"));
            for (int k = 0; k < group_.size(); ++k) applied();
            return true;
        }
        QStringList columns{QStringLiteral("rowid")};
        QList<QVariant> values;
        QSet<QString> seen;
        for (const LoggedChange& line : group_) {
            if (!r.columns.contains(line.column) || seen.contains(line.column))
                return skipAll(QStringLiteral("列“%1”不能撤销").arg(line.column.left(40)));
            seen.insert(line.column);
            const QVariant in = forward_ ? line.newValue : line.oldValue;
            QVariant value = in;
            QString why;
            const bool recordKey = line.column == r.rowidColumn || (r.layout && line.column == QStringLiteral("Au_ID"));
            if (recordKey) {
                // The record comes back under its own key and no other.
                bool whole = false;
                if (in.toLongLong(&whole) != c.rowKey || !whole || in.typeId() == QMetaType::QByteArray)
                    return skipAll(QStringLiteral("记录的编号不符"));
            } else if (!checked(r, c.table, line.column, in, &value, &why)) {
                return skipAll(why);
            }
            columns << quoteIdentifier(line.column);
            values << value;
        }
        Stmt& insert = statement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(quoteIdentifier(c.table), columns.join(QLatin1Char(',')),
                                          QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))));
        insert.bindInt(1, c.rowKey);
        for (int k = 0; k < values.size(); ++k) insert.bind(k + 2, values[k]);
        if (!insert.run()) {
            if (!insert.ok() || !refusedAsData(insert.errorCode())) return failed(insert, c, error);
            return skipAll(insert.error());
        }
        for (int k = 0; k < group_.size(); ++k) applied();
        return true;
    }

    void applied() {
        if (report_) ++report_->applied;
    }

    void skip(const LoggedChange& c, const QString& why) {
        if (!report_) return;
        ++report_->skipped;
        if (report_->reasons.size() < ChangeLog::StepReport::kReasonsKept)
            report_->reasons << QStringLiteral("%1 第 %2 号 %3：%4")
                                    .arg(c.table.left(40))
                                    .arg(c.rowKey)
                                    .arg(c.column.left(40), why);
    }

    Db& db_;
    bool forward_;
    ChangeLog::StepReport* report_;
    QHash<QString, TableRules> rules_;
    QHash<QString, std::shared_ptr<Stmt>> statements_;
    QHash<QString, QHash<QString, std::shared_ptr<Stmt>>> updates_;
    QList<LoggedChange> group_;
    int groupLines_ = 0;
};

}  // namespace

bool ChangeLog::mayRewrite(QString* error) const {
    if (db_.readOnly()) {
        if (error) *error = QStringLiteral("成绩册是只读的");
        return false;
    }
    if (active()) {
        if (error) *error = QStringLiteral("另一项修改正在进行");
        return false;
    }
    return true;
}

bool ChangeLog::apply(const LoggedOperation& op, bool forward, QString* error, StepReport* report) {
    if (!mayRewrite(error)) return false;
    const int from = forward ? 1 : 0;
    {
        Stmt count(db_, QStringLiteral("SELECT count(*) FROM velmora_changes WHERE op = ? AND state = ?"));
        count.bindInt(1, op.id);
        count.bindInt(2, from);
        if (!count.next()) {
            if (error) *error = count.error();
            return false;
        }
        if (count.integer(0) > kMaxStepLines) {
            if (error)
                *error = QStringLiteral("“%1”改动了 %2 处，超过一次%3能处理的 %4 处，没有%3")
                             .arg(op.name)
                             .arg(count.integer(0))
                             .arg(forward ? QStringLiteral("重做") : QStringLiteral("撤销"))
                             .arg(kMaxStepLines);
            return false;
        }
    }
    // A step is not itself logged: the logging triggers would only run empty for
    // each line. They live on this connection alone, and the next operation makes
    // them again.
    if (!dropTriggers(error)) return false;
    StepReport local;
    StepReport& outcome = report ? *report : local;
    outcome = StepReport();
    Transaction transaction(db_, Transaction::Lock::Immediate);
    if (!transaction.active()) {
        if (error) *error = transaction.beginError();
        return false;
    }
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        transaction.rollback();
        outcome = StepReport();
        return false;
    };
    {
        // Read as applied, in the order of the index: a large operation is never
        // held in memory whole.
        StepApplier applier(db_, forward, &outcome);
        Stmt read(db_, QStringLiteral("SELECT tbl, row_key, kind, col, old_value, new_value FROM velmora_changes "
                                      "WHERE op = ? AND state = ? ORDER BY id %1")
                           .arg(forward ? QStringLiteral("ASC") : QStringLiteral("DESC")));
        read.bindInt(1, op.id);
        read.bindInt(2, from);
        QString why;
        while (read.next()) {
            LoggedChange c;
            c.table = read.text(0);
            c.rowKey = read.integer(1);
            c.kind = read.text(2);
            c.column = read.text(3);
            c.oldValue = read.value(4);
            c.newValue = read.value(5);
            if (!applier.line(std::move(c), &why)) return fail(why);
        }
        if (read.failed()) return fail(read.explained(forward ? QStringLiteral("重做") : QStringLiteral("撤销")));
        if (!applier.flush(&why)) return fail(why);
    }
    Stmt mark(db_, QStringLiteral("UPDATE velmora_changes SET state = ? WHERE op = ? AND state = ?"));
    mark.bindInt(1, forward ? 0 : 1);
    mark.bindInt(2, op.id);
    mark.bindInt(3, from);
    if (!mark.run()) return fail(mark.error());
    if (QString why; !transaction.commit(&why)) return fail(why);
    return true;
}

bool ChangeLog::clear(QString* error) {
    if (!mayRewrite(error)) return false;
    if (!hasTable(db_, kChangesTable)) return true;
    // The logging triggers write into the table: they go first, and the next
    // operation makes both again.
    if (!dropTriggers(error)) return false;
    // The pages the log leaves are written over, whatever SQLite was built to do.
    if (!db_.exec(QStringLiteral("PRAGMA secure_delete = ON"), error)) return false;
    Transaction write(db_);
    return db_.exec(QStringLiteral("DROP TABLE velmora_changes"), error) && write.commit(error);
}

QList<LoggedChange> ChangeLog::history(const QString& table, std::optional<qint64> rowKey, const QString& column,
                                       int limit) const {
    QList<LoggedChange> lines;
    if (!hasTable(db_, kChangesTable)) return lines;
    QString where = QStringLiteral("tbl = ?1");
    if (rowKey) where += QStringLiteral(" AND row_key = ?2");
    if (!column.isEmpty()) where += QStringLiteral(" AND col = ?3");
    Stmt read(db_, QStringLiteral("SELECT op, op_name, at, tbl, row_key, kind, col, old_value, new_value, state "
                                  "FROM velmora_changes WHERE %1 ORDER BY id DESC LIMIT ?4")
                       .arg(where));
    read.bindText(1, table);
    if (rowKey) read.bindInt(2, *rowKey);
    if (!column.isEmpty()) read.bindText(3, column);
    read.bindInt(4, limit);
    while (read.next()) {
        lines << LoggedChange{read.integer(0), read.text(1), read.text(2),  read.text(3),  read.integer(4),
                              read.text(5),    read.text(6), read.value(7), read.value(8), int(read.integer(9))};
    }
    return lines;
}

ChangeLog::Operation::Operation(Db* db, const QString& name) : db_(db) {
    if (!db_ || db_->readOnly()) return;
    ChangeLog log(*db_);
    if (log.active()) return;
    started_ = log.begin(name);
}

ChangeLog::Operation::~Operation() {
    if (started_) ChangeLog(*db_).end();
}

}  // namespace velmora

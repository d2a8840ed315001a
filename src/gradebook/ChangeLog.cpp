#include "gradebook/ChangeLog.h"

#include <QDateTime>
#include <QStringList>

#include "gradebook/ExamTables.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// The tables whose changes the teacher can take back: the marks and students,
// the exam overlay's statuses and exact marks beside them, and the students' 选科.
const QStringList& loggedTables() {
    static const QStringList tables = {kGradeTable, kStatusTable, kExactMarkTable, kChoiceTable};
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

// One log line per column, for a record inserted (NEW) or deleted (OLD).
QString wholeRecordLines(const QString& table, const QStringList& columns, bool inserted) {
    const QString record = inserted ? QStringLiteral("NEW") : QStringLiteral("OLD");
    QString body;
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
                       "BEGIN INSERT INTO velmora_changes (op, op_name, at, tbl, row_key, kind, col, old_value, "
                       "new_value) SELECT op, name, at, %4, NEW.rowid, 'update', %5, OLD.%2, NEW.%2 "
                       "FROM velmora_current; END;")
                       .arg(triggerName(t, QStringLiteral("u%1").arg(i)), c, on, literal(table), literal(columns[i]));
        }
        sql += QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN %3 END;")
                   .arg(triggerName(t, QStringLiteral("d")), on, wholeRecordLines(table, columns, false));
        sql += QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END;")
                   .arg(triggerName(t, QStringLiteral("i")), on, wholeRecordLines(table, columns, true));
        if (!db_.exec(sql, error)) return false;
    }
    return true;
}

bool ChangeLog::begin(const QString& name, QString* error) {
    if (db_.readOnly()) {
        if (error) *error = QStringLiteral("成绩册是只读的");
        return false;
    }
    static const QString tables = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS velmora_changes (id INTEGER PRIMARY KEY, op INTEGER NOT NULL, "
        "op_name TEXT NOT NULL, at TEXT NOT NULL, tbl TEXT NOT NULL, row_key INTEGER NOT NULL, "
        "kind TEXT NOT NULL CHECK (kind IN ('update', 'insert', 'delete')), col TEXT NOT NULL, "
        "old_value ANY, new_value ANY, state INTEGER NOT NULL DEFAULT 0) STRICT;"
        "CREATE INDEX IF NOT EXISTS velmora_changes_op ON velmora_changes (op, state);"
        "CREATE INDEX IF NOT EXISTS velmora_changes_row ON velmora_changes (tbl, row_key);"
        "CREATE INDEX IF NOT EXISTS velmora_changes_col ON velmora_changes (tbl, col);"
        "CREATE TEMP TABLE IF NOT EXISTS velmora_current (op INTEGER, name TEXT, at TEXT);"
        "DELETE FROM temp.velmora_current;");
    if (!db_.exec(tables, error) || !installTriggers(error)) return false;
    Stmt next(db_, QStringLiteral("SELECT coalesce(max(op), 0) + 1 FROM velmora_changes"));
    if (!next.next()) {
        if (error) *error = next.error();
        return false;
    }
    Stmt start(db_, QStringLiteral("INSERT INTO temp.velmora_current VALUES (?, ?, ?)"));
    start.bindInt(1, next.integer(0));
    start.bindText(2, name);
    start.bindText(3, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!start.run()) {
        if (error) *error = start.error();
        return false;
    }
    return true;
}

void ChangeLog::end() {
    Stmt current(db_, QStringLiteral("SELECT op FROM temp.velmora_current"));
    if (!current.next()) return;
    const qint64 op = current.integer(0);
    current.reset();
    Stmt changed(db_, QStringLiteral("SELECT 1 FROM velmora_changes WHERE op = ? LIMIT 1"));
    changed.bindInt(1, op);
    if (changed.next()) db_.exec(QStringLiteral("UPDATE velmora_changes SET state = 2 WHERE state = 1"));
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

bool ChangeLog::undo(QString* error) { return step(false, error); }

bool ChangeLog::redo(QString* error) { return step(true, error); }

bool ChangeLog::step(bool forward, QString* error) {
    const LoggedOperation op = forward ? nextRedo() : lastDone();
    if (!op.valid()) {
        if (error) *error = forward ? QStringLiteral("没有可以重做的修改") : QStringLiteral("没有可以撤销的修改");
        return false;
    }
    return apply(op, forward, error);
}

bool ChangeLog::apply(const LoggedOperation& op, bool forward, QString* error) {
    if (db_.readOnly()) {
        if (error) *error = QStringLiteral("成绩册是只读的");
        return false;
    }
    if (active()) {
        if (error) *error = QStringLiteral("另一项修改正在进行");
        return false;
    }
    QList<LoggedChange> changes;
    {
        Stmt read(db_, QStringLiteral("SELECT tbl, row_key, kind, col, old_value, new_value FROM velmora_changes "
                                      "WHERE op = ? ORDER BY id %1")
                           .arg(forward ? QStringLiteral("ASC") : QStringLiteral("DESC")));
        read.bindInt(1, op.id);
        while (read.next()) {
            LoggedChange c;
            c.table = read.text(0);
            c.rowKey = read.integer(1);
            c.kind = read.text(2);
            c.column = read.text(3);
            c.oldValue = read.value(4);
            c.newValue = read.value(5);
            changes << c;
        }
        if (read.failed()) {
            if (error) *error = read.error();
            return false;
        }
    }
    if (!db_.exec(QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        db_.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    for (int i = 0; i < changes.size();) {
        const LoggedChange& c = changes[i];
        const QString table = quoteIdentifier(c.table);
        if (c.kind == QStringLiteral("update")) {
            Stmt set(db_, QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, quoteIdentifier(c.column)));
            set.bind(1, forward ? c.newValue : c.oldValue);
            set.bindInt(2, c.rowKey);
            if (!set.run()) return fail(set.explained(QStringLiteral("撤销")));
            ++i;
            continue;
        }
        // A whole record: its lines stand together.
        int end = i;
        while (end < changes.size() && changes[end].table == c.table && changes[end].rowKey == c.rowKey &&
               changes[end].kind == c.kind)
            ++end;
        const bool recreate = (c.kind == QStringLiteral("insert")) == forward;
        if (recreate) {
            QStringList columns{QStringLiteral("rowid")};
            QStringList marks{QStringLiteral("?")};
            for (int k = i; k < end; ++k) {
                columns << quoteIdentifier(changes[k].column);
                marks << QStringLiteral("?");
            }
            Stmt insert(db_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
            insert.bindInt(1, c.rowKey);
            for (int k = i; k < end; ++k) insert.bind(k - i + 2, forward ? changes[k].newValue : changes[k].oldValue);
            if (!insert.run()) return fail(insert.explained(QStringLiteral("撤销")));
        } else {
            Stmt remove(db_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table));
            remove.bindInt(1, c.rowKey);
            if (!remove.run()) return fail(remove.explained(QStringLiteral("撤销")));
        }
        i = end;
    }
    Stmt mark(db_, QStringLiteral("UPDATE velmora_changes SET state = ? WHERE op = ?"));
    mark.bindInt(1, forward ? 0 : 1);
    mark.bindInt(2, op.id);
    if (!mark.run()) return fail(mark.error());
    if (!db_.exec(QStringLiteral("COMMIT"), error)) return fail(error ? *error : QString());
    return true;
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

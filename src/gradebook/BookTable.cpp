/*
 * Reads the grade table in the order set by setOrder(), fetching only the columns asked for.
 * scan() selects the row key and those columns and calls the fold for each row with a Row, which
 * reads from the statement's current position through a map from field to result column. textsOf()
 * looks up one column for given keys, and count() counts the rows. BestNine keeps the nine highest
 * marks offered to it, and its keys() have the form that textsOf() takes.
 */
#include "gradebook/BookTable.h"

#include <QLocale>
#include <sqlite3.h>

#include <cstring>

#include "gradebook/Sqlite.h"

namespace velmora {

BookTable::BookTable(const Db& db, const BookLayout& layout, const QString& rowKeySql)
    : db_(db), layout_(layout), rowKey_(rowKeySql) {}

void BookTable::setOrder(const QString& sortColumn, bool descending, const QString& collation) {
    sortColumn_ = sortColumn;
    descending_ = descending;
    collation_ = collation;
}

// Sorting by 总分 downwards gives ORDER BY "总分" DESC and then the first column, which stays
// ascending in either direction. COLLATE belongs to the column and so stands before the direction.
QString BookTable::orderSql() const {
    const QString first = quoteIdentifier(layout_.fields.isEmpty() ? QStringLiteral("Au_ID") : layout_.fields[0].name);
    if (sortColumn_.isEmpty()) return QStringLiteral(" ORDER BY ") + first;
    // Equal values keep the order in which the students were entered.
    return QStringLiteral(" ORDER BY %1 %2, %3")
        .arg(quoteIdentifier(sortColumn_) +
                 (collation_.isEmpty() ? QString() : QStringLiteral(" COLLATE ") + quoteIdentifier(collation_)),
             descending_ ? QStringLiteral("DESC") : QStringLiteral("ASC"), first);
}

// scan() puts the row key first in its SELECT, so it is result column 0.
long long BookTable::Row::key() const { return sqlite3_column_int64(stmt_, 0); }

// As in the other readers, field must be one of those given to scan(); the rest map to -1, which
// is no result column.
bool BookTable::Row::isNull(int field) const {
    return sqlite3_column_type(stmt_, (*column_)[size_t(field)]) == SQLITE_NULL;
}

// Asks for the type of the stored value, not of the column: SQLite may hold text in a column
// declared as a number.
bool BookTable::Row::isNumber(int field) const {
    const int type = sqlite3_column_type(stmt_, (*column_)[size_t(field)]);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

double BookTable::Row::number(int field) const { return sqlite3_column_double(stmt_, (*column_)[size_t(field)]); }

long long BookTable::Row::integer(int field) const { return sqlite3_column_int64(stmt_, (*column_)[size_t(field)]); }

QUtf8StringView BookTable::Row::utf8(int field) const {
    const int c = (*column_)[size_t(field)];
    // The text is fetched before its length, since fetching may convert the value and the length
    // is that of the converted text. The view points into SQLite's memory and is good only until
    // the statement moves on.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
    return text ? QUtf8StringView(text, sqlite3_column_bytes(stmt_, c)) : QUtf8StringView();
}

QString BookTable::Row::text(int field) const {
    const int c = (*column_)[size_t(field)];
    switch (sqlite3_column_type(stmt_, c)) {
        case SQLITE_NULL:
            return QString();
        // Qt writes 85.0 as "85", where SQLite's own conversion would give "85.0".
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, c)).toString();
        default:
            return utf8(field).toString();
    }
}

QVariant BookTable::Row::value(int field) const { return columnValue(stmt_, (*column_)[size_t(field)]); }

// Tells an empty cell, a number and other content apart, so a caller need not take a missing mark
// for a zero.
MarkValue BookTable::Row::mark(int field) const {
    const int c = (*column_)[size_t(field)];
    switch (sqlite3_column_type(stmt_, c)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return {MarkValue::Kind::Number, double(sqlite3_column_int64(stmt_, c))};
        case SQLITE_FLOAT:
            return {MarkValue::Kind::Number, sqlite3_column_double(stmt_, c)};
        default: {
            // A text cell counts only when it holds a plain number.
            bool ok = false;
            // The C locale makes the result independent of the user's settings: " 85.5 " gives
            // 85.5, while "缺考" or an empty text gives NotANumber.
            const double v = QLocale::c().toDouble(utf8(field).toString().trimmed(), &ok);
            return ok ? MarkValue{MarkValue::Kind::Number, v} : MarkValue{MarkValue::Kind::NotANumber, 0};
        }
    }
}

// An empty cell counts as formal. The UTF-8 bytes are compared directly, which spares a QString
// for each row.
bool BookTable::Row::formal(int field) const {
    static const QByteArray formalText = QStringLiteral("正式").toUtf8();
    if (isNull(field)) return true;
    const QUtf8StringView t = utf8(field);
    return t.size() == formalText.size() && std::memcmp(t.data(), formalText.constData(), size_t(t.size())) == 0;
}

// The Row is reused and is valid only inside the fold. A fold that returns false stops the reading
// early, and that still counts as success.
bool BookTable::scan(const QList<int>& fields, const std::function<bool(const Row&)>& fold, QString* error) const {
    std::vector<int> column(size_t(layout_.count()), -1);
    QStringList names{rowKey_};
    for (int f : fields) {
        // A field asked for twice is selected once: fields 5, 2, 5 give column[5] = 1 and
        // column[2] = 2, after the key at 0.
        if (column[size_t(f)] >= 0) continue;
        column[size_t(f)] = int(names.size());
        names << quoteIdentifier(layout_.fields[f].name);
    }
    Stmt select(db_, QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), quoteIdentifier(kGradeTable)) +
                         orderSql());
    Row row;
    row.column_ = &column;
    row.stmt_ = select.handle();
    while (select.next()) {
        if (!fold(row)) return true;
        ++row.ordinal_;
    }
    // next() returns false at the end as well as on an error, so the two are told apart here.
    if (select.failed() || !select.ok()) {
        if (error) *error = select.explained(QStringLiteral("读取"));
        return false;
    }
    return true;
}

// Gives one text per key, in the order of keys. A row that is not found or cannot be read adds an
// empty string, so positions still match.
QStringList BookTable::textsOf(int field, const std::vector<long long>& keys, QString* error) const {
    QStringList texts;
    Stmt select(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                         .arg(quoteIdentifier(layout_.fields[field].name), quoteIdentifier(kGradeTable), rowKey_));
    for (long long key : keys) {
        select.reset();
        select.bindInt(1, key);
        texts << (select.next() ? select.text(0) : QString());
        if (select.failed() && error) *error = select.explained(QStringLiteral("读取"));
    }
    return texts;
}

// -1 means the count failed; 0 is an empty table.
long long BookTable::count(QString* error) const {
    Stmt select(db_, QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(kGradeTable)));
    if (select.next()) return select.integer(0);
    if (error) *error = select.explained(QStringLiteral("读取"));
    return -1;
}

QList<int> BookTable::allFields() const {
    QList<int> fields;
    for (int i = 0; i < layout_.count(); ++i) fields << i;
    return fields;
}

void BestNine::offer(float mark, int ordinal, long long key) {
    // Written as a negation so that NaN is turned away together with zero and negative marks.
    if (!(mark > 0)) return;
    // With nine held and 90 the lowest, another 90 is refused, while 91 goes in and the last entry
    // drops out.
    if (best_.size() == 9 && !(mark > best_.back().mark)) return;
    // Later rows go after equal marks, so the earliest of equals stays ahead.
    auto at = best_.begin();
    while (at != best_.end() && at->mark >= mark) ++at;
    best_.insert(at, {mark, ordinal, key});
    if (best_.size() > 9) best_.pop_back();
}

// Highest mark first; fewer than nine keys when fewer positive marks were offered.
std::vector<long long> BestNine::keys() const {
    std::vector<long long> out;
    for (const Entry& e : best_) out.push_back(e.key);
    return out;
}

}  // namespace velmora

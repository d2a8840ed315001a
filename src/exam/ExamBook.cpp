/*
 * Keeps what the classic grade columns cannot hold, in tables of its own: exam settings, a status
 * such as 缺考 for a cell, and marks with one decimal, stored as tenths. ExamBook::load reads them
 * into memory, and statusAt, markAt and cellText combine them with the classic cell, which wins
 * whenever the two disagree. For a typed text, readMarkInput judges its meaning, typedCell works
 * out what has to be stored, and writeMarkCell changes the tables and the classic cell in one
 * transaction before it updates the ExamBook. Code that adds a way to write marks must keep both
 * sides in step like that.
 */
#include "exam/ExamBook.h"

#include <algorithm>
#include <QLocale>
#include <QStringList>
#include <cmath>
#include <numeric>

#include "core/Numbers.h"
#include "gradebook/ExamTables.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// A status with the word shown and stored for it and the one-letter code that may be typed
// instead.
struct StatusName {
    MarkStatus status;
    const char16_t* word;
    char16_t code;
};
// The word is also the stored form: statusWord writes it into velmora_status and load reads it
// back through statusFromText. Changing a word here would make load skip the rows already stored
// with the old one.
constexpr StatusName kStatuses[] = {
    {MarkStatus::Absent, u"缺考", u'Q'},
    {MarkStatus::Exempt, u"免考", u'M'},
    {MarkStatus::Deferred, u"缓考", u'H'},
    {MarkStatus::Voided, u"作弊", u'Z'},
};

// Columns the commands fill in; a teacher never types a mark or a status there.
const QStringList& computedColumns() {
    static const QStringList names = {QStringLiteral("总分"), QStringLiteral("名次"), QStringLiteral("不及科目"),
                                      QStringLiteral("平均"), QStringLiteral("总平")};
    return names;
}

// Used for stored values and for messages alike; fifteen digits show 0.3 as "0.3" and not with its
// binary error.
QString number(double value) { return QString::number(value, 'g', 15); }

QString joined(const QList<double>& values) {
    QStringList parts;
    for (double v : values) parts << number(v);
    return parts.join(QLatin1Char(','));
}

// The inverse of joined, taken whole or not at all: "90,80,x,60", or three values where four are
// expected, gives the fallback and never a partly read list.
QList<double> numbers(const QString& text, const QList<double>& fallback, int count) {
    QList<double> out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const double v = QLocale::c().toDouble(part, &ok);
        if (!ok) return fallback;
        out << v;
    }
    return out.size() == count ? out : fallback;
}

// A missing key reads as an empty text, which is no number, so it gives the fallback just as a
// damaged value does.
double real(const QHash<QString, QString>& values, const QString& key, double fallback) {
    bool ok = false;
    const double v = QLocale::c().toDouble(values.value(key), &ok);
    return ok ? v : fallback;
}

// The position is the numeric value of GradeMode: saveExamSettings indexes with it and load casts
// the index back. The order must follow the enum, and the words are what books have stored.
const char16_t* const kModes[] = {u"none", u"share", u"rank"};

// Checks four limits against 0 to top and against each other, for percentages as well as marks;
// unit and where only shape the message. error is written without a test here, so it must not be
// null.
bool inOrder(const Thresholds& t, const QString& unit, double top, const QString& where, QString* error) {
    const QString prefix = where.isEmpty() ? QString() : where + QStringLiteral("：");
    const std::pair<double, const char16_t*> named[] = {
        {t.excellent, u"优秀"}, {t.good, u"良好"}, {t.pass, u"及格"}, {t.low, u"低分"}};
    for (const auto& [value, name] : named) {
        if (!std::isfinite(value) || value < 0 || value > top) {
            *error = QStringLiteral("%1%2线 %3%4 不在 0 到 %5%4 之间。")
                         .arg(prefix, QString::fromUtf16(name), number(value), unit, number(top));
            return false;
        }
    }
    // Only a rising step is refused. Equal neighbours pass, so 及格 and 低分 may both be 60.
    for (int i = 0; i + 1 < 4; ++i) {
        if (named[i].first < named[i + 1].first) {
            *error = QStringLiteral("%1%2线 %3%4 高于%5线 %6%4，应当 优秀 ≥ 良好 ≥ 及格 ≥ 低分。")
                         .arg(prefix, QString::fromUtf16(named[i + 1].second), number(named[i + 1].first), unit,
                              QString::fromUtf16(named[i].second), number(named[i].first));
            return false;
        }
    }
    return true;
}

// Runs one statement with its values bound in order; SQLite counts parameters from 1, the list
// from 0. error may be null.
bool run(Db& db, const QString& sql, const QVariantList& values, QString* error) {
    Stmt stmt(db, sql);
    for (int i = 0; i < values.size(); ++i) stmt.bind(i + 1, values[i]);
    if (stmt.ok() && stmt.run()) return true;
    if (error) *error = stmt.error();
    return false;
}

}  // namespace

QString statusWord(MarkStatus status) {
    for (const auto& s : kStatuses)
        if (s.status == status) return QString::fromUtf16(s.word);
    return {};
}

// Takes the exact word or the single code letter in either case, blanks around it aside: "q" and "
// 缺考 " both mean Absent. A longer text that merely contains the word does not match.
std::optional<MarkStatus> statusFromText(const QString& text) {
    const QString t = text.trimmed();
    for (const auto& s : kStatuses) {
        if (t == QString::fromUtf16(s.word)) return s.status;
        if (t.size() == 1 && t.at(0).toUpper() == QChar(s.code)) return s.status;
    }
    return std::nullopt;
}

// Accepts further short words on top of statusFromText. readMarkInput and load do not use this
// looser reading, so "缺" typed into a cell is not taken as a status there.
std::optional<MarkStatus> statusFromSource(const QString& text) {
    if (auto status = statusFromText(text)) return status;
    static const std::pair<const char16_t*, MarkStatus> kShortWords[] = {
        {u"缺", MarkStatus::Absent},   {u"缺席", MarkStatus::Absent},   {u"免", MarkStatus::Exempt},
        {u"缓", MarkStatus::Deferred}, {u"舞弊", MarkStatus::Voided}};
    const QString t = text.trimmed();
    for (const auto& [word, status] : kShortWords)
        if (t == QString::fromUtf16(word)) return status;
    return std::nullopt;
}

// Gives "缺考 Q、免考 M、缓考 H、作弊 Z", which readMarkInput puts into its refusal of a text that is no
// mark.
QString statusCodesText() {
    QStringList parts;
    for (const auto& s : kStatuses) parts << QString::fromUtf16(s.word) + QLatin1Char(' ') + QChar(s.code);
    return parts.join(QStringLiteral("、"));
}

QChar letterAt(int index) { return QChar(u'A' + index); }

// The lower limits of A to D in percent. E has none, since it takes whatever falls below D, hence
// one entry fewer than there are letters.
QList<double> ExamSettings::defaultLetterShares() {
    QList<double> shares;
    shares << 90 << 80 << 70 << 60;
    return shares;
}

// The shares of A to E in percent; they add up to 100, as validateSettings demands.
QList<double> ExamSettings::defaultRankShares() {
    QList<double> shares;
    shares << 15 << 35 << 35 << 13 << 2;
    return shares;
}

// Fixed limits of a subject replace the percentages as a whole. Otherwise each percentage is taken
// of the full marks, unrounded: with 150 full marks a pass share of 60 gives 90.
Thresholds ExamSettings::marksFor(const QString& column) const {
    if (auto it = fixedMarks.constFind(column); it != fixedMarks.constEnd()) return *it;
    const double full = fullMarksOf(column);
    return {shares.excellent * full / 100.0, shares.good * full / 100.0, shares.pass * full / 100.0,
            shares.low * full / 100.0};
}

// The smallest usual full mark that holds the highest mark: 130 gives 150. Above 750 it is the
// next multiple of ten, so 755 gives 760.
double proposedFullMarks(double highest) {
    for (double usual : {100.0, 120.0, 150.0, 160.0, 180.0, 200.0, 300.0, 750.0})
        if (highest <= usual) return usual;
    return std::ceil(highest / 10) * 10;
}

bool validateSettings(const ExamSettings& s, QString* error) {
    QString why;
    if (!inOrder(s.shares, QStringLiteral("%"), 100, QString(), &why)) {
        if (error) *error = why;
        return false;
    }
    for (auto it = s.fullMarks.constBegin(); it != s.fullMarks.constEnd(); ++it) {
        if (!std::isfinite(*it) || *it <= 0 || *it > 1000) {
            if (error) *error = QStringLiteral("%1：满分 %2 应大于 0、不超过 1000。").arg(it.key(), number(*it));
            return false;
        }
    }
    // Runs after the full marks were checked, because each subject's full marks are the upper
    // bound for its fixed limits.
    for (auto it = s.fixedMarks.constBegin(); it != s.fixedMarks.constEnd(); ++it) {
        if (!inOrder(*it, QStringLiteral("分"), s.fullMarksOf(it.key()), it.key(), &why)) {
            if (error) *error = why;
            return false;
        }
    }
    // The size test comes first and stops the condition before the four entries are read. The
    // message of inOrder is dropped, since it would name 优秀 and 及格 instead of the letters.
    if (s.letterShares.size() != kLetterCount - 1 ||
        !inOrder({s.letterShares[0], s.letterShares[1], s.letterShares[2], s.letterShares[3]}, QStringLiteral("%"),
                 100, QString(), &why)) {
        if (error) *error = QStringLiteral("等级 A-D 的得分率下限应在 0 到 100% 之间，且 A ≥ B ≥ C ≥ D。");
        return false;
    }
    const double total = std::accumulate(s.rankShares.begin(), s.rankShares.end(), 0.0);
    // Written as !(v >= 0) so that NaN counts as bad too; v < 0 would let it pass.
    const bool negative = std::any_of(s.rankShares.begin(), s.rankShares.end(), [](double v) { return !(v >= 0); });
    // The sum is compared with a small tolerance, because decimal shares such as 33.3 do not add
    // up exactly in binary.
    if (s.rankShares.size() != kLetterCount || negative || std::fabs(total - 100) > 1e-9) {
        if (error) *error = QStringLiteral("等级 A-E 的人数比例合计应为 100%%，现为 %1%。").arg(number(total));
        return false;
    }
    return true;
}

bool ExamBook::load(const Db& db, ExamBook* book, QString* error) {
    *book = ExamBook();
    // Each table is optional. One that is missing leaves its part of the fresh ExamBook at the
    // defaults, so a book without any of them loads successfully.
    if (hasTable(db, kExamTable)) {
        QHash<QString, QString> values;
        Stmt read(db, QStringLiteral("SELECT key, value FROM velmora_exam"));
        while (read.next()) values.insert(read.text(0), read.text(1));
        if (read.failed()) {
            if (error) *error = read.error();
            return false;
        }
        // Any stored row counts. This flag decides whether readMarkInput checks marks against the
        // full marks at all.
        book->hasSettings = !values.isEmpty();
        ExamSettings& s = book->settings;
        s.name = values.value(QStringLiteral("name"));
        s.date = values.value(QStringLiteral("date"));
        s.shares = {real(values, QStringLiteral("share.excellent"), 85), real(values, QStringLiteral("share.good"), 75),
                    real(values, QStringLiteral("share.pass"), 60), real(values, QStringLiteral("share.low"), 40)};
        // Only the word "absent" turns this off; a missing or unknown value counts as sat.
        s.voidedCountsAsSat = values.value(QStringLiteral("voided")) != QStringLiteral("absent");
        s.halfMarks = values.value(QStringLiteral("half_marks")) == QStringLiteral("1");
        s.hideRanks = values.value(QStringLiteral("hide_ranks")) == QStringLiteral("1");
        s.assignScheme = values.value(QStringLiteral("assign_scheme"));
        // A missing key means "share". A word that matches none of kModes leaves the mode that
        // ExamSettings starts with.
        const QString mode = values.value(QStringLiteral("grade_mode"), QStringLiteral("share"));
        for (int i = 0; i < 3; ++i)
            if (mode == QString::fromUtf16(kModes[i])) s.gradeMode = GradeMode(i);
        s.letterShares = numbers(values.value(QStringLiteral("letter_shares")), s.letterShares, kLetterCount - 1);
        s.rankShares = numbers(values.value(QStringLiteral("rank_shares")), s.rankShares, kLetterCount);
    }
    if (hasTable(db, kSubjectTable)) {
        Stmt read(db, QStringLiteral("SELECT col, full_marks, excellent, good, pass, low FROM velmora_subject"));
        // The fixed limits of a subject count only when all four are present; saveExamSettings
        // writes either all four or four NULLs. The full marks are taken in both cases.
        while (read.next()) {
            book->settings.fullMarks.insert(read.text(0), read.value(1).toDouble());
            if (!read.isNull(2) && !read.isNull(3) && !read.isNull(4) && !read.isNull(5))
                book->settings.fixedMarks.insert(read.text(0), {read.value(2).toDouble(), read.value(3).toDouble(),
                                                                read.value(4).toDouble(), read.value(5).toDouble()});
        }
    }
    if (hasTable(db, kStatusTable)) {
        Stmt read(db, QStringLiteral("SELECT au_id, col, status FROM velmora_status"));
        // A row whose text is no known status is skipped rather than failing the load.
        while (read.next())
            if (auto status = statusFromText(read.text(2)))
                book->statuses.insert({read.integer(0), read.text(1)}, *status);
    }
    if (hasTable(db, kExactMarkTable)) {
        Stmt read(db, QStringLiteral("SELECT au_id, col, tenths FROM velmora_mark"));
        while (read.next()) book->tenths.insert({read.integer(0), read.text(1)}, int(read.integer(2)));
    }
    return true;
}

// A status holds only while the classic cell is empty. Once a mark stands there, the stored status
// is stale and is ignored without being deleted.
std::optional<MarkStatus> ExamBook::statusAt(qint64 id, const QString& column, const QVariant& classic) const {
    if (!classic.isNull()) return std::nullopt;
    auto it = statuses.constFind({id, column});
    if (it == statuses.constEnd()) return std::nullopt;
    return *it;
}

std::optional<double> ExamBook::markAt(qint64 id, const QString& column, const QVariant& classic) const {
    if (classic.isNull()) return std::nullopt;
    bool ok = false;
    const double whole = classic.toDouble(&ok);
    if (!ok) return std::nullopt;
    // The tenths count only while they round to the classic mark: 845 beside 84 gives 84.5, since
    // a half goes to the even neighbour. If the classic cell was changed to 90, the 845 no longer
    // matches and 90 is returned.
    if (auto it = tenths.constFind({id, column}); it != tenths.constEnd() && roundHalfEven(*it / 10.0) == whole)
        return *it / 10.0;
    return whole;
}

// A status comes first, then a mark with stored tenths. Every other cell shows its classic text
// unchanged, so a book without exam data reads as before.
QString ExamBook::cellText(qint64 id, const QString& column, const QVariant& classic) const {
    if (auto status = statusAt(id, column, classic)) return statusWord(*status);
    if (tenths.contains({id, column}))
        if (auto mark = markAt(id, column, classic)) return markText(*mark);
    return classic.isNull() ? QString() : classic.toString();
}

bool saveExamSettings(Db& db, const ExamSettings& s, QString* error) {
    // Validation comes before anything is written, so settings that load would have to distrust
    // never reach the tables, and the table creation below is not done for a refused set.
    if (!validateSettings(s, error)) return false;
    if (!ensureExamTables(db, error)) return false;
    Transaction save(db);
    if (!save.active()) {
        if (error) *error = save.beginError();
        return false;
    }
    const std::pair<const char*, QString> values[] = {
        {"name", s.name},
        {"date", s.date},
        {"share.excellent", number(s.shares.excellent)},
        {"share.good", number(s.shares.good)},
        {"share.pass", number(s.shares.pass)},
        {"share.low", number(s.shares.low)},
        {"voided", s.voidedCountsAsSat ? QStringLiteral("sat") : QStringLiteral("absent")},
        {"half_marks", s.halfMarks ? QStringLiteral("1") : QStringLiteral("0")},
        {"hide_ranks", s.hideRanks ? QStringLiteral("1") : QStringLiteral("0")},
        {"assign_scheme", s.assignScheme},
        {"grade_mode", QString::fromUtf16(kModes[int(s.gradeMode)])},
        {"letter_shares", joined(s.letterShares)},
        {"rank_shares", joined(s.rankShares)},
    };
    for (const auto& [key, value] : values)
        // An update of the row already there, never a replace: the change log sees a
        // replaced row only as inserted, and undo would take the setting away.
        if (!run(db, QStringLiteral("INSERT INTO velmora_exam (key, value) VALUES (?, ?) "
                                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                 {QString::fromLatin1(key), value}, error))
            return false;
    // The subject rows are rewritten as a whole, so a subject dropped from the settings disappears
    // from the table. The deletion shares the transaction with the inserts that follow.
    if (!run(db, QStringLiteral("DELETE FROM velmora_subject"), {}, error)) return false;
    // A subject may have fixed limits without full marks of its own. It still needs a row, which
    // then stores what fullMarksOf gives for it.
    QStringList columns = s.fullMarks.keys();
    for (const QString& c : s.fixedMarks.keys())
        if (!columns.contains(c)) columns << c;
    for (const QString& c : columns) {
        QVariantList row{c, s.fullMarksOf(c)};
        if (auto it = s.fixedMarks.constFind(c); it != s.fixedMarks.constEnd())
            row << it->excellent << it->good << it->pass << it->low;
        else
            row << QVariant() << QVariant() << QVariant() << QVariant();
        // The values go in by position: column, full marks, then 优秀, 良好, 及格 and 低分, the order in
        // which load reads them.
        if (!run(db, QStringLiteral("INSERT INTO velmora_subject VALUES (?, ?, ?, ?, ?, ?)"), row, error)) return false;
    }
    return save.commit(error);
}

// Changes the status table alone. The classic cell is not emptied and no loaded ExamBook is
// updated, so the caller has to see to both; statusAt ignores a status beside a mark.
bool setCellStatus(Db& db, qint64 id, const QString& column, std::optional<MarkStatus> status, QString* error) {
    if (!status) {
        // Without the table there is no status to clear, and the book is not given new tables just
        // for that.
        return !hasTable(db, kStatusTable) ||
               run(db, QStringLiteral("DELETE FROM velmora_status WHERE au_id = ? AND col = ?"), {id, column}, error);
    }
    return ensureExamTables(db, error) &&
           run(db, QStringLiteral("INSERT OR REPLACE INTO velmora_status VALUES (?, ?, ?)"), {id, column, statusWord(*status)},
               error);
}

bool isMarkColumn(const FieldDef& field) {
    return field.integer && !field.autoNumber && !computedColumns().contains(field.name);
}

// Beyond the mark columns, 平均 and 总平 count as well, but only in a book without a 总分 column. field
// must be a valid index into fields.
bool isComparedColumn(const QList<FieldDef>& fields, int field) {
    const FieldDef& f = fields[field];
    if (isMarkColumn(f)) return true;
    const bool singleSubject = std::none_of(fields.begin(), fields.end(),
                                            [](const FieldDef& d) { return d.name == QStringLiteral("总分"); });
    return singleSubject && f.integer && (f.name == QStringLiteral("平均") || f.name == QStringLiteral("总平"));
}

// Whole marks are written without a point and others with one decimal: 84 gives "84", 84.5 gives
// "84.5".
QString markText(double mark) {
    return mark == std::floor(mark) ? decimalText(static_cast<long long>(mark)) : QString::number(mark, 'f', 1);
}

// The order of the tests matters. A status is recognised first, even in a book without exam
// settings; the numeric checks run only when the book has settings, because they need the full
// marks.
MarkInput readMarkInput(const ExamBook& book, const QString& column, const QString& text) {
    using Kind = MarkInput::Kind;
    if (auto status = statusFromText(text)) return {Kind::Status, 0, *status, {}};
    const QString t = text.trimmed();
    if (t.isEmpty()) return {Kind::Empty, 0, {}, {}};
    // Without settings the text is not judged: the result is the same default MarkInput that
    // typedCell uses for a column that takes no marks.
    if (!book.hasSettings) return {};
    const std::optional<double> typed = typedMarkNumber(t);
    const double v = typed.value_or(0);
    if (!typed || !std::isfinite(v))
        return {Kind::Refused, 0, {},
                QStringLiteral("“%1”既不是成绩，也不是 %2。")
                    .arg(t.size() > 20 ? t.left(20) + QStringLiteral("…") : t, statusCodesText())};
    // -1 is accepted before the test below, which refuses every other negative number.
    if (v == -1) return {Kind::Mark, v, {}, {}};
    if (v < 0) return {Kind::Refused, 0, {}, QStringLiteral("成绩 %1 不能为负数。").arg(t)};
    const double full = book.settings.fullMarksOf(column);
    if (v > full)
        return {Kind::Refused, 0, {}, QStringLiteral("成绩 %1 超过满分 %2。").arg(t, markText(full))};
    const double tenths = v * 10;
    if (v != std::floor(v)) {
        if (!book.settings.halfMarks)
            return {Kind::Refused, 0, {}, QStringLiteral("成绩 %1 不是整数（要记半分，请在考试设置中允许一位小数）。").arg(t)};
        // Tests for a second decimal with a tolerance for binary error: 84.3 times 10 may miss 843
        // by a hair and still passes, while 84.25 gives 842.5 and is refused.
        if (std::fabs(tenths - std::round(tenths)) > 1e-6)
            return {Kind::Refused, 0, {}, QStringLiteral("成绩 %1 多于一位小数。").arg(t)};
        // Returns the mark rebuilt from its rounded tenths, so that it equals the value markAt
        // later computes from the stored number.
        return {Kind::Mark, std::round(tenths) / 10, {}, {}};
    }
    return {Kind::Mark, v, {}, {}};
}

namespace {

// What one typed text means for one cell, worked out before anything is written.
struct TypedCell {
    MarkInput input;
    CellKey key;
    // The mark has a fraction, so it needs a row in velmora_mark beside the classic cell.
    bool exact = false;
    QVariant value;  // for the classic cell
    // The classic cell alone takes the value and no exam table is touched.
    bool plain = false;
};

// Shared by isExamWrite and writeMarkCell, so that the answer given beforehand and the write
// itself cannot differ. It changes neither the records nor the book.
TypedCell typedCell(const RecordSet& records, const ExamBook& book, int row, int field, const QString& text) {
    using Kind = MarkInput::Kind;
    TypedCell c;
    const QString column = records.fieldName(field);
    c.input = isMarkColumn(records.field(field)) ? readMarkInput(book, column, text) : MarkInput{};
    c.key = {records.keyAt(row), column};
    c.exact = c.input.kind == Kind::Mark && c.input.mark != std::floor(c.input.mark);
    // A status gives a null value, which empties the classic cell; statusAt would ignore the
    // status otherwise. Classic and empty input hand the text on for the record set to deal with.
    c.value = c.input.kind == Kind::Mark                                    ? QVariant(c.input.mark)
              : c.input.kind == Kind::Classic || c.input.kind == Kind::Empty ? QVariant(text)
                                                                               : QVariant();
    // A plain mark where the book holds nothing else for the cell is a classic write.
    c.plain = c.input.kind != Kind::Refused && c.input.kind != Kind::Status && !c.exact &&
              !book.statuses.contains(c.key) && !book.tenths.contains(c.key);
    return c;
}

}  // namespace

// Also true for a refused text, which writeMarkCell then answers with its reason, and for a plain
// mark that replaces a stored status or stored tenths.
bool isExamWrite(const RecordSet& records, const ExamBook& book, int row, int field, const QString& text) {
    return !typedCell(records, book, row, field, text).plain;
}

// On success the tables, the classic cell and the ExamBook agree. On failure the ExamBook keeps
// its entries and *error names the row, the student where known, the column and the reason.
bool writeMarkCell(RecordSet& records, ExamBook& book, int row, int field, const QString& text, QString* error) {
    using Kind = MarkInput::Kind;
    const TypedCell cell = typedCell(records, book, row, field, text);
    const MarkInput& input = cell.input;
    const CellKey& key = cell.key;
    const qint64 id = key.first;
    const QString& column = key.second;
    const bool exact = cell.exact;
    const QVariant& value = cell.value;
    Db* db = records.db();
    // A plain value needs no exam table, so it takes the direct way, with the record set's own
    // error text.
    if (!db || cell.plain) return records.setValueAt(row, field, value, error);

    // For refused input this reason is final: both branches below are passed over and only the
    // message is built.
    QString why = input.reason;
    if (input.kind != Kind::Refused && db->readOnly()) why = QStringLiteral("成绩册文件是只读的，修改不能保存。");
    else if (input.kind != Kind::Refused && ensureExamTables(*db, &why)) {
        // The mark as a whole number of tenths, 84.5 as 845. It is stored only when the mark has a
        // fraction.
        const qlonglong tenths = std::llround(input.mark * 10);
        Transaction save(*db);
        const QVariantList where{id, column};
        bool cellWritten = false;
        // The chain stops at the first step that fails. Both old entries are deleted before a new
        // one goes in, so a cell never holds a status and tenths together, and the commit comes
        // last, after the classic cell took its value.
        const bool written =
            save.active() && run(*db, QStringLiteral("DELETE FROM velmora_status WHERE au_id = ? AND col = ?"), where, &why) &&
            run(*db, QStringLiteral("DELETE FROM velmora_mark WHERE au_id = ? AND col = ?"), where, &why) &&
            (input.kind != Kind::Status || run(*db, QStringLiteral("INSERT INTO velmora_status VALUES (?, ?, ?)"),
                                               {id, column, statusWord(input.status)}, &why)) &&
            (!exact || run(*db, QStringLiteral("INSERT INTO velmora_mark VALUES (?, ?, ?)"), {id, column, tenths}, &why)) &&
            (cellWritten = records.setValueAt(row, field, value, &why)) && save.commit(&why);
        // The maps in memory follow only after the commit, so a failed write leaves them matching
        // the tables.
        if (written) {
            book.statuses.remove(key);
            book.tenths.remove(key);
            if (input.kind == Kind::Status) book.statuses.insert(key, input.status);
            if (exact) book.tenths.insert(key, int(tenths));
            return true;
        }
        // The classic cell took the value before the write as a whole failed.
        if (cellWritten) records.requery();
    }
    if (error) {
        // The name is optional: without a 姓名 column, or with an empty name, the brackets are left
        // out. Rows are counted from 1 in the message, so row 2 reads as 第 3 行.
        const int name = records.fieldIndex(QStringLiteral("姓名"));
        const QString who = name < 0 ? QString() : records.textAt(row, name);
        *error = QStringLiteral("第 %1 行%2的“%3”：%4")
                     .arg(row + 1)
                     .arg(who.isEmpty() ? QString() : QStringLiteral("（%1）").arg(who), column, why);
    }
    return false;
}

}  // namespace velmora

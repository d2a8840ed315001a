/*
 * Makes collection packets out of grade books and reads returned ones, as a .vmb book or an .xlsx
 * workbook. makePacket gathers the rows of the source books into one Identity, turns it into JSON
 * once, writes the packet around those bytes and then records their digest in each book.
 * readPacket chooses a reader by the file's first bytes; the reader takes the identity out, keeps
 * its raw JSON beside the parsed form and lists the rows as they now stand. The row number given
 * at making ties a returned line to its base row, so writers and readers must agree on it and on
 * the table, sheet and column names.
 */
#include "collect/Packet.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <optional>

#include "collect/CollectBook.h"
#include "core/Files.h"
#include "core/Numbers.h"
#include <xlsxwriter.h>
#include "gradebook/EncryptedBook.h"
#include "gradebook/ExamTables.h"
#include "gradebook/Schema.h"
#include "import/SheetReader.h"

namespace velmora::collect {

namespace {

const QString kFormat = QStringLiteral("velmora-packet");
// fromJson accepts this number alone, so a change to the JSON, including the order of the values
// in rowJson, needs a new one.
constexpr int kFormatVersion = 1;
// An .xlsx cell holds at most 32,767 characters; the identity is cut well below.
constexpr qsizetype kIdentityChunk = 8000;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A file that cannot be opened or is shorter than magic simply does not match; neither is an error
// here.
bool fileStartsWith(const QString& path, const QByteArray& magic) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
}

// The text has 15 characters; the length of 16 takes in the closing zero byte, which belongs to
// the header of an SQLite file.
const QByteArray kSqliteMagic("SQLite format 3", 16);

// A packet is never written over a grade book (by content, through a link too),
// nor over one of the books it is made from.
bool refuseTarget(const QString& out, const QStringList& books, QString* error) {
    const QFileInfo target(out);
    const QString name = target.fileName();
    for (const QString& book : books)
        if (sameFile(book, out)) {
            *error = QStringLiteral("%1 是要发出的成绩册本身，不能作为收集表的文件名").arg(name);
            return false;
        }
    // Any other existing file passes this test. For a .vmb that is not the last word: writeVmb
    // takes no existing target at all.
    if (target.exists() && (fileStartsWith(out, kSqliteMagic) || isEncryptedBook(out))) {
        *error = QStringLiteral("%1 已经存在，而且是成绩册，不能覆盖").arg(name);
        return false;
    }
    return true;
}

// One source book, held open through the whole of makePacket: scanned first, written to by
// recordPacket once the packet exists.
struct Source {
    CollectBook book;
    QList<int> fields;  // the handed-out columns, in options.columns order
};

// The JSON form of a row: [row, book, key, 学号, 班级, 姓名, values...].
QJsonArray rowJson(const BaseRow& r) {
    // The key travels as a double, exact up to 2^53; fromJson casts it back to qint64. The six
    // leading values are what fromJson counts as the fixed part of its width.
    QJsonArray a{r.row, r.book, double(r.key), r.number, r.className, r.name};
    for (const QString& v : r.values) a.append(v);
    return a;
}

// Returns false whatever the text, so that a caller can set the message and leave in one
// statement. error must point to a string.
bool refuse(QString* error, const QString& text) {
    *error = text;
    return false;
}

// Records the packet in a source book: its id and the digest of what went out.
bool recordPacket(Db& db, const QString& bookId, const Identity& id, const QString& out, const QString& digest,
                  QString* error) {
    // Table and row go in together: commit is reached only when both statements have succeeded.
    // merged and merged_op are not filled here and stay NULL.
    Transaction write(db);
    const bool ok =
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS velmora_packets (packet TEXT PRIMARY KEY, book TEXT NOT NULL, "
                               "made TEXT NOT NULL, columns TEXT NOT NULL, file TEXT NOT NULL, digest TEXT NOT NULL, "
                               "merged TEXT, merged_op INTEGER) STRICT"),
                error);
    if (!ok) return false;
    Stmt insert(db, QStringLiteral("INSERT INTO velmora_packets (packet, book, made, columns, file, digest) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"));
    insert.bindText(1, id.packet);
    // For a book that had no id yet, this is the one makePacket has just made up, and this row is
    // what puts it in the book.
    insert.bindText(2, bookId);
    insert.bindText(3, id.made);
    insert.bindText(4, id.columns.join(QLatin1Char(',')));
    insert.bindText(5, QFileInfo(out).fileName());
    insert.bindText(6, digest);
    if (!insert.run()) {
        *error = insert.explained(QStringLiteral("发出成绩收集表"));
        return false;
    }
    return write.commit(error);
}

bool writeVmb(const QString& out, const Identity& id, const QByteArray& json, QString* error) {
    // exists() follows a link and is false when its target is gone, so isSymLink() is asked as
    // well; otherwise a dangling link would count as a free name.
    const QFileInfo target(out);
    if (target.exists() || target.isSymLink())
        return refuse(error, QStringLiteral("%1 已经存在，收集表不会覆盖它").arg(target.fileName()));
    // Built whole and filled under a temporary name, then named: a run killed on the
    // way leaves no half packet under the name, and its temporary file goes later.
    const auto fill = [&](Db& db, QString* why) {
        bool ok = db.exec(QStringLiteral("CREATE TABLE velmora_packet (key TEXT PRIMARY KEY, value TEXT NOT NULL) STRICT"),
                          why);
        // Settings are written only if the first source book had them, so that a packet without
        // full marks does not come to look like one with them.
        if (ok && id.hasSettings) {
            ExamSettings settings;
            settings.halfMarks = id.halfMarks;
            settings.fullMarks = id.fullMarks;
            ok = saveExamSettings(db, settings, why);
        }
        if (ok) {
            // The JSON is stored as text and turned back to UTF-8 by readVmbPacket, which gives
            // the same bytes the digest was taken over.
            Stmt info(db, QStringLiteral("INSERT INTO velmora_packet VALUES ('identity', ?)"));
            info.bindText(1, QString::fromUtf8(json));
            if (!info.run()) {
                ok = false;
                *why = info.error();
            }
        }
        QStringList names{QStringLiteral("Au_ID"), QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名")};
        names += id.columns;
        QStringList quoted;
        for (const QString& n : names) quoted << quoteIdentifier(n);
        // One placeholder for each name: with two subjects there are 4 + 2 = 6, and the marks
        // start at parameter 5.
        Stmt row(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(quoteIdentifier(kGradeTable), quoted.join(QLatin1Char(',')),
                               QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))));
        // Set once ensureExamTables has succeeded, so it is not called again for later cells. A
        // packet of whole marks alone does not call it.
        bool examTables = false;
        for (const BaseRow& r : id.rows) {
            if (!ok) break;
            row.reset();
            // The packet's row number becomes the key of the row; readVmbPacket looks for that key
            // among the identity's rows to find the student again.
            row.bindInt(1, r.row);
            row.bindText(2, r.number);
            row.bindText(3, r.className);
            row.bindText(4, r.name);
            for (int c = 0; c < id.columns.size(); ++c) {
                const QString& v = r.values[c];
                // Three cases. "78" is bound as 78 and done. "77.5" is bound rounded, as 78, and
                // its exact value goes to velmora_mark in tenths, as 775. A status is bound as
                // NULL and its word goes to velmora_status. An empty cell that is no status reads
                // as 0, so it ends at the whole-number test with NULL alone.
                const auto status = statusFromText(v);
                const double mark = v.toDouble();
                if (v.isEmpty() || status) row.bindNull(5 + c);
                else row.bindInt(5 + c, qint64(roundHalfEven(mark)));
                if (!status && mark == qint64(mark)) continue;
                // A status or a mark with a half keeps its own record, as in the book.
                if (!examTables) ok = ok && (examTables = ensureExamTables(db, why));
                Stmt extra(db, status ? QStringLiteral("INSERT INTO velmora_status VALUES (?, ?, ?)")
                                       : QStringLiteral("INSERT INTO velmora_mark VALUES (?, ?, ?)"));
                extra.bindInt(1, r.row);
                extra.bindText(2, id.columns[c]);
                if (status) extra.bindText(3, statusWord(*status));
                else extra.bindInt(3, std::llround(mark * 10));
                if (ok && !extra.run()) {
                    ok = false;
                    *why = extra.error();
                }
            }
            if (ok && !row.run()) {
                ok = false;
                *why = row.error();
            }
        }
        return ok;
    };
    // Tells a name that is taken from other failures, since a file can still appear between the
    // check at the top and the naming of the finished book.
    bool exists = false;
    if (createBook(out, subjectsFields(id.columns), fill, error, &exists)) return true;
    if (exists) *error = QStringLiteral("%1 已经存在，收集表不会覆盖它").arg(target.fileName());
    return false;
}

// A data-validation rule the spreadsheet checks as the teacher types: a mark from
// 0 to full marks (whole, or with one decimal where the book takes halves), a
// status word, or nothing. A book without 考试设置 knows no full marks: there any
// whole mark from 0 goes, as the book itself takes it.
QByteArray validationFormula(const QString& cell, std::optional<double> full, bool halves) {
    // For E2, full marks of 100 and whole marks only, this gives
    // OR(ISBLANK(E2),AND(ISNUMBER(E2),E2>=0,E2<=100,INT(E2)=E2). The bracket of OR stays open for
    // the status words added below and is closed in the return. Without full marks the upper bound
    // is left out.
    QString f = QStringLiteral("OR(ISBLANK(%1),AND(ISNUMBER(%1),%1>=0,%2%3)")
                    .arg(cell, full ? QStringLiteral("%1<=%2,").arg(cell, markText(*full)) : QString(),
                         halves ? QStringLiteral("ROUND(%1,1)=%1").arg(cell) : QStringLiteral("INT(%1)=%1").arg(cell));
    for (auto s : {MarkStatus::Absent, MarkStatus::Exempt, MarkStatus::Deferred, MarkStatus::Voided})
        f += QStringLiteral(",%1=\"%2\"").arg(cell, statusWord(s));
    return (f + QLatin1Char(')')).toUtf8();
}

// Spreadsheet letters for a column counted from 0. There is no letter for zero, hence the - 1 at
// each step: 4 gives E; 26 starts with c = 27, puts down A, goes on with c = 1 and ends as AA.
QString columnLetters(int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QLatin1Char(char('A' + (c - 1) % 26)));
    return letters;
}

bool writeXlsx(const QString& out, const Identity& id, const QByteArray& json, QString* error) {
    // NewFile supplies the temporary path and is closed at once, because libxlsxwriter opens that
    // path itself. The target's name comes into play only with place() at the end.
    NewFile file(out);
    if (!file.open(error)) return false;
    file.close();
    lxw_workbook* workbook = workbook_new(QFile::encodeName(file.tempPath()).constData());
    if (!workbook) return refuse(error, QStringLiteral("无法写入 %1").arg(QFileInfo(out).fileName()));
    // The marks sheet is added first, which makes it the active one; a spreadsheet cannot hide its
    // active sheet, and the identity sheet has to be hidden.
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, kMarksSheet.toUtf8().constData());
    lxw_worksheet* hidden = workbook_add_worksheet(workbook, kIdentitySheet.toUtf8().constData());
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    QStringList headers{kRowHeader, QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名")};
    headers += id.columns;
    for (int c = 0; c < headers.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c].toUtf8().constData(), bold);
    for (int r = 0; r < id.rows.size(); ++r) {
        const BaseRow& row = id.rows[r];
        const lxw_row_t line = lxw_row_t(r + 1);
        // readXlsxPacket needs this number to find the student's base row; a line without one
        // counts as a student the teacher added.
        worksheet_write_number(sheet, line, 0, row.row, nullptr);
        const QString texts[] = {row.number, row.className, row.name};
        for (int c = 0; c < 3; ++c)
            if (!texts[c].isEmpty()) worksheet_write_string(sheet, line, lxw_col_t(c + 1), texts[c].toUtf8().constData(), nullptr);
        for (int c = 0; c < id.columns.size(); ++c) {
            const QString& v = row.values[c];
            bool number = false;
            const double mark = v.toDouble(&number);
            if (v.isEmpty()) continue;
            // Marks go in as numbers, for the ISNUMBER test of the validation formula would turn
            // down the same digits as text. Anything that does not parse, such as a status word,
            // stays text.
            if (number) worksheet_write_number(sheet, line, lxw_col_t(4 + c), mark, nullptr);
            else worksheet_write_string(sheet, line, lxw_col_t(4 + c), v.toUtf8().constData(), nullptr);
        }
    }
    lxw_row_col_options hide{};
    hide.hidden = 1;
    // The row numbers in the first column are hidden, because a changed one makes the reader
    // refuse the whole packet.
    worksheet_set_column_opt(sheet, 0, 0, 6, nullptr, &hide);
    worksheet_set_column(sheet, 1, 3, 12, nullptr);
    worksheet_set_column(sheet, 4, lxw_col_t(3 + id.columns.size()), 10, nullptr);
    // Keeps the header line and the first four columns in view while the marks scroll.
    worksheet_freeze_panes(sheet, 1, 4);
    // With 45 students this is 245, counted from 0: rows 1 to 45 hold the students and the next
    // 200 take marks under the same rule.
    const int lastRow = std::max(1, int(id.rows.size()) + 200);  // room for students the teacher adds
    for (int c = 0; c < id.columns.size(); ++c) {
        // No settings means no upper bound, which is not the same as settings that lack this
        // subject: those fall back to 100.
        const std::optional<double> full =
            id.hasSettings ? std::optional<double>(id.fullMarks.value(id.columns[c], 100)) : std::nullopt;
        // Written for row 2, the first cell of the range. The reference is relative, so the
        // spreadsheet shifts it for each cell below.
        const QByteArray formula = validationFormula(columnLetters(4 + c) + QStringLiteral("2"), full, id.halfMarks);
        const QByteArray message = QStringLiteral("请填写 %1的成绩%2，或 缺考、免考、缓考、作弊。")
                                       .arg(full ? QStringLiteral("0～%1 ").arg(markText(*full)) : QString(),
                                            id.halfMarks ? QStringLiteral("（可有一位小数）") : QStringLiteral("（整数）"))
                                       .toUtf8();
        // The rule only borrows the text of formula and message, so both have to live until the
        // call that adds it; libxlsxwriter makes its own copies there.
        lxw_data_validation rule{};
        rule.validate = LXW_VALIDATION_TYPE_CUSTOM_FORMULA;
        rule.value_formula = const_cast<char*>(formula.constData());
        rule.error_type = LXW_VALIDATION_ERROR_TYPE_STOP;
        rule.error_title = const_cast<char*>("成绩不对");
        rule.error_message = const_cast<char*>(message.constData());
        worksheet_data_validation_range(sheet, 1, lxw_col_t(4 + c), lxw_row_t(lastRow), lxw_col_t(4 + c), &rule);
    }
    // The identity: a marker, then the JSON text in pieces a cell can hold.
    worksheet_write_string(hidden, 0, 0, kFormat.toUtf8().constData(), nullptr);
    // Pieces are counted in bytes, so none has more than 8000 characters. 20,000 bytes of plain
    // ASCII become pieces of 8000, 8000 and 4000 in rows 1 to 3, under the marker in row 0.
    // Stepping back to a character boundary costs at most three bytes, so at moves on every time.
    for (qsizetype at = 0, line = 1; at < json.size(); ++line) {
        // Cut at a character boundary: never inside a UTF-8 sequence.
        qsizetype end = std::min(json.size(), at + kIdentityChunk);
        while (end < json.size() && (quint8(json[end]) & 0xC0) == 0x80) --end;
        const QByteArray piece = json.mid(at, end - at);
        worksheet_write_string(hidden, lxw_row_t(line), 0, piece.constData(), nullptr);
        at = end;
    }
    worksheet_protect(hidden, nullptr, nullptr);
    worksheet_hide(hidden);
    // Closing is what writes the file, and it also frees the workbook, even on failure. That is
    // why nothing returns early after workbook_new has succeeded, and why place() comes after it
    // and only if it went well.
    const lxw_error written = workbook_close(workbook);
    QString why;
    bool exists = false;
    if (written != LXW_NO_ERROR || !file.place(true, &why, &exists))
        return refuse(error, QStringLiteral("无法写入 %1：%2")
                                 .arg(QFileInfo(out).fileName(),
                                      written != LXW_NO_ERROR ? QString::fromUtf8(lxw_strerror(written)) : why));
    return true;
}

}  // namespace

// QJsonObject keeps its keys sorted and the output is compact, so the order of the inserts does
// not matter to the bytes or to their digest. Rows are arrays without keys, which keeps a large
// packet small.
QByteArray Identity::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("format"), kFormat);
    o.insert(QStringLiteral("version"), kFormatVersion);
    o.insert(QStringLiteral("packet"), packet);
    o.insert(QStringLiteral("made"), made);
    o.insert(QStringLiteral("columns"), QJsonArray::fromStringList(columns));
    QJsonArray bookList;
    for (const PacketBook& b : books) bookList.append(QJsonObject{{QStringLiteral("id"), b.id}, {QStringLiteral("file"), b.file}});
    o.insert(QStringLiteral("books"), bookList);
    QJsonObject full;
    for (auto it = fullMarks.begin(); it != fullMarks.end(); ++it) full.insert(it.key(), it.value());
    o.insert(QStringLiteral("fullMarks"), full);
    o.insert(QStringLiteral("halfMarks"), halfMarks);
    o.insert(QStringLiteral("settings"), hasSettings);
    QJsonArray rowList;
    for (const BaseRow& r : rows) rowList.append(rowJson(r));
    o.insert(QStringLiteral("rows"), rowList);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Builds a local Identity and moves it to *out at the very end, so a refusal leaves *out as it
// was. Missing or mistyped values turn into defaults when read, and the checks below catch those a
// packet cannot do without.
bool Identity::fromJson(const QByteArray& json, Identity* out, QString* error) {
    const QString damaged = QStringLiteral("收集表的识别信息已损坏");
    // Checked before parsing, so that an oversized text never reaches the JSON parser.
    if (json.size() > kMaxIdentityBytes) return refuse(error, damaged + QStringLiteral("（超过 64 MB）"));
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) return refuse(error, damaged);
    const QJsonObject o = doc.object();
    // Format comes before version: some other JSON is then named as no packet at all, not as one
    // of the wrong version.
    if (o.value(QStringLiteral("format")).toString() != kFormat)
        return refuse(error, QStringLiteral("这不是 Velmora 的成绩收集表"));
    if (o.value(QStringLiteral("version")).toInt() != kFormatVersion)
        return refuse(error, QStringLiteral("收集表来自更新版本的 Velmora，请先升级"));
    Identity id;
    id.packet = o.value(QStringLiteral("packet")).toString();
    id.made = o.value(QStringLiteral("made")).toString();
    for (const QJsonValue& c : o.value(QStringLiteral("columns")).toArray()) id.columns << c.toString();
    for (const QJsonValue& b : o.value(QStringLiteral("books")).toArray())
        id.books.append({b[QStringLiteral("id")].toString(), b[QStringLiteral("file")].toString()});
    const QJsonObject full = o.value(QStringLiteral("fullMarks")).toObject();
    for (auto it = full.begin(); it != full.end(); ++it) id.fullMarks.insert(it.key(), it.value().toDouble(100));
    id.halfMarks = o.value(QStringLiteral("halfMarks")).toBool();
    id.hasSettings = o.value(QStringLiteral("settings")).toBool();
    const QJsonArray rowList = o.value(QStringLiteral("rows")).toArray();
    if (id.packet.isEmpty() || id.columns.isEmpty() || id.columns.size() > kMaxPacketColumns || id.books.isEmpty() ||
        rowList.size() > kMaxPacketRows)
        return refuse(error, damaged);
    // Six fixed values and one for each subject, so 9 with three subjects. The exact match is what
    // allows other code to index values by column.
    const int width = 6 + int(id.columns.size());
    id.rows.reserve(rowList.size());
    for (const QJsonValue& v : rowList) {
        const QJsonArray a = v.toArray();
        if (a.size() != width) return refuse(error, damaged);
        BaseRow r;
        r.row = a[0].toInt();
        // A book that is not a whole number becomes -1 and a bad row becomes 0; both are refused
        // below. After that check r.book is a valid index into id.books.
        r.book = a[1].toInt(-1);
        r.key = qint64(a[2].toDouble());
        r.number = a[3].toString();
        r.className = a[4].toString();
        r.name = a[5].toString();
        for (int c = 6; c < width; ++c) r.values << a[c].toString();
        if (r.row <= 0 || r.book < 0 || r.book >= id.books.size()) return refuse(error, damaged);
        id.rows.append(std::move(r));
    }
    *out = std::move(id);
    return true;
}

// Taken over bytes, not over a parsed Identity: makePacket hashes the JSON it has just written,
// and the readers keep what they found in identityJson so that the same bytes can be hashed again.
QString identityDigest(const QByteArray& json) {
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
}

// Everything that can be refused is looked at before the packet is written, and the books are
// written to last. students may be null and is set only on success; error may not be null.
bool makePacket(const QStringList& books, const QString& out, const MakeOptions& options, QString* error,
                int* students) {
    const QString outName = QFileInfo(out).fileName();
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix != QLatin1String("vmb") && suffix != QLatin1String("xlsx"))
        return refuse(error, QStringLiteral("%1：收集表的文件名应以 .vmb 或 .xlsx 结尾").arg(outName));
    if (books.isEmpty()) return refuse(error, QStringLiteral("没有给出成绩册"));
    if (options.columns.isEmpty()) return refuse(error, QStringLiteral("没有给出要收集的科目"));
    if (options.columns.size() > kMaxPacketColumns)
        return refuse(error, QStringLiteral("一份收集表最多收集 %1 个科目").arg(kMaxPacketColumns));
    if (!refuseTarget(out, books, error)) return false;

    Identity id;
    id.packet = newId();
    id.made = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    id.columns = options.columns;
    // Built at its full size, so no Source with its open book is ever copied or moved.
    std::vector<Source> sources(size_t(books.size()));
    QStringList bookIds;
    for (int b = 0; b < books.size(); ++b) {
        Source& s = sources[b];
        // A book the caller already has open stands for books[0] alone; the others are opened
        // here.
        const bool opened = b == 0 && options.openBook
                                ? s.book.attach(*options.openBook, books[b], error)
                                : s.book.open(books[b], QStringLiteral("发出成绩收集表"), error);
        if (!opened) return false;
        // Found out now and not in recordPacket, which writes to each book only after the packet
        // file has been made.
        if (s.book.db->readOnly())
            return refuse(error, QStringLiteral("%1：成绩册是只读的；发出收集表要在成绩册中记下它，才能在收回时核对")
                                     .arg(s.book.fileName()));
        for (const QString& column : options.columns) {
            const int f = s.book.markColumn(column);
            if (f < 0) return refuse(error, QStringLiteral("%1：成绩册没有“%2”这一科").arg(s.book.fileName(), column));
            s.fields << f;
        }
        QString bookId = bookIdOf(*s.book.db);
        if (bookId.isEmpty()) bookId = newId();
        // The path alone is not enough: a copy of a book under another name carries the same id,
        // and its students would go out twice.
        for (int other = 0; other < b; ++other)
            if (bookIds[other] == bookId || sameFile(books[other], books[b]))
                return refuse(error, QStringLiteral("%1 和 %2 是同一本成绩册").arg(sources[other].book.fileName(), s.book.fileName()));
        bookIds << bookId;
        id.books.append({bookId, s.book.fileName()});
        // The first book's settings go out for the whole packet; those of later books are not read
        // here.
        if (b == 0) {
            id.hasSettings = s.book.exam.hasSettings;
            id.halfMarks = s.book.exam.settings.halfMarks;
            for (const QString& column : options.columns)
                id.fullMarks.insert(column, s.book.exam.settings.fullMarksOf(column));
        }
        // The scan is asked for just these columns, and the row callback reads no others.
        QList<int> read{s.book.layout.number, s.book.layout.className, s.book.layout.name};
        read += s.fields;
        const bool scanned = s.book.table->scan(
            read,
            [&](const BookTable::Row& row) {
                const QString className = row.text(s.book.layout.className);
                // Returning true skips this student and goes on with the scan. Only the comparison
                // trims the class; the row keeps the text as the book has it.
                if (!options.classes.isEmpty() && !options.classes.contains(className.trimmed())) return true;
                BaseRow r;
                // Counted on across the books: after 40 students from the first, the second starts
                // at 41. It starts at 1 because 0 marks a student added later.
                r.row = int(id.rows.size()) + 1;
                r.book = b;
                r.key = row.key();
                r.number = row.text(s.book.layout.number);
                r.className = className;
                r.name = row.text(s.book.layout.name);
                for (int f : s.fields)
                    r.values << s.book.exam.cellText(r.key, s.book.layout.fields[f].name, row.value(f));
                id.rows.append(std::move(r));
                // False stops the scan. The row over the limit has been appended by then, so the
                // size afterwards tells too many students from exactly as many as allowed.
                return id.rows.size() <= kMaxPacketRows;
            },
            error);
        if (!scanned) return false;
        if (id.rows.size() > kMaxPacketRows)
            return refuse(error, QStringLiteral("一份收集表最多 %1 名学生").arg(kMaxPacketRows));
    }
    if (id.rows.isEmpty())
        return refuse(error, options.classes.isEmpty() ? QStringLiteral("成绩册中没有学生")
                                                       : QStringLiteral("成绩册中没有班级为 %1 的学生")
                                                             .arg(options.classes.join(QStringLiteral("、"))));
    // Serialised once, so that the bytes in the packet and the bytes under the digest are the
    // same.
    const QByteArray json = id.toJson();
    const bool written = suffix == QLatin1String("vmb") ? writeVmb(out, id, json, error) : writeXlsx(out, id, json, error);
    if (!written) return false;
    // The books learn of the packet only once it exists; a book that cannot take
    // the record leaves no packet behind that it would not know.
    const QString digest = identityDigest(json);
    for (size_t b = 0; b < sources.size(); ++b)
        if (!recordPacket(*sources[b].book.db, bookIds[b], id, out, digest, error)) {
            *error = QStringLiteral("%1：不能记下发出的收集表（%2）").arg(sources[b].book.fileName(), *error);
            QFile::remove(out);
            return false;
        }
    if (students) *students = int(id.rows.size());
    return true;
}

namespace {

// A .vmb packet is itself a grade book, so it is opened like one and its marks are read through
// the same exam records. What sets it apart is the table with the identity.
bool readVmbPacket(const QString& path, Packet* out, QString* error) {
    const QString name = QFileInfo(path).fileName();
    CollectBook book;
    if (!book.open(path, QStringLiteral("收回"), error)) return false;
    if (!hasTable(*book.db, kPacketInfoTable))
        return refuse(error, QStringLiteral("%1 是成绩册，但不是成绩收集表（没有识别信息）").arg(name));
    // length() of a text counts characters, so the cast to BLOB is needed to get bytes. The size
    // is checked before the value itself is fetched.
    Stmt info(*book.db, QStringLiteral("SELECT length(CAST(value AS BLOB)), value FROM velmora_packet WHERE key = 'identity'"));
    if (!info.next()) return refuse(error, QStringLiteral("%1：收集表缺少识别信息，不能收回").arg(name));
    if (info.integer(0) > kMaxIdentityBytes) return refuse(error, QStringLiteral("%1：收集表的识别信息已损坏（超过 64 MB）").arg(name));
    out->identityJson = info.text(1).toUtf8();
    if (!Identity::fromJson(out->identityJson, &out->identity, error)) {
        *error = QStringLiteral("%1：%2").arg(name, *error);
        return false;
    }
    // Positions 0 to 2 are number, class and name; the subjects follow from 3 in the identity's
    // order, which the values of each PacketRow then share.
    QList<int> fields{book.layout.number, book.layout.className, book.layout.name};
    for (const QString& column : out->identity.columns) {
        const int f = book.layout.indexOf(column);
        if (f < 0) return refuse(error, QStringLiteral("%1：收集表中没有“%2”列").arg(name, column));
        fields << f;
    }
    QSet<qint64> rows;
    for (const BaseRow& r : out->identity.rows) rows.insert(r.row);
    int line = 0;
    const bool scanned = book.table->scan(
        fields,
        [&](const BookTable::Row& row) {
            PacketRow p;
            p.line = ++line;
            // A key the identity does not know belongs to a student added after the packet was
            // made and becomes 0. In a packet of rows 1 to 40, a new row with key 41 is such a
            // one.
            p.row = rows.contains(row.key()) ? int(row.key()) : 0;
            p.number = row.text(fields[0]);
            p.className = row.text(fields[1]);
            p.name = row.text(fields[2]);
            // cellText joins the stored number with its status or exact mark, undoing the split
            // made in writeVmb.
            for (int c = 3; c < fields.size(); ++c)
                p.values << book.exam.cellText(row.key(), book.layout.fields[fields[c]].name, row.value(fields[c]));
            out->rows.append(std::move(p));
            return out->rows.size() <= kMaxPacketRows;
        },
        error);
    if (!scanned) return false;
    if (out->rows.size() > kMaxPacketRows)
        return refuse(error, QStringLiteral("%1：收集表超过 %2 行").arg(name).arg(kMaxPacketRows));
    return true;
}

bool readXlsxPacket(const QString& path, Packet* out, QString* error) {
    const QString name = QFileInfo(path).fileName();
    import::Workbook workbook;
    if (!import::readWorkbook(path, &workbook, error)) return false;
    const import::Sheet* marks = nullptr;
    const import::Sheet* identity = nullptr;
    // Sheets are found by name, so their order may change. The pointers lead into workbook.sheets
    // and hold only while workbook is alive and unaltered.
    for (const import::Sheet& sheet : workbook.sheets) {
        if (sheet.name == kMarksSheet) marks = &sheet;
        if (sheet.name == kIdentitySheet) identity = &sheet;
    }
    if (!identity || identity->rows.isEmpty() || identity->rows[0].value(0) != kFormat)
        return refuse(error, QStringLiteral("%1：收集表缺少识别信息（隐藏的工作表“%2”被删除或改动过），不能收回")
                                 .arg(name, kIdentitySheet));
    QByteArray json;
    // Pieces are joined just as they stand, without the trimming the mark cells get: a cut can
    // fall next to a space that belongs to the JSON. The size is checked after each piece, so the
    // text cannot grow far past the limit.
    for (int r = 1; r < identity->rows.size(); ++r) {
        json += identity->rows[r].value(0).toUtf8();
        if (json.size() > kMaxIdentityBytes) return refuse(error, QStringLiteral("%1：收集表的识别信息已损坏").arg(name));
    }
    out->identityJson = json;
    if (!Identity::fromJson(json, &out->identity, error)) {
        *error = QStringLiteral("%1：%2").arg(name, *error);
        return false;
    }
    if (!marks) return refuse(error, QStringLiteral("%1：收集表缺少“%2”工作表").arg(name, kMarksSheet));
    const QStringList header = marks->rows.value(0);
    // Columns go by their title in the first row, so a teacher may move them or put others
    // between. The title has to match exactly, and the first match counts.
    auto columnOf = [&](const QString& title) { return int(header.indexOf(title)); };
    QList<int> at{columnOf(kRowHeader), columnOf(QStringLiteral("学号")), columnOf(QStringLiteral("班级")),
                  columnOf(QStringLiteral("姓名"))};
    for (const QString& c : out->identity.columns) at << columnOf(c);
    const QStringList titles = QStringList{kRowHeader, QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名")} +
                               out->identity.columns;
    for (int i = 0; i < at.size(); ++i)
        if (at[i] < 0) return refuse(error, QStringLiteral("%1：“%2”工作表的第一行没有“%3”列").arg(name, kMarksSheet, titles[i]));
    QSet<int> known;
    for (const BaseRow& r : out->identity.rows) known.insert(r.row);
    for (int r = 1; r < marks->rows.size(); ++r) {
        const QStringList& cells = marks->rows[r];
        // Only the packet's own columns decide: a remark beside the table does not turn an empty
        // line into a student.
        bool blank = true;
        for (int c : at) blank = blank && cells.value(c).trimmed().isEmpty();
        if (blank) continue;
        PacketRow p;
        p.line = r + 1;
        const QString rowText = cells.value(at[0]).trimmed();
        bool number = false;
        const int row = rowText.toInt(&number);
        // An empty number means an added student. One that is filled in but unknown is refused
        // rather than taken as new, since a mistyped number would otherwise part the marks from
        // their student.
        if (!rowText.isEmpty() && (!number || !known.contains(row)))
            return refuse(error, QStringLiteral("%1：第 %2 行的编号“%3”不是发出时的编号（编号列不能改动）").arg(name).arg(p.line).arg(rowText.left(20)));
        p.row = rowText.isEmpty() ? 0 : row;
        p.number = cells.value(at[1]).trimmed();
        p.className = cells.value(at[2]).trimmed();
        p.name = cells.value(at[3]).trimmed();
        // One character more than the limit is kept, so a cell that was cut here can still be seen
        // to be too long.
        for (int c = 4; c < at.size(); ++c) p.values << cells.value(at[c]).trimmed().left(kMaxCellText + 1);
        out->rows.append(std::move(p));
    }
    return true;
}

}  // namespace

// Empties *out first and lets the reader fill it step by step; after a failure it may hold part of
// a packet, so it is to be used only when this returns true.
bool readPacket(const QString& path, Packet* out, QString* error) {
    *out = Packet();
    out->path = path;
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) return refuse(error, QStringLiteral("找不到收集表 %1").arg(name));
    // The content decides, not the suffix, so a renamed packet is still read by the right reader.
    const bool ok = fileStartsWith(path, kSqliteMagic) ? readVmbPacket(path, out, error)
                    : fileStartsWith(path, QByteArrayLiteral("PK\x03\x04"))
                        ? readXlsxPacket(path, out, error)
                        : refuse(error, QStringLiteral("%1 不是成绩收集表（应是 .vmb 成绩册或 .xlsx 工作簿）").arg(name));
    if (!ok) return false;
    // A student listed twice could take either line's marks: refused by name.
    QHash<int, int> rowLine;
    QHash<QString, int> numberLine;
    for (const PacketRow& p : out->rows) {
        // Row 0 is left out, because several added students share it.
        if (p.row) {
            if (auto it = rowLine.constFind(p.row); it != rowLine.constEnd())
                return refuse(error, QStringLiteral("%1：第 %2 行和第 %3 行是同一名学生（%4），请删去一行再收回")
                                         .arg(name).arg(*it).arg(p.line).arg(p.name));
            rowLine.insert(p.row, p.line);
        }
        // Within a class: a year group's books may each number their students from 1.
        const QString numberKey = p.className + QChar(0x1f) + p.number;
        // The separator in the key keeps class 1 with number 23 apart from class 12 with number 3.
        // Students without a number are not compared, or any two of them in a class would clash.
        if (!p.number.isEmpty()) {
            if (auto it = numberLine.constFind(numberKey); it != numberLine.constEnd())
                return refuse(error, QStringLiteral("%1：学号 %2 出现了两次（第 %3 行和第 %4 行），请改正后再收回")
                                         .arg(name, p.number).arg(*it).arg(p.line));
            numberLine.insert(numberKey, p.line);
        }
    }
    return true;
}

}  // namespace velmora::collect

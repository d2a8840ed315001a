#include "import/SheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QTemporaryFile>
#include <QtEndian>
#include <QDataStream>
#include <QDate>
#include <QTime>
#include <QXmlStreamReader>

#include <freexl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-open-pkg-utils.h>
#include <gsf/gsf-utils.h>
#include <iconv.h>
#include <uchardet/uchardet.h>

#include "core/Numbers.h"
#include "exam/ExamBook.h"
#include "import/Rows.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velmora::import {
namespace {

QString fileLabel(const QString& path) { return QFileInfo(path).fileName(); }

QString refuse(const QString& path, const QString& reason)
{
    return QStringLiteral("%1：%2").arg(fileLabel(path), reason);
}

QString tooLong(const QString& sheet)
{
    return QStringLiteral("工作表“%1”超过 %2 行，不像一个班级或年级的成绩表").arg(sheet).arg(kMaxSheetRows);
}

QString tooWide(const QString& sheet, int row, int column)
{
    return QStringLiteral("工作表“%1”第 %2 行第 %3 列有内容，超过 %4 列，不像一份成绩表")
        .arg(sheet)
        .arg(row + 1)
        .arg(column + 1)
        .arg(kMaxSheetColumns);
}

QString cellTooLong(const QString& sheet, int row)
{
    return QStringLiteral("工作表“%1”第 %2 行有一格的文字超过 %3 个字符").arg(sheet).arg(row + 1).arg(kMaxCellChars);
}

// What one reading of a file has taken so far, across every sheet and member; the
// first limit passed is kept, named, as the reason to refuse.
struct Budget {
    qint64 unpacked = 0;
    qint64 cells = 0;
    qint64 merged = 0;
    qint64 chars = 0;
    QString failure;

    bool fail(const QString& why)
    {
        if (failure.isEmpty()) failure = why;
        return false;
    }
    bool unpack(qint64 bytes)
    {
        unpacked += bytes;
        return unpacked <= kMaxUnpackedBytes ||
               fail(QStringLiteral("解压后超过 %1 MB，不像一份成绩表").arg(kMaxUnpackedBytes >> 20));
    }
    bool addCells(qint64 n)
    {
        cells += n;
        return cells <= kMaxCells ||
               fail(QStringLiteral("单元格超过 %1 个（一行最后一格之前的空格也算在内），不像一份成绩表").arg(kMaxCells));
    }
    // Filling a merged area writes its text again into every cell it covers.
    bool fillMerged(qint64 n)
    {
        merged += n;
        return merged <= kMaxCells || fail(QStringLiteral("合并单元格共覆盖超过 %1 格，不像一份成绩表").arg(kMaxCells));
    }
    bool addChars(qint64 n)
    {
        chars += n;
        return chars <= kMaxTextChars || fail(QStringLiteral("文字共超过 %1 个字符，不像一份成绩表").arg(kMaxTextChars));
    }
};

// A sheet's cells as they are read: rows grow to the cell being set and no further,
// each growth counted against the budget.
class SheetCells {
public:
    SheetCells(Sheet* sheet, Budget* budget) : sheet_(sheet), budget_(budget) {}

    bool set(int row, int column, const QString& text, QString* error)
    {
        if (row < 0 || column < 0) return true;  // a reference no spreadsheet program writes
        if (row >= kMaxSheetRows) return failWith(tooLong(sheet_->name), error);
        if (column >= kMaxSheetColumns) return failWith(tooWide(sheet_->name, row, column), error);
        QList<QStringList>& rows = sheet_->rows;
        if (rows.size() <= row) rows.resize(row + 1);
        QStringList& cells = rows[row];
        if (cells.size() <= column) {
            if (!budget_->addCells(column + 1 - cells.size())) return failWith(budget_->failure, error);
            cells.resize(column + 1);
        }
        // Every cell of every format passes here: a mark typed in full width reads as the number.
        cells[column] = halfWidthNumber(text);
        return true;
    }

private:
    static bool failWith(const QString& why, QString* error)
    {
        *error = why;
        return false;
    }
    Sheet* sheet_;
    Budget* budget_;
};

// A number cell as a teacher would type it: 85, 85.5, never 85.000000001.
QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

// libgsf is initialised once, before the first file it reads.
void initGsf()
{
    [[maybe_unused]] static const bool initialised = (gsf_init(), true);
}

struct GObjectFree {
    void operator()(void* object) const
    {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectFree>;

// The parts of a package are inputs; an infile is an input with members.
GsfInput* asInput(GsfInfile* infile) { return reinterpret_cast<GsfInput*>(infile); }
GsfInfile* asInfile(GsfInput* input)
{
    return g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(input), gsf_infile_get_type())
               ? reinterpret_cast<GsfInfile*>(input)
               : nullptr;
}

// Where a part lies in its package (xl/worksheets/sheet1.xml), for messages.
QString partPath(GsfInput* input)
{
    QStringList names;
    for (GsfInput* in = input; in && gsf_input_container(in); in = asInput(gsf_input_container(in)))
        if (const char* name = gsf_input_name(in); name && *name) names.prepend(QString::fromUtf8(name));
    return names.join(QLatin1Char('/'));
}

// Most bytes an XML part may run without the reader coming back between two of
// its items (a cell, a string, a row's start): a cell at its longest is well
// inside this, and a run of blanks or a text past it would otherwise be held whole.
constexpr qint64 kMaxBytesBetweenItems = 4LL << 20;

// One part of a package as the XML reader reads it: unpacked as it is asked for,
// never more than the package declares, every byte counted against the budget.
class PartDevice : public QIODevice {
public:
    PartDevice(GsfInput* input, Budget* budget) : input_(input), budget_(budget) { open(ReadOnly | Unbuffered); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return failure_.isEmpty() ? qMax<qint64>(0, gsf_input_remaining(input_)) : 0;
    }
    bool atEnd() const override { return bytesAvailable() == 0; }

    // The reader has come back with an item; the run of bytes starts again.
    void mark() { sinceMark_ = 0; }
    // Why the part stopped before its end, empty when it did not.
    const QString& failure() const { return failure_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!failure_.isEmpty()) return -1;
        const qint64 n = qMin<qint64>(maxSize, bytesAvailable());
        if (n <= 0) return -1;
        if (!budget_->unpack(n)) return stop(budget_->failure);
        sinceMark_ += n;
        if (sinceMark_ > kMaxBytesBetweenItems)
            return stop(QStringLiteral("部件 %1 有一段超过 %2 MB 的文字或空白，不像一份成绩表")
                            .arg(partPath(input_))
                            .arg(kMaxBytesBetweenItems >> 20));
        if (!gsf_input_read(input_, size_t(n), reinterpret_cast<guint8*>(data)))
            return stop(QStringLiteral("部件 %1 已损坏，无法解压").arg(partPath(input_)));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 stop(const QString& why)
    {
        failure_ = why;
        return -1;
    }
    GsfInput* input_;
    Budget* budget_;
    qint64 sinceMark_ = 0;
    QString failure_;
};

// Why an XML part could not be read: a limit the device met, or the parse error,
// naming the part either way.
QString partError(const QXmlStreamReader& xml, const PartDevice& device, GsfInput* part)
{
    if (!device.failure().isEmpty()) return device.failure();
    return QStringLiteral("部件 %1 已损坏（第 %2 行：%3），没有导入任何内容")
        .arg(partPath(part))
        .arg(xml.lineNumber())
        .arg(xml.errorString());
}

// A member of an archive whole, for the readers that take bytes: bounded as a file
// on disk is, and counted as unpacked.
bool readMember(GsfInput* input, Budget* budget, QByteArray* bytes, QString* error)
{
    const gsf_off_t size = gsf_input_size(input);
    if (size > kMaxFileBytes) {
        *error = QStringLiteral("超过 %1 MB，不像一份成绩表").arg(kMaxFileBytes >> 20);
        return false;
    }
    if (!budget->unpack(size)) {
        *error = budget->failure;
        return false;
    }
    bytes->resize(qsizetype(qMax<gsf_off_t>(size, 0)));
    if (size > 0 && !gsf_input_read(input, size_t(size), reinterpret_cast<guint8*>(bytes->data()))) {
        *error = QStringLiteral("压缩包里的这个文件已损坏，无法解压");
        return false;
    }
    return true;
}

// What the members of a package declare they unpack to, together; the package
// reader never hands out more than a member declares.
qint64 declaredSize(GsfInfile* dir)
{
    qint64 total = 0;
    const int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n && total <= kMaxUnpackedBytes; ++i) {
        GPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
        if (!child) continue;
        if (GsfInfile* inner = asInfile(child.get()); inner && gsf_infile_num_children(inner) >= 0)
            total += declaredSize(inner);
        else
            total += qMax<gsf_off_t>(0, gsf_input_size(child.get()));
    }
    return total;
}

// Conversion through iconv, the one encoding converter the project uses; false
// when the bytes are not valid in that encoding.
bool iconvDecode(const QByteArray& bytes, const char* from, QString* out)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    QByteArray result(bytes.size() * 2 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = result.data();
    size_t outLeft = size_t(result.size());
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1)) continue;
        if (errno == E2BIG) {
            const qsizetype used = outPtr - result.data();
            result.resize(result.size() * 2);
            outPtr = result.data() + used;
            outLeft = size_t(result.size() - used);
            continue;
        }
        ok = false;
        break;
    }
    iconv_close(cd);
    if (!ok) return false;
    result.truncate(outPtr - result.data());
    *out = QString::fromUtf8(result);
    return true;
}

bool validUtf8(const QByteArray& bytes) { return bytes.isValidUtf8(); }

// Archive member names are UTF-8 when the tool that zipped them said so, and the
// system code page (GBK on Chinese Windows) otherwise.
QString memberName(const char* raw)
{
    const QByteArray bytes(raw);
    QString name;
    if (validUtf8(bytes) || !iconvDecode(bytes, "GB18030", &name)) name = QString::fromUtf8(bytes);
    return name;
}

// ---- .xlsx ----

// The column of a reference (A1 is 0); past the widest sheet a program allows, one
// beyond it, so that the reader refuses it as too wide rather than wrapping round.
int columnOf(QStringView ref)
{
    int column = 0;
    for (QChar c : ref) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) break;
        column = column * 26 + (c.unicode() - 'A' + 1);
        if (column > 16384) return 16384;
    }
    return column - 1;
}

int rowOf(QStringView ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter()) ++i;
    return ref.mid(i).toInt() - 1;
}

// A merged cell's text in every cell of its range, within the rows the sheet has
// and the columns its widest row reaches: an area past them covers nothing read.
bool fillMerges(Sheet* sheet, const QStringList& ranges, Budget* budget, QString* error)
{
    QList<QStringList>& rows = sheet->rows;
    int widest = 0;
    for (const QStringList& row : rows) widest = qMax(widest, int(row.size()));
    SheetCells cells(sheet, budget);
    for (const QString& range : ranges) {
        const QStringList ends = range.split(QLatin1Char(':'));
        if (ends.size() != 2) continue;
        const int r0 = rowOf(ends[0]), c0 = columnOf(ends[0]);
        const int r1 = qMin(rowOf(ends[1]), int(rows.size()) - 1), c1 = qMin(columnOf(ends[1]), widest - 1);
        if (r0 < 0 || c0 < 0 || r1 < r0 || c1 < c0) continue;
        const QString text = c0 < rows[r0].size() ? rows[r0][c0] : QString();
        if (text.isEmpty()) continue;
        if (!budget->fillMerged(qint64(r1 - r0 + 1) * (c1 - c0 + 1))) {
            *error = budget->failure;
            return false;
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if ((r != r0 || c != c0) && !cells.set(r, c, text, error)) return false;
    }
    return true;
}

// The text of one <si> or <is>: its runs joined, phonetic guides left out; null
// when it runs past a cell's longest text.
std::optional<QString> richText(QXmlStreamReader& xml, PartDevice& device)
{
    const QString endName = xml.name().toString();
    QString text;
    int depth = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        device.mark();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh")) {
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("t")) {
                text += xml.readElementText();
                if (text.size() > kMaxCellChars) return std::nullopt;
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0 && xml.name() == endName) break;
            --depth;
        }
    }
    return text;
}

bool sharedStrings(GsfInput* part, Budget* budget, QStringList* strings, QString* error)
{
    PartDevice device(part, budget);
    QXmlStreamReader xml(&device);
    while (!xml.atEnd() && !xml.hasError()) {
        device.mark();
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si")) continue;
        const std::optional<QString> text = richText(xml, device);
        if (!text) {
            *error = QStringLiteral("共享字符串里有一段文字超过 %1 个字符").arg(kMaxCellChars);
            return false;
        }
        // Each string is held once, however many cells show it.
        if (!budget->addCells(1) || !budget->addChars(text->size())) {
            *error = budget->failure;
            return false;
        }
        strings->append(*text);
    }
    if (xml.hasError() || !device.failure().isEmpty()) {
        *error = partError(xml, device, part);
        return false;
    }
    return true;
}

// Which cell styles show a number as a date or a time, read from xl/styles.xml:
// the built-in date formats, and custom formats whose code holds date or time
// letters outside quotes and brackets.
struct DateStyles {
    QList<char> kinds;  // per cellXfs index: 0 number, 'd' date, 't' time of day, 'D' date and time
    bool from1904 = false;

    char kindOf(QStringView styleIndex) const
    {
        bool ok = false;
        const int index = styleIndex.toInt(&ok);
        return ok && index >= 0 && index < kinds.size() ? kinds[index] : 0;
    }
};

char builtinDateKind(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return 'd';
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) return 't';
    return id == 22 ? 'D' : 0;
}

char customDateKind(const QString& code)
{
    // m is the month beside a year or a day, and the minute beside an hour or a second.
    bool yearOrDay = false, month = false, time = false, quoted = false, bracket = false, escaped = false;
    for (QChar c : code) {
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == QLatin1Char('\\')) escaped = true;
        else if (c == QLatin1Char('"')) quoted = !quoted;
        else if (quoted) continue;
        else if (c == QLatin1Char('[')) bracket = true;
        else if (c == QLatin1Char(']')) bracket = false;
        else if (bracket) continue;
        else if (c == QLatin1Char(';')) break;  // the positive section decides
        else if (QStringLiteral("yYdD").contains(c) || c == QChar(u'年') || c == QChar(u'日') || c == QChar(u'月')) yearOrDay = true;
        else if (QStringLiteral("hHsS").contains(c) || c == QChar(u'时') || c == QChar(u'秒')) time = true;
        else if (c == QLatin1Char('m') || c == QLatin1Char('M')) month = true;
    }
    const bool date = yearOrDay || (month && !time);
    return date && time ? 'D' : date ? 'd' : time ? 't' : 0;
}

bool dateStyles(GsfInput* part, Budget* budget, DateStyles* styles, QString* error)
{
    QHash<int, char> custom;
    PartDevice device(part, budget);
    QXmlStreamReader xml(&device);
    bool inCellXfs = false;
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        device.mark();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) inCellXfs = false;
        if (token != QXmlStreamReader::StartElement) continue;
        const auto attrs = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            custom.insert(attrs.value(QLatin1String("numFmtId")).toInt(),
                          customDateKind(attrs.value(QLatin1String("formatCode")).toString()));
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int id = attrs.value(QLatin1String("numFmtId")).toInt();
            styles->kinds.append(custom.contains(id) ? custom.value(id) : builtinDateKind(id));
        }
    }
    if (xml.hasError() || !device.failure().isEmpty()) {
        *error = partError(xml, device, part);
        return false;
    }
    return true;
}

// A date-formatted serial number as ISO text (2026-03-15, 08:30:00, or both).
// A whole number a mark could be, in a column formatted as dates, stays the number:
// no school file holds a date before 1903, and an 85 typed into a date column is 85.
QString serialText(double serial, char kind, bool from1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465) return numberText(serial);
    if (kind != 't' && serial <= 1000 && serial == std::floor(serial)) return numberText(serial);
    const QDate epoch = from1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = std::llround((serial - double(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Serials below 61 count the 29 February 1900 that never was.
    if (!from1904 && days < 61 && days > 0) ++days;
    const QString date = epoch.addDays(days).toString(Qt::ISODate);
    const QString time = QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
    if (kind == 't' && days == 0) return time;
    if (kind == 'd' || seconds == 0) return date;
    return date + QLatin1Char(' ') + time;
}

// A number as the reader hands it over: its own text when that is how it would be
// written out (85, 85.5, -1), else written in plain decimal.
bool plainNumberText(QStringView text)
{
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digitsFrom = i;
    while (i < text.size() && text[i].isDigit()) ++i;
    const qsizetype whole = i - digitsFrom;
    if (whole == 0 || whole > 15 || (whole > 1 && text[digitsFrom] == QLatin1Char('0'))) return false;
    if (i == text.size()) return true;
    if (text[i] != QLatin1Char('.') || text.back() == QLatin1Char('0')) return false;
    const qsizetype point = i++;
    while (i < text.size() && text[i].isDigit()) ++i;
    return i == text.size() && i > point + 1 && (i - point - 1) + whole <= 15;
}

// What a sheet may hold, checked cell by cell as the rows come, the same for every
// reader: rows, columns, and the cells a row holds up to its last one.
class CellLimits {
public:
    CellLimits(QString sheet, Budget* budget) : sheet_(std::move(sheet)), budget_(budget) {}

    bool cell(int row, int column, QString* error)
    {
        if (row >= kMaxSheetRows) return failWith(tooLong(sheet_), error);
        if (column >= kMaxSheetColumns) return failWith(tooWide(sheet_, row, column), error);
        if (row != row_) {
            row_ = row;
            width_ = 0;
        }
        if (column >= width_) {
            if (!budget_->addCells(column + 1 - width_)) return failWith(budget_->failure, error);
            width_ = column + 1;
        }
        return true;
    }
    const QString& sheet() const { return sheet_; }

private:
    static bool failWith(const QString& why, QString* error)
    {
        *error = why;
        return false;
    }
    QString sheet_;
    Budget* budget_;
    int row_ = -1;
    int width_ = 0;
};

// Builds a row's cells; texts made on the way are kept in the row and the cells
// point into them once the row is done.
class RowBuilder {
public:
    void start(Row* row, int index)
    {
        row_ = row;
        row->index = index;
        row->cells.resize(0);
        row->made.resize(0);
        row->chars.truncate(0);
        pending_.clear();
    }
    // A cell whose text lives as long as the row does (the file's text, a shared string).
    void put(int column, const Cell& cell)
    {
        if (row_->cells.size() <= column) row_->cells.resize(column + 1);
        row_->cells[column] = cell;
    }
    // A cell typed from a text that will not outlive this call.
    void putText(int column, QStringView text)
    {
        const qsizetype at = row_->chars.size();
        row_->chars.append(text);
        pending_.push_back({column, at, text.size()});
        put(column, Cell());
    }
    void putNumber(int column, double number, QStringView text)
    {
        putText(column, text);
        pending_.back().number = number;
        pending_.back().isNumber = true;
    }
    // The text a cell of the row being built has so far.
    QString textAt(int column) const
    {
        for (auto p = pending_.rbegin(); p != pending_.rend(); ++p)
            if (p->column == column) return row_->chars.mid(p->at, p->size);
        return column < row_->cells.size() ? row_->cells[column].text.toString() : QString();
    }
    // The cells are typed and point into the row's own text.
    void finish()
    {
        for (const Pending& p : pending_) {
            const QStringView text = QStringView(row_->chars).sliced(p.at, p.size);
            row_->cells[p.column] = p.isNumber ? Cell{CellKind::Number, MarkStatus::Absent, p.number, text}
                                               : typedCell(text, *row_);
        }
        while (!row_->cells.isEmpty() && row_->cells.back().kind == CellKind::Empty) row_->cells.removeLast();
    }

private:
    struct Pending {
        int column;
        qsizetype at;
        qsizetype size;
        double number = 0;
        bool isNumber = false;
    };
    Row* row_ = nullptr;
    std::vector<Pending> pending_;
};

// The shared strings of a workbook, each typed once however many cells show it.
struct SharedStringTable {
    QStringList texts;
    QList<Cell> cells;
    Row typed;  // holds what typing made (half-width digits)

    void type()
    {
        cells.reserve(texts.size());
        for (const QString& text : texts) cells.append(typedCell(text, typed));
    }
};

// A merged area as the reader fills it: the text of its first cell in every cell of
// its range.
struct MergedArea {
    int r0, c0, r1, c1;
    QString text;
};

// The rows of one worksheet part, read as the XML reader reaches them.
class XlsxRows : public RowReader {
public:
    XlsxRows(GPtr<GsfInput> part, const SharedStringTable* strings, const DateStyles* styles, const QString& sheet,
             Budget budget)
        : part_(std::move(part)), budget_(std::move(budget)), device_(part_.get(), &budget_), xml_(&device_),
          strings_(strings), styles_(styles), limits_(sheet, &budget_)
    {
    }

    // Areas known before the rows (found by looking through the part once) are filled
    // as the rows come, within the columns of the sheet's widest row.
    void fillAreas(const QStringList& ranges, int widest)
    {
        for (const QString& range : ranges) {
            const QStringList ends = range.split(QLatin1Char(':'));
            if (ends.size() != 2) continue;
            MergedArea area{rowOf(ends[0]), columnOf(ends[0]), rowOf(ends[1]), qMin(columnOf(ends[1]), widest - 1), {}};
            if (area.r0 >= 0 && area.c0 >= 0 && area.r1 >= area.r0 && area.c1 >= area.c0) areas_.push_back(area);
        }
        std::sort(areas_.begin(), areas_.end(), [](const MergedArea& a, const MergedArea& b) { return a.r0 < b.r0; });
    }

    bool next(Row* out) override
    {
        while (!xml_.atEnd() && !xml_.hasError()) {
            device_.mark();
            if (xml_.readNext() != QXmlStreamReader::StartElement) continue;
            const auto name = xml_.name();
            if (name == QLatin1String("row")) {
                if (!readRow(out)) return false;
                if (!out->cells.isEmpty()) return true;
            } else if (name == QLatin1String("mergeCell")) {
                if (merges_.size() >= kMaxMergedAreas) {
                    error_ = QStringLiteral("工作表“%1”的合并单元格超过 %2 处，不像一份成绩表").arg(limits_.sheet()).arg(kMaxMergedAreas);
                    return false;
                }
                merges_.append(xml_.attributes().value(QLatin1String("ref")).toString());
            }
        }
        if (xml_.hasError() || !device_.failure().isEmpty()) error_ = partError(xml_, device_, part_.get());
        return false;
    }

    // The merged areas the part listed after its rows.
    const QStringList& merges() const { return merges_; }
    Budget& budget() { return budget_; }

private:
    bool readRow(Row* out)
    {
        const auto r = xml_.attributes().value(QLatin1String("r"));
        nextRow_ = r.isEmpty() ? nextRow_ : r.toInt() - 1;
        const int index = nextRow_++;
        if (index >= kMaxSheetRows) {
            error_ = tooLong(limits_.sheet());
            return false;
        }
        row_.start(out, index);
        int nextColumn = 0;
        while (xml_.readNextStartElement()) {
            device_.mark();
            if (xml_.name() != QLatin1String("c")) {
                xml_.skipCurrentElement();
                continue;
            }
            const auto attrs = xml_.attributes();
            const auto ref = attrs.value(QLatin1String("r"));
            const int column = ref.isEmpty() ? nextColumn : columnOf(ref);
            nextColumn = column + 1;
            const auto type = attrs.value(QLatin1String("t"));
            const char dateKind = styles_->kindOf(attrs.value(QLatin1String("s")));
            value_.truncate(0);
            bool inline_ = false;
            while (xml_.readNextStartElement()) {
                device_.mark();
                if (xml_.name() == QLatin1String("v")) {
                    while (!xml_.atEnd()) {
                        const auto token = xml_.readNext();
                        if (token == QXmlStreamReader::Characters) {
                            value_.append(xml_.text());
                            if (value_.size() > kMaxCellChars) return tooLongCell(index);
                        } else if (token == QXmlStreamReader::EndElement) {
                            break;
                        } else if (token == QXmlStreamReader::StartElement) {
                            xml_.skipCurrentElement();
                        } else if (token == QXmlStreamReader::Invalid) {
                            break;
                        }
                    }
                } else if (xml_.name() == QLatin1String("is")) {
                    const std::optional<QString> text = richText(xml_, device_);
                    if (!text) return tooLongCell(index);
                    value_ = *text;
                    inline_ = true;
                } else {
                    xml_.skipCurrentElement();
                }
            }
            if (column < 0) continue;  // a reference no spreadsheet program writes
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int at = QStringView(value_).toInt(&ok);
                if (!ok || at < 0 || at >= strings_->cells.size() || strings_->cells[at].kind == CellKind::Empty) continue;
                if (!limits_.cell(index, column, &error_)) return false;
                row_.put(column, strings_->cells[at]);
                continue;
            }
            if (type.isEmpty() || type == QLatin1String("n")) {
                bool ok = false;
                double number = QStringView(value_).toDouble(&ok);
                if (ok && dateKind) {
                    value_ = serialText(number, dateKind, styles_->from1904);
                } else if (ok) {
                    if (!limits_.cell(index, column, &error_) || !budget_.addChars(value_.size()) ||
                        !plainNumberTextOr(&number))
                        return fail();
                    row_.putNumber(column, number, value_);
                    continue;
                }
            } else if (type == QLatin1String("b")) {
                value_ = value_ == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == QLatin1String("e")) {
                continue;
            }
            Q_UNUSED(inline_);
            if (value_.isEmpty()) continue;
            if (value_.size() > kMaxCellChars) return tooLongCell(index);
            if (!budget_.addChars(value_.size())) return fail();
            if (!limits_.cell(index, column, &error_)) return false;
            row_.putText(column, value_);
        }
        if (!areas_.empty() && !fill(index)) return false;
        row_.finish();
        return true;
    }

    // A number's text is the file's when it is plain, else written out.
    bool plainNumberTextOr(double* number)
    {
        if (plainNumberText(value_)) return true;
        value_ = numberText(*number);
        *number = value_.toDouble();
        return true;
    }

    bool fill(int index)
    {
        Row* row = nullptr;
        Q_UNUSED(row);
        for (MergedArea& area : areas_) {
            if (area.r0 > index) break;
            if (area.r1 < index) continue;
            if (area.r0 == index) area.text = pendingText(area.c0);
            if (area.text.isEmpty()) continue;
            if (!budget_.fillMerged(area.c1 - area.c0 + (area.r0 == index ? 0 : 1))) return fail();
            for (int c = area.c0; c <= area.c1; ++c) {
                if (c == area.c0 && area.r0 == index) continue;
                if (!limits_.cell(index, c, &error_)) return false;
                row_.putText(c, area.text);
            }
        }
        return true;
    }

    // The text a cell of the row being built will have.
    QString pendingText(int column) const { return row_.textAt(column); }

    bool tooLongCell(int index)
    {
        error_ = cellTooLong(limits_.sheet(), index);
        return false;
    }
    bool fail()
    {
        if (error_.isEmpty()) error_ = budget_.failure;
        return false;
    }

    GPtr<GsfInput> part_;
    Budget budget_;
    PartDevice device_;
    QXmlStreamReader xml_;
    const SharedStringTable* strings_;
    const DateStyles* styles_;
    CellLimits limits_;
    RowBuilder row_;
    QString value_;
    int nextRow_ = 0;
    QStringList merges_;
    std::vector<MergedArea> areas_;
};

// A sheet's rows held (the first `limit` of them; *more says whether others follow).
bool collectRows(RowReader& rows, Sheet* sheet, QString* error, int limit = kMaxSheetRows, bool* more = nullptr)
{
    Budget unlimited;
    SheetCells cells(sheet, &unlimited);
    Row row;
    if (more) *more = false;
    while (rows.next(&row)) {
        if (row.index >= limit) {
            if (more) *more = true;
            return true;
        }
        for (int c = 0; c < row.cells.size(); ++c)
            if (row.cells[c].kind != CellKind::Empty && !cells.set(row.index, c, row.cells[c].text.toString(), error))
                return false;
    }
    if (!rows.error().isEmpty()) {
        *error = rows.error();
        return false;
    }
    return true;
}

constexpr char kOfficeDocument[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr char kSharedStrings[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
constexpr char kStyles[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

// The part a relationship of `from` names, or null when it has none of that type.
GPtr<GsfInput> related(GsfInput* from, const char* type)
{
    GError* err = nullptr;
    GPtr<GsfInput> part(gsf_open_pkg_open_rel_by_type(from, type, &err));
    if (err) g_error_free(err);
    return part;
}

// Where the relationships of a part are kept: xl/workbook.xml's in xl/_rels/workbook.xml.rels.
QString relationshipsPath(GsfInput* part)
{
    const QString path = partPath(part);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + QStringLiteral("_rels/") + path.mid(slash + 1) + QStringLiteral(".rels");
}

// The relationships of a part (or, for the package, its own), when it has them,
// read through once: libgsf resolves them but says nothing of a damaged one, and
// would hand out what it made of it.
bool relationshipsWellFormed(GsfInfile* folder, const char* name, Budget* budget, QString* error)
{
    GPtr<GsfInput> rels(gsf_infile_child_by_name(folder, "_rels"));
    GsfInfile* relsFolder = rels ? asInfile(rels.get()) : nullptr;
    GPtr<GsfInput> part(relsFolder ? gsf_infile_child_by_name(relsFolder, name) : nullptr);
    if (!part) return true;
    PartDevice device(part.get(), budget);
    QXmlStreamReader xml(&device);
    while (!xml.atEnd() && !xml.hasError()) {
        device.mark();
        xml.readNext();
    }
    if (xml.hasError() || !device.failure().isEmpty()) {
        *error = partError(xml, device, part.get());
        return false;
    }
    return true;
}

// The workbook part found through the package's relationships, as the OPC
// reader of libgsf resolves them, then each sheet by its relationship id.
class XlsxBook {
public:
    // The package's parts that every sheet needs, read once; the sheets are found and
    // each checked to be there.
    bool open(GsfInfile* zip, const QString& prefix, Budget* budget, QString* error)
    {
        if (!relationshipsWellFormed(zip, ".rels", budget, error)) return false;
        workbook_ = related(asInput(zip), kOfficeDocument);
        if (!workbook_) {
            *error = QStringLiteral("不是 Excel 工作簿（缺少工作簿部分，或 _rels/.rels 已损坏）");
            return false;
        }
        if (GsfInfile* folder = gsf_input_container(workbook_.get());
            folder && !relationshipsWellFormed(folder, (QByteArray(gsf_input_name(workbook_.get())) + ".rels").constData(), budget, error))
            return false;
        if (GPtr<GsfInput> part = related(workbook_.get(), kSharedStrings))
            if (!sharedStrings(part.get(), budget, &strings_.texts, error)) return false;
        strings_.type();
        if (GPtr<GsfInput> part = related(workbook_.get(), kStyles))
            if (!dateStyles(part.get(), budget, &styles_, error)) return false;

        PartDevice device(workbook_.get(), budget);
        QXmlStreamReader xml(&device);
        while (!xml.atEnd() && !xml.hasError()) {
            device.mark();
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const auto flag = xml.attributes().value(QLatin1String("date1904"));
                styles_.from1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
            }
            if (xml.name() == QLatin1String("sheet")) {
                QString id;
                for (const auto& attr : xml.attributes())
                    if (attr.name() == QLatin1String("id")) id = attr.value().toString();
                names_.append(prefix + xml.attributes().value(QLatin1String("name")).toString());
                ids_.append(id);
            }
        }
        if (xml.hasError() || !device.failure().isEmpty()) {
            *error = partError(xml, device, workbook_.get());
            return false;
        }
        for (int i = 0; i < names_.size(); ++i)
            if (!part(i, error)) return false;
        return true;
    }

    const QStringList& names() const { return names_; }

    // A sheet's part, opened afresh for each reading.
    GPtr<GsfInput> part(int sheet, QString* error) const
    {
        GError* err = nullptr;
        GPtr<GsfInput> found(gsf_open_pkg_open_rel_by_id(workbook_.get(), ids_[sheet].toUtf8().constData(), &err));
        if (err) g_error_free(err);
        if (!found)
            *error = QStringLiteral("找不到工作表“%1”的内容（%2 缺失、已损坏或没有列出它），没有导入任何内容")
                         .arg(names_[sheet].mid(prefixLength(sheet)), relationshipsPath(workbook_.get()));
        return found;
    }

    std::unique_ptr<XlsxRows> rows(int sheet, const Budget& budget, QString* error) const
    {
        GPtr<GsfInput> found = part(sheet, error);
        if (!found) return nullptr;
        return std::make_unique<XlsxRows>(std::move(found), &strings_, &styles_, names_[sheet], budget);
    }

    // A sheet held whole, its merged areas filled.
    bool read(int sheet, Budget* budget, Sheet* out, QString* error) const
    {
        auto reader = rows(sheet, *budget, error);
        if (!reader) return false;
        out->name = names_[sheet];
        if (!collectRows(*reader, out, error)) return false;
        *budget = reader->budget();
        return fillMerges(out, reader->merges(), budget, error);
    }

    void setPrefixLength(int n) { prefix_ = n; }

private:
    int prefixLength(int) const { return prefix_; }
    GPtr<GsfInput> workbook_;
    SharedStringTable strings_;
    DateStyles styles_;
    QStringList names_, ids_;
    int prefix_ = 0;
};

// The workbook part found through the package's relationships, as the OPC
// reader of libgsf resolves them, then each sheet by its relationship id.
bool readXlsx(GsfInfile* zip, const QString& prefix, Workbook* out, Budget* budget, QString* error)
{
    XlsxBook book;
    book.setPrefixLength(int(prefix.size()));
    if (!book.open(zip, prefix, budget, error)) return false;
    for (int i = 0; i < book.names().size(); ++i) {
        Sheet sheet;
        if (!book.read(i, budget, &sheet, error)) return false;
        out->sheets.append(std::move(sheet));
    }
    return true;
}

// ---- .xls ----

bool readXlsPath(const QString& path, const QString& prefix, Workbook* out, Budget* budget, QString* error)
{
    const void* handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    auto closer = qScopeGuard([&] { freexl_close(handle); });
    unsigned int info = 0;
    if (rc == FREEXL_OK && freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        *error = QStringLiteral("工作簿有密码保护（已加密），请先在表格软件中取消密码再导入");
        return false;
    }
    if (rc != FREEXL_OK) {
        *error = QStringLiteral("不是可读的 Excel 97-2003 工作簿，或文件已损坏（freexl 错误 %1）").arg(rc);
        return false;
    }
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned int s = 0; s < count; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK) continue;
        Sheet sheet;
        sheet.name = prefix + QString::fromUtf8(name);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
            *error = QStringLiteral("工作表“%1”已损坏，无法读取，没有导入任何内容").arg(sheet.name);
            return false;
        }
        if (rows > unsigned(kMaxSheetRows)) {
            *error = tooLong(sheet.name);
            return false;
        }
        if (columns > kMaxSheetColumns) {
            *error = QStringLiteral("工作表“%1”有 %2 列，超过 %3 列，不像一份成绩表").arg(sheet.name).arg(columns).arg(kMaxSheetColumns);
            return false;
        }
        SheetCells cells(&sheet, budget);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) continue;
                QString text;
                switch (cell.type) {
                case FREEXL_CELL_INT: text = QString::number(cell.value.int_value); break;
                case FREEXL_CELL_DOUBLE: text = numberText(cell.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: text = QString::fromUtf8(cell.value.text_value); break;
                default: break;
                }
                if (text.isEmpty()) continue;
                if (text.size() > kMaxCellChars) {
                    *error = cellTooLong(sheet.name, int(r));
                    return false;
                }
                if (!budget->addChars(text.size())) {
                    *error = budget->failure;
                    return false;
                }
                if (!cells.set(int(r), c, text, error)) return false;
            }
        }
        out->sheets.append(std::move(sheet));
    }
    return true;
}

QString brokenXls() { return QStringLiteral("Excel 97-2003 工作簿已损坏，读取时出错，没有导入任何内容"); }

// libfreexl reads past the end of its buffers on some damaged workbooks. The cells
// are read in a child process and handed back through a pipe, so such a file is
// refused with a message instead of taking the program down with it.
bool readXlsInChild(const QString& path, const QString& prefix, Workbook* out, Budget* budget, QString* error)
{
#ifdef Q_OS_UNIX
    int fds[2];
    if (::pipe(fds) != 0) return readXlsPath(path, prefix, out, budget, error);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return readXlsPath(path, prefix, out, budget, error);
    }
    if (child == 0) {
        ::close(fds[0]);
        ::signal(SIGALRM, SIG_DFL);  // a workbook that never ends is a broken one
        ::alarm(60);
        if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, STDERR_FILENO);
        Workbook book;
        QString why;
        const bool ok = readXlsPath(path, prefix, &book, budget, &why);
        QByteArray reply;
        QDataStream stream(&reply, QIODevice::WriteOnly);
        stream << ok << why << qint32(book.sheets.size());
        for (const Sheet& sheet : book.sheets) stream << sheet.name << sheet.rows;
        const char* data = reply.constData();
        qsizetype left = reply.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], data, size_t(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(2);
            data += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray reply;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    QDataStream stream(reply);
    bool ok = false;
    QString why;
    qint32 count = 0;
    stream >> ok >> why >> count;
    QList<Sheet> sheets;
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        Sheet sheet;
        stream >> sheet.name >> sheet.rows;
        sheets.append(std::move(sheet));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || stream.status() != QDataStream::Ok) {
        *error = brokenXls();
        return false;
    }
    if (!ok) {
        *error = why;
        return false;
    }
    // The child counted against its own copy of the budget; this reading holds them now.
    for (const Sheet& sheet : sheets) {
        for (const QStringList& row : sheet.rows) {
            bool within = budget->addCells(row.size());
            for (const QString& cell : row) within = within && budget->addChars(cell.size());
            if (!within) {
                *error = budget->failure;
                return false;
            }
        }
    }
    out->sheets.append(sheets);
    return true;
#else
    return readXlsPath(path, prefix, out, budget, error);
#endif
}

// The shared strings of an SST record and its CONTINUE records, read as one run:
// a string's characters may break into the next record, which then starts with
// the flag saying whether they are one byte or two.
class SharedStrings {
public:
    explicit SharedStrings(QList<QByteArrayView> parts) : parts_(std::move(parts)) {}
    bool atEnd()
    {
        while (part_ < parts_.size() && at_ >= parts_[part_].size()) {
            ++part_;
            at_ = 0;
        }
        return part_ >= parts_.size();
    }
    bool byte(quint8* out)
    {
        if (atEnd()) return false;
        *out = quint8(parts_[part_][at_++]);
        return true;
    }
    bool skip(qint64 n)
    {
        while (n > 0) {
            if (atEnd()) return false;
            const qint64 k = std::min<qint64>(n, parts_[part_].size() - at_);
            at_ += k;
            n -= k;
        }
        return true;
    }
    bool characters(qint64 count, bool wide)
    {
        while (count > 0) {
            if (part_ >= parts_.size()) return false;
            if (at_ >= parts_[part_].size()) {
                if (++part_ >= parts_.size() || parts_[part_].isEmpty()) return false;
                wide = quint8(parts_[part_][0]) & 1;
                at_ = 1;
                continue;
            }
            const int width = wide ? 2 : 1;
            const qint64 fit = (parts_[part_].size() - at_) / width;
            if (fit == 0) return false;  // half a character before the break
            const qint64 k = std::min(count, fit);
            at_ += k * width;
            count -= k;
        }
        return true;
    }

private:
    QList<QByteArrayView> parts_;
    qsizetype part_ = 0;
    qsizetype at_ = 0;
};

bool sharedStringsFit(QList<QByteArrayView> parts)
{
    if (parts.isEmpty() || parts[0].size() < 8) return false;
    const quint32 unique = qFromLittleEndian<quint32>(parts[0].data() + 4);
    parts[0] = parts[0].sliced(8);
    SharedStrings sst(std::move(parts));
    // A count larger than the strings held is common enough and harmless; a
    // string that runs past the last record is the damage.
    for (quint32 i = 0; i < unique && !sst.atEnd(); ++i) {
        quint8 low = 0, high = 0, flags = 0;
        if (!sst.byte(&low) || !sst.byte(&high) || !sst.byte(&flags)) return false;
        quint32 runs = 0, extra = 0;
        quint8 b[4] = {};
        if (flags & 0x08) {
            if (!sst.byte(&b[0]) || !sst.byte(&b[1])) return false;
            runs = quint32(b[0]) | quint32(b[1]) << 8;
        }
        if (flags & 0x04) {
            for (quint8& x : b)
                if (!sst.byte(&x)) return false;
            extra = qFromLittleEndian<quint32>(b);
        }
        if (!sst.characters(qint64(low) | qint64(high) << 8, flags & 0x01) || !sst.skip(qint64(runs) * 4 + extra))
            return false;
    }
    return true;
}

// A string of a record (a BIFF8 XLUnicodeString: its length in lengthBytes, a flag
// byte, the characters) that ends within the record.
bool recordStringFits(QByteArrayView body, qsizetype at, int lengthBytes)
{
    if (body.size() < at + lengthBytes + 1) return false;
    const qint64 count = lengthBytes == 1 ? quint8(body[at]) : qFromLittleEndian<quint16>(body.data() + at);
    const int width = (quint8(body[at + lengthBytes]) & 1) ? 2 : 1;
    return at + lengthBytes + 1 + count * width <= body.size();
}

// libfreexl takes the lengths inside a record on trust: a sheet name, number
// format, cell text or shared string said to be longer than its record is read
// past the record's end, which only a sanitizer notices. The workbook stream's
// records are walked first, and such a workbook is refused as damaged.
bool xlsRecordsSound(const QByteArray& bytes)
{
    GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                                     gsf_off_t(bytes.size()), FALSE));
    GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), nullptr));
    if (!ole) return true;  // not a compound file: freexl says so itself
    GPtr<GsfInput> workbook(gsf_infile_child_by_name(ole.get(), "Workbook"));
    if (!workbook) workbook.reset(gsf_infile_child_by_name(ole.get(), "Book"));
    if (!workbook) return true;
    const gsf_off_t size = gsf_input_size(workbook.get());
    if (size <= 0 || size > kMaxFileBytes) return true;
    QByteArray stream(qsizetype(size), Qt::Uninitialized);
    if (!gsf_input_read(workbook.get(), size_t(size), reinterpret_cast<guint8*>(stream.data()))) return false;

    const QByteArrayView all(stream);
    bool biff8 = true;
    qsizetype at = 0;
    auto record = [&](qsizetype where, quint16* type, QByteArrayView* body) {
        if (where + 4 > all.size()) return false;
        *type = qFromLittleEndian<quint16>(all.data() + where);
        const quint16 length = qFromLittleEndian<quint16>(all.data() + where + 2);
        if (where + 4 + length > all.size()) return false;
        *body = all.sliced(where + 4, length);
        return true;
    };
    const QList<quint16> withStrings{0x0085, 0x041E, 0x0204, 0x00FC, 0x003C};
    while (at + 4 <= all.size()) {
        quint16 type = 0;
        QByteArrayView body;
        // Past the last record a stream holds padding, or whatever its writer left.
        if (!record(at, &type, &body)) return !withStrings.contains(type);
        if (type == 0) break;
        at += 4 + body.size();
        switch (type) {
        case 0x0809:  // BOF: the strings below are BIFF8's
            if (body.size() >= 2) biff8 = qFromLittleEndian<quint16>(body.data()) == 0x0600;
            break;
        case 0x0085:  // BOUNDSHEET: the sheet's name
            if (biff8 && !recordStringFits(body, 6, 1)) return false;
            break;
        case 0x041E:  // FORMAT
            if (biff8 && !recordStringFits(body, 2, 2)) return false;
            break;
        case 0x0204:  // LABEL
            if (biff8 && !recordStringFits(body, 6, 2)) return false;
            break;
        case 0x00FC: {  // SST, with the CONTINUE records after it
            if (!biff8) break;
            QList<QByteArrayView> parts{body};
            quint16 next = 0;
            QByteArrayView more;
            while (record(at, &next, &more) && next == 0x003C) {
                parts << more;
                at += 4 + more.size();
            }
            if (!sharedStringsFit(std::move(parts))) return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

bool readXlsBytes(const QByteArray& bytes, const QString& prefix, Workbook* out, Budget* budget, QString* error)
{
    if (!xlsRecordsSound(bytes)) {
        *error = brokenXls();
        return false;
    }
    // freexl reads from a path only.
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("无法写临时文件：%1").arg(file.errorString());
        return false;
    }
    return readXlsInChild(file.fileName(), prefix, out, budget, error);
}

// ---- dispatch ----

bool isCompoundFile(const QByteArray& bytes) { return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }
bool isZip(const QByteArray& bytes) { return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"); }

bool encryptedPackage(const QByteArray& bytes)
{
    GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                              gsf_off_t(bytes.size()), FALSE));
    GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), nullptr));
    if (!ole) return false;
    GPtr<GsfInput> child(gsf_infile_child_by_name(ole.get(), "EncryptedPackage"));
    return child != nullptr;
}

bool looksLikeText(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(4096);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) return true;
    return !head.contains('\0');
}

struct Reading {
    ReadOptions options;
    Budget budget;
};

bool readBytes(const QByteArray& bytes, const QString& name, const QString& prefix, Workbook* out,
               QString* error, Reading* reading, bool inArchive);

struct Member {
    QString name;
    GPtr<GsfInput> input;
};

void collectMembers(GsfInfile* dir, const QString& folder, std::vector<Member>* found)
{
    const int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        GPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
        if (!child) continue;
        const QString name = folder + memberName(gsf_infile_name_by_index(dir, i));
        if (GsfInfile* inner = asInfile(child.get()); inner && gsf_infile_num_children(inner) >= 0) {
            collectMembers(inner, name + QLatin1Char('/'), found);
            continue;
        }
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls") || suffix == QLatin1String("csv"))
            found->push_back({name, std::move(child)});
    }
}

bool readZip(GsfInfile* zip, const QString& prefix, Workbook* out, QString* error, Reading* reading)
{
    std::vector<Member> members;
    collectMembers(zip, QString(), &members);
    if (members.empty()) {
        *error = QStringLiteral("压缩包里没有表格文件（.xlsx、.xls、.csv）");
        return false;
    }
    for (const Member& member : members) {
        out->members.append(member.name);
        QByteArray bytes;
        QString memberError;
        if (!readMember(member.input.get(), &reading->budget, &bytes, &memberError) ||
            !readBytes(bytes, member.name, prefix + member.name + QLatin1Char('/'), out, &memberError, reading, true)) {
            *error = QStringLiteral("%1：%2").arg(member.name, memberError);
            return false;
        }
    }
    return true;
}

bool readCsv(const QByteArray& bytes, const QString& sheetName, Workbook* out, QString* error, Reading* reading);

bool readBytes(const QByteArray& bytes, const QString& name, const QString& prefix, Workbook* out,
               QString* error, Reading* reading, bool inArchive)
{
    if (bytes.isEmpty()) {
        *error = QStringLiteral("文件是空的");
        return false;
    }
    if (isCompoundFile(bytes)) {
        if (encryptedPackage(bytes)) {
            *error = QStringLiteral("工作簿有密码保护（已加密），请先在表格软件中取消密码再导入");
            return false;
        }
        return readXlsBytes(bytes, prefix, out, &reading->budget, error);
    }
    if (isZip(bytes)) {
        GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                                  gsf_off_t(bytes.size()), FALSE));
        GError* err = nullptr;
        GPtr<GsfInfile> zip(gsf_infile_zip_new(input.get(), &err));
        if (err) g_error_free(err);
        if (!zip) {
            *error = QStringLiteral("压缩文件已损坏，无法打开");
            return false;
        }
        // A package that says it unpacks past the limit is refused before any of it is.
        if (reading->budget.unpacked + declaredSize(zip.get()) > kMaxUnpackedBytes) {
            reading->budget.unpack(kMaxUnpackedBytes + 1);
            *error = reading->budget.failure;
            return false;
        }
        GPtr<GsfInput> types(gsf_infile_child_by_name(zip.get(), "[Content_Types].xml"));
        if (types) return readXlsx(zip.get(), prefix, out, &reading->budget, error);
        if (inArchive) {
            *error = QStringLiteral("压缩包里又套了压缩包");
            return false;
        }
        return readZip(zip.get(), prefix, out, error, reading);
    }
    if (!looksLikeText(bytes)) {
        *error = QStringLiteral("不是表格文件（既不是 .xlsx、.xls，也不是 CSV 文本）");
        return false;
    }
    return readCsv(bytes, prefix.isEmpty() ? QFileInfo(name).completeBaseName() : prefix.chopped(1), out, error,
                   reading);
}

QChar pickSeparator(const QString& text)
{
    // The separator that appears, outside quotes, the same number of times on most of
    // the first lines, and at least once.
    const QChar candidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    QChar best = QLatin1Char(',');
    int bestScore = 0;
    for (QChar sep : candidates) {
        QHash<int, int> perCount;
        int count = 0, lines = 0;
        bool quoted = false;
        for (qsizetype i = 0; i < text.size() && lines < 30; ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('"')) quoted = !quoted;
            else if (!quoted && c == sep) ++count;
            else if (!quoted && c == QLatin1Char('\n')) {
                if (count > 0) ++perCount[count];
                count = 0;
                ++lines;
            }
        }
        if (count > 0) ++perCount[count];
        int score = 0;
        for (int n : perCount) score = qMax(score, n);
        if (score > bestScore) {
            bestScore = score;
            best = sep;
        }
    }
    return best;
}

// The rows of a CSV text, with the limits of every reader checked as they come. A
// quote that never closes would swallow the rest of the file, and a NUL is no text
// a teacher typed: both refuse the file, naming the line.
class CsvRows : public RowReader {
public:
    CsvRows(QString text, const QString& sheet, Budget budget)
        : text_(std::move(text)), sep_(pickSeparator(text_)), budget_(std::move(budget)), limits_(sheet, &budget_)
    {
    }

    bool next(Row* out) override
    {
        while (at_ < text_.size() || pendingLast_) {
            if (!readRow(out)) return false;
            if (!out->cells.isEmpty()) return true;
        }
        return false;
    }

private:
    // One line of the file (more where a quoted field holds line breaks).
    bool readRow(Row* out)
    {
        builder_.start(out, row_);
        int column = 0;
        bool quoted = false, fieldStarted = false, copied = false;
        qsizetype from = at_, size = 0;
        QString& field = field_;
        field.truncate(0);
        const auto append = [&](qsizetype i) {
            if (!copied && (size == 0 || from + size == i)) {
                if (size == 0) from = i;
                ++size;
                return;
            }
            if (!copied) {
                field = QStringView(text_).sliced(from, size).toString();
                copied = true;
            }
            field += text_[i];
        };
        const auto endField = [&] {
            const QStringView text = copied ? QStringView(field) : QStringView(text_).sliced(from, size);
            if (!text.isEmpty()) {
                if (text.size() > kMaxCellChars) return tooLongCell();
                if (!budget_.addChars(text.size())) return fail(budget_.failure);
                if (!limits_.cell(row_, column, &error_)) return false;
                if (copied) builder_.putText(column, text);
                else builder_.put(column, typedCell(text, *out));
            }
            field.truncate(0);
            copied = fieldStarted = false;
            size = 0;
            ++column;
            return true;
        };
        const auto endRow = [&] {
            if (!endField()) return false;
            ++row_;
            builder_.finish();
            return true;
        };
        pendingLast_ = false;
        for (qsizetype i = at_; i < text_.size(); ++i) {
            const QChar c = text_[i];
            if (c.isNull()) return fail(QStringLiteral("第 %1 行有空字符（NUL），不是文本表格").arg(line_));
            if (c == QLatin1Char('\n')) ++line_;
            if ((copied ? field.size() : size) > kMaxCellChars) return tooLongCell();
            if (quoted) {
                if (c == QLatin1Char('"')) {
                    if (i + 1 < text_.size() && text_[i + 1] == QLatin1Char('"')) {
                        append(i);
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    append(i);
                }
            } else if (c == QLatin1Char('"') && !fieldStarted) {
                quoted = fieldStarted = true;
                quoteLine_ = line_;
                from = i + 1;
                size = 0;
            } else if (c == sep_) {
                if (!endField()) return false;
            } else if (c == QLatin1Char('\r')) {
                ++line_;
                if (i + 1 < text_.size() && text_[i + 1] == QLatin1Char('\n')) ++i;
                at_ = i + 1;
                return endRow();
            } else if (c == QLatin1Char('\n')) {
                at_ = i + 1;
                return endRow();
            } else {
                append(i);
                fieldStarted = true;
            }
        }
        at_ = text_.size();
        if (quoted) return fail(QStringLiteral("第 %1 行的引号没有配对，文件可能不完整，没有导入任何内容").arg(quoteLine_));
        if (fieldStarted || size > 0 || copied || column > 0) return endRow();
        builder_.finish();
        return true;
    }

public:
    Budget& budget() { return budget_; }

private:
    bool tooLongCell() { return fail(cellTooLong(limits_.sheet(), row_)); }
    bool fail(const QString& why)
    {
        error_ = why;
        return false;
    }

    QString text_;
    QChar sep_;
    Budget budget_;
    CellLimits limits_;
    RowBuilder builder_;
    QString field_;
    qsizetype at_ = 0;
    int row_ = 0, line_ = 1, quoteLine_ = 0;
    bool pendingLast_ = false;
};

bool csvText(const QByteArray& bytes, const ReadOptions& options, QString* text, QString* error)
{
    if (!decodeCsvText(bytes, options.encoding, text, error)) return false;
    if (text->size() > kMaxTextChars) {
        *error = QStringLiteral("文字共超过 %1 个字符，不像一份成绩表").arg(kMaxTextChars);
        return false;
    }
    return true;
}

bool readCsv(const QByteArray& bytes, const QString& sheetName, Workbook* out, QString* error, Reading* reading)
{
    QString text;
    if (!csvText(bytes, reading->options, &text, error)) return false;
    Sheet sheet;
    sheet.name = sheetName;
    CsvRows rows(std::move(text), sheetName, reading->budget);
    if (!collectRows(rows, &sheet, error)) return false;
    reading->budget = rows.budget();
    out->sheets.append(std::move(sheet));
    return true;
}

}  // namespace

bool decodeCsvText(const QByteArray& bytes, const QByteArray& encoding, QString* text, QString* error)
{
    QByteArray from = encoding;
    qsizetype skip = 0;
    if (from.isEmpty()) {
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            from = "UTF-8";
            skip = 3;
        } else if (bytes.startsWith("\xFF\xFE")) {
            from = "UTF-16LE";
            skip = 2;
        } else if (bytes.startsWith("\xFE\xFF")) {
            from = "UTF-16BE";
            skip = 2;
        } else {
            uchardet_t detector = uchardet_new();
            uchardet_handle_data(detector, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), 1 << 20)));
            uchardet_data_end(detector);
            from = uchardet_get_charset(detector);
            uchardet_delete(detector);
            // Short Chinese texts are sometimes taken for another code page; what is
            // valid UTF-8 is UTF-8, and the rest of a Chinese school's files are GBK.
            if (validUtf8(bytes)) from = "UTF-8";
            else if (!from.startsWith("UTF-16")) from = "GB18030";
        }
    }
    const QByteArray body = skip ? bytes.mid(skip) : bytes;
    const bool utf8 = from.compare("UTF-8", Qt::CaseInsensitive) == 0;
    if (utf8 ? !validUtf8(body) : !iconvDecode(body, from.constData(), text)) {
        *error = QStringLiteral("文本不是 %1 编码，请指定文件的编码").arg(QString::fromLatin1(from));
        return false;
    }
    if (utf8) *text = QString::fromUtf8(body);
    if (text->startsWith(QChar(0xFEFF))) text->remove(0, 1);
    return true;
}

bool readWorkbook(const QString& path, Workbook* out, QString* error, const ReadOptions& options)
{
    initGsf();
    *out = Workbook();
    out->path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = refuse(path, QStringLiteral("无法打开（%1）").arg(file.errorString()));
        return false;
    }
    // Read no further than the limit: the size a file claims is no bound on a pipe or a device.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        *error = refuse(path, QStringLiteral("文件超过 %1 MB，不像一份成绩表").arg(kMaxFileBytes >> 20));
        return false;
    }
    Reading reading{options, {}};
    QString reason;
    if (!readBytes(bytes, path, QString(), out, &reason, &reading, false)) {
        *out = Workbook();
        *error = refuse(path, reason);
        return false;
    }
    bool anyCell = false;
    for (const Sheet& sheet : out->sheets)
        for (const QStringList& row : sheet.rows) anyCell = anyCell || !row.isEmpty();
    if (!anyCell) {
        *error = refuse(path, QStringLiteral("表格是空的，没有任何数据"));
        return false;
    }
    return true;
}

namespace {

// A number as QStringView::toDouble reads it, the plain decimals that make up nearly
// every mark read without its locale machinery.
double plainDouble(QStringView text, bool* ok)
{
    char buffer[64];
    const qsizetype n = text.size();
    bool plain = n > 0 && n < qsizetype(sizeof buffer);
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = text[i].unicode();
        plain = (c >= u'0' && c <= u'9') || c == u'.' || (i == 0 && c == u'-');
        buffer[i] = char(c);
    }
    if (plain) {
        double value = 0;
        const auto [end, ec] = std::from_chars(buffer, buffer + n, value);
        if (ec == std::errc() && end == buffer + n) {
            *ok = true;
            return value;
        }
    }
    return text.toDouble(ok);
}

}  // namespace

Cell typedCell(QStringView text, Row& row)
{
    Cell cell;
    cell.text = text;
    if (text.isEmpty()) return cell;
    const auto fullWidth = [](QChar c) { return c.unicode() >= 0xFF0B && c.unicode() <= 0xFF19; };
    if (std::any_of(text.begin(), text.end(), fullWidth)) {
        row.made.append(halfWidthNumber(text.toString()));
        cell.text = row.made.last();
    }
    const QStringView trimmed = cell.text.trimmed();
    bool number = false;
    cell.number = plainDouble(trimmed, &number);
    if (number) {
        cell.kind = CellKind::Number;
        return cell;
    }
    cell.number = 0;
    // Every status word is short; a name or a remark is seldom one.
    if (!trimmed.isEmpty() && trimmed.size() <= 16)
        if (const auto status = statusFromSource(trimmed.toString())) {
            cell.kind = CellKind::Status;
            cell.status = *status;
            return cell;
        }
    cell.kind = CellKind::Text;
    return cell;
}

namespace {

// A sheet held whole, handed over row by row.
class HeldRows : public RowReader {
public:
    explicit HeldRows(const Sheet& sheet) : sheet_(sheet) {}
    bool next(Row* out) override
    {
        while (at_ < sheet_.rows.size()) {
            const int index = int(at_++);
            const QStringList& cells = sheet_.rows[index];
            if (cells.isEmpty()) continue;
            out->index = index;
            out->cells.resize(0);
            out->made.resize(0);
            out->chars.truncate(0);
            for (const QString& text : cells) out->cells.append(typedCell(text, *out));
            while (!out->cells.isEmpty() && out->cells.back().kind == CellKind::Empty) out->cells.removeLast();
            if (!out->cells.isEmpty()) return true;
        }
        return false;
    }

private:
    const Sheet& sheet_;
    qsizetype at_ = 0;
};

void headOf(const Sheet& sheet, int rows, Sheet* out, bool* more)
{
    out->name = sheet.name;
    out->rows = sheet.rows.mid(0, rows);
    *more = false;
    for (qsizetype r = rows; r < sheet.rows.size() && !*more; ++r) *more = !sheet.rows[r].isEmpty();
}

class HeldSheets : public SheetSource {
public:
    explicit HeldSheets(const Workbook* workbook) : workbook_(workbook) {}
    explicit HeldSheets(Workbook workbook) : owned_(std::move(workbook)), workbook_(&owned_) {}
    QString path() const override { return workbook_->path; }
    QStringList sheetNames() const override
    {
        QStringList names;
        for (const Sheet& sheet : workbook_->sheets) names.append(sheet.name);
        return names;
    }
    QStringList members() const override { return workbook_->members; }
    bool head(int sheet, int rows, Sheet* out, bool* more, QString*) override
    {
        headOf(workbook_->sheets[sheet], rows, out, more);
        return true;
    }
    std::unique_ptr<RowReader> rows(int sheet, QString*) override
    {
        return std::make_unique<HeldRows>(workbook_->sheets[sheet]);
    }

private:
    Workbook owned_;
    const Workbook* workbook_;
};


// A reader whose refusal names the file, as readWorkbook's do.
class NamedRows : public RowReader {
public:
    NamedRows(std::unique_ptr<RowReader> inner, QString path) : inner_(std::move(inner)), path_(std::move(path)) {}
    bool next(Row* row) override
    {
        if (inner_->next(row)) return true;
        if (!inner_->error().isEmpty()) error_ = refuse(path_, inner_->error());
        return false;
    }

private:
    std::unique_ptr<RowReader> inner_;
    QString path_;
};

class CsvSheets : public SheetSource {
public:
    CsvSheets(QString path, QString text, Budget budget)
        : path_(std::move(path)), text_(std::move(text)), budget_(std::move(budget))
    {
    }
    QString path() const override { return path_; }
    QStringList sheetNames() const override { return {QFileInfo(path_).completeBaseName()}; }
    bool head(int, int rows, Sheet* out, bool* more, QString* error) override
    {
        out->name = sheetNames().first();
        CsvRows reader(text_, out->name, budget_);
        if (collectRows(reader, out, error, rows, more)) return true;
        *error = refuse(path_, *error);
        return false;
    }
    std::unique_ptr<RowReader> rows(int, QString*) override
    {
        return std::make_unique<NamedRows>(std::make_unique<CsvRows>(text_, sheetNames().first(), budget_), path_);
    }

private:
    QString path_;
    QString text_;
    Budget budget_;
};

// The merged areas a worksheet part lists after its rows, found by looking through
// its bytes for them rather than reading every row as XML.
bool mergedAreasOf(GPtr<GsfInput> part, Budget budget, QStringList* ranges, QString* error)
{
    PartDevice device(part.get(), &budget);
    QByteArray carry;
    char buffer[1 << 16];
    const QByteArray tag("<mergeCell ");
    for (;;) {
        device.mark();
        const qint64 n = device.read(buffer, sizeof buffer);
        if (n <= 0) break;
        carry.append(buffer, n);
        qsizetype at = 0;
        for (;;) {
            const qsizetype found = carry.indexOf(tag, at);
            if (found < 0) break;
            const qsizetype end = carry.indexOf('>', found);
            if (end < 0) {
                at = found;
                break;
            }
            const QByteArray element = carry.mid(found, end - found);
            const qsizetype ref = element.indexOf("ref=\"");
            if (ref >= 0) {
                const qsizetype close = element.indexOf('"', ref + 5);
                if (close > ref) ranges->append(QString::fromLatin1(element.mid(ref + 5, close - ref - 5)));
                if (ranges->size() > kMaxMergedAreas) {
                    *error = QStringLiteral("合并单元格超过 %1 处，不像一份成绩表").arg(kMaxMergedAreas);
                    return false;
                }
            }
            at = end + 1;
        }
        carry = carry.mid(std::max<qsizetype>(at, carry.size() - tag.size()));
    }
    if (!device.failure().isEmpty()) {
        *error = device.failure();
        return false;
    }
    return true;
}

class XlsxSheets : public SheetSource {
public:
    bool open(const QString& path, QByteArray bytes, Budget budget, QString* error)
    {
        path_ = path;
        bytes_ = std::move(bytes);
        input_.reset(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes_.constData()),
                                                 gsf_off_t(bytes_.size()), FALSE));
        GError* err = nullptr;
        zip_.reset(gsf_infile_zip_new(input_.get(), &err));
        if (err) g_error_free(err);
        if (!zip_) {
            *error = QStringLiteral("压缩文件已损坏，无法打开");
            return false;
        }
        if (declaredSize(zip_.get()) > kMaxUnpackedBytes) {
            budget.unpack(kMaxUnpackedBytes + 1);
            *error = budget.failure;
            return false;
        }
        if (!book_.open(zip_.get(), QString(), &budget, error)) return false;
        budget_ = budget;
        return true;
    }
    QString path() const override { return path_; }
    QStringList sheetNames() const override { return book_.names(); }
    bool head(int sheet, int rows, Sheet* out, bool* more, QString* error) override
    {
        out->name = book_.names()[sheet];
        auto reader = book_.rows(sheet, budget_, error);
        QStringList ranges;
        GPtr<GsfInput> part = reader ? book_.part(sheet, error) : nullptr;
        bool ok = part && collectRows(*reader, out, error, rows, more) &&
                  mergedAreasOf(std::move(part), budget_, &ranges, error) && fillMerges(out, ranges, &budget_, error);
        if (ok) merges_.insert(sheet, ranges);
        if (!ok) *error = refuse(path_, *error);
        return ok;
    }
    std::unique_ptr<RowReader> rows(int sheet, QString* error) override
    {
        auto reader = book_.rows(sheet, budget_, error);
        if (!reader) {
            *error = refuse(path_, *error);
            return nullptr;
        }
        if (merges_.contains(sheet)) reader->fillAreas(merges_.value(sheet), kMaxSheetColumns);
        return std::make_unique<NamedRows>(std::move(reader), path_);
    }

private:
    QString path_;
    QByteArray bytes_;
    GPtr<GsfInput> input_;
    GPtr<GsfInfile> zip_;
    XlsxBook book_;
    Budget budget_;
    QHash<int, QStringList> merges_;
};

}  // namespace

std::unique_ptr<SheetSource> sheetsOf(const Workbook& workbook) { return std::make_unique<HeldSheets>(&workbook); }

std::unique_ptr<SheetSource> openSheets(const QString& path, QString* error, const ReadOptions& options)
{
    initGsf();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = refuse(path, QStringLiteral("无法打开（%1）").arg(file.errorString()));
        return nullptr;
    }
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    file.close();
    QString reason;
    if (bytes.size() <= kMaxFileBytes && isZip(bytes)) {
        GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                                         gsf_off_t(bytes.size()), FALSE));
        GError* err = nullptr;
        GPtr<GsfInfile> zip(gsf_infile_zip_new(input.get(), &err));
        if (err) g_error_free(err);
        GPtr<GsfInput> types(zip ? gsf_infile_child_by_name(zip.get(), "[Content_Types].xml") : nullptr);
        if (types) {
            types.reset();
            zip.reset();
            auto sheets = std::make_unique<XlsxSheets>();
            if (sheets->open(path, std::move(bytes), Budget(), &reason)) return sheets;
            *error = refuse(path, reason);
            return nullptr;
        }
    } else if (bytes.size() <= kMaxFileBytes && !bytes.isEmpty() && !isCompoundFile(bytes) && looksLikeText(bytes)) {
        QString text;
        if (!csvText(bytes, options, &text, &reason)) {
            *error = refuse(path, reason);
            return nullptr;
        }
        bytes.clear();
        return std::make_unique<CsvSheets>(path, std::move(text), Budget());
    }
    bytes.clear();
    Workbook workbook;
    if (!readWorkbook(path, &workbook, error, options)) return nullptr;
    return std::make_unique<HeldSheets>(std::move(workbook));
}

}  // namespace velmora::import

#include "import/SheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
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

#include "core/LazyLibrary.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <memory>
#include <optional>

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

// A number cell as a teacher would type it: 85, 85.5, never 85.000000001.
QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

#define VELMORA_GSF_FUNCTIONS(X)                                                                      \
    X(gsf_init) X(gsf_input_size) X(gsf_input_read) X(gsf_input_memory_new) X(gsf_infile_msole_new)    \
    X(gsf_infile_zip_new) X(gsf_infile_child_by_name) X(gsf_infile_child_by_index)                     \
    X(gsf_infile_name_by_index) X(gsf_infile_num_children) X(gsf_infile_get_type)                      \
    X(gsf_open_pkg_open_rel_by_type) X(gsf_open_pkg_open_rel_by_id) X(g_object_unref)                 \
    X(g_type_check_instance_is_a)

// libgsf, opened when a spreadsheet is first read: it brings GIO and libxml2.
struct Gsf {
    VELMORA_GSF_FUNCTIONS(VELMORA_LIBRARY_MEMBER)
};

// The library, initialised once; null (with *error naming it) when it cannot be loaded.
const Gsf* gsf(QString* error = nullptr)
{
    static const std::optional<Gsf> loaded = [] {
        auto api = openLibrary<Gsf>(VELMORA_GSF_LIBRARY, [](Gsf& api, LibrarySymbols& symbols) {
            VELMORA_GSF_FUNCTIONS(VELMORA_LIBRARY_BIND)
        });
        if (api) api->gsf_init();
        return api;
    }();
    if (!loaded && error) *error = missingLibraryText(VELMORA_GSF_LIBRARY);
    return loaded ? &*loaded : nullptr;
}

struct GObjectFree {
    void operator()(void* object) const
    {
        if (object) gsf()->g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectFree>;

// The parts of a package are inputs; an infile is an input with members.
GsfInput* asInput(GsfInfile* infile) { return reinterpret_cast<GsfInput*>(infile); }
GsfInfile* asInfile(GsfInput* input)
{
    return gsf()->g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(input), gsf()->gsf_infile_get_type())
               ? reinterpret_cast<GsfInfile*>(input)
               : nullptr;
}

QByteArray readAll(GsfInput* input)
{
    QByteArray bytes;
    const gsf_off_t size = gsf()->gsf_input_size(input);
    if (size <= 0) return bytes;
    bytes.resize(qsizetype(size));
    if (!gsf()->gsf_input_read(input, size_t(size), reinterpret_cast<guint8*>(bytes.data()))) return {};
    return bytes;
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

bool validUtf8(const QByteArray& bytes)
{
    QString ignored;
    return iconvDecode(bytes, "UTF-8", &ignored);
}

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

int columnOf(QStringView ref)
{
    int column = 0;
    for (QChar c : ref) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) break;
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return column - 1;
}

int rowOf(QStringView ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter()) ++i;
    return ref.mid(i).toInt() - 1;
}

void setCell(QList<QStringList>& rows, int row, int column, const QString& text)
{
    if (row < 0 || column < 0 || column > 16383) return;
    while (rows.size() <= row) rows.append(QStringList());
    QStringList& cells = rows[row];
    while (cells.size() <= column) cells.append(QString());
    cells[column] = text;
}

void fillMerges(QList<QStringList>& rows, const QStringList& ranges)
{
    for (const QString& range : ranges) {
        const QStringList ends = range.split(QLatin1Char(':'));
        if (ends.size() != 2) continue;
        const int r0 = rowOf(ends[0]), c0 = columnOf(ends[0]);
        const int r1 = rowOf(ends[1]), c1 = columnOf(ends[1]);
        if (r0 < 0 || c0 < 0 || r1 < r0 || c1 < c0 || r0 >= rows.size() || r1 - r0 > 1000 || c1 - c0 > 1000) continue;
        const QString text = c0 < rows[r0].size() ? rows[r0][c0] : QString();
        if (text.isEmpty()) continue;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (r != r0 || c != c0) setCell(rows, r, c, text);
    }
}

// The text of one <si> or <is>: its runs joined, phonetic guides left out.
QString richText(QXmlStreamReader& xml)
{
    const QString endName = xml.name().toString();
    QString text;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh")) {
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("t")) {
                text += xml.readElementText();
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

QStringList sharedStrings(const QByteArray& xmlBytes)
{
    QStringList strings;
    QXmlStreamReader xml(xmlBytes);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            strings.append(richText(xml));
    return strings;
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

DateStyles dateStyles(const QByteArray& stylesXml)
{
    DateStyles styles;
    QHash<int, char> custom;
    QXmlStreamReader xml(stylesXml);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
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
            styles.kinds.append(custom.contains(id) ? custom.value(id) : builtinDateKind(id));
        }
    }
    return styles;
}

// A date-formatted serial number as ISO text (2026-03-15, 08:30:00, or both).
QString serialText(double serial, char kind, bool from1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465) return numberText(serial);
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

bool parseSheetXml(const QByteArray& bytes, const QStringList& strings, const DateStyles& styles, Sheet* sheet,
                   QString* error)
{
    QXmlStreamReader xml(bytes);
    QStringList merges;
    int nextRow = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (name == QLatin1String("row")) {
            const auto r = xml.attributes().value(QLatin1String("r"));
            nextRow = r.isEmpty() ? nextRow : r.toInt() - 1;
            if (nextRow >= kMaxSheetRows) {
                *error = tooLong(sheet->name);
                return false;
            }
            int nextColumn = 0;
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("c")) {
                    xml.skipCurrentElement();
                    continue;
                }
                const auto attrs = xml.attributes();
                const auto ref = attrs.value(QLatin1String("r"));
                const int column = ref.isEmpty() ? nextColumn : columnOf(ref);
                const QString type = attrs.value(QLatin1String("t")).toString();
                QString value;
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("v")) value = xml.readElementText();
                    else if (xml.name() == QLatin1String("is")) value = richText(xml);
                    else xml.skipCurrentElement();
                }
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    value = ok && index >= 0 && index < strings.size() ? strings[index] : QString();
                } else if (type.isEmpty() || type == QLatin1String("n")) {
                    bool ok = false;
                    const double number = value.toDouble(&ok);
                    const char dateKind = styles.kindOf(attrs.value(QLatin1String("s")));
                    if (ok) value = dateKind ? serialText(number, dateKind, styles.from1904) : numberText(number);
                } else if (type == QLatin1String("b")) {
                    value = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type == QLatin1String("e")) {
                    value.clear();
                }
                if (!value.isEmpty()) setCell(sheet->rows, nextRow, column, value);
                nextColumn = column + 1;
            }
            ++nextRow;
        } else if (name == QLatin1String("mergeCell")) {
            merges.append(xml.attributes().value(QLatin1String("ref")).toString());
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("工作表“%1”的内容已损坏（%2）").arg(sheet->name, xml.errorString());
        return false;
    }
    fillMerges(sheet->rows, merges);
    return true;
}

constexpr char kOfficeDocument[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr char kSharedStrings[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
constexpr char kStyles[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

// The workbook part found through the package's relationships, as the OPC
// reader of libgsf resolves them, then each sheet by its relationship id.
bool readXlsx(GsfInfile* zip, const QString& prefix, Workbook* out, QString* error)
{
    GError* err = nullptr;
    GPtr<GsfInput> workbook(gsf()->gsf_open_pkg_open_rel_by_type(asInput(zip), kOfficeDocument, &err));
    if (err) g_error_free(err);
    if (!workbook) {
        *error = QStringLiteral("不是 Excel 工作簿（缺少工作簿部分）");
        return false;
    }
    QStringList strings;
    err = nullptr;
    if (GPtr<GsfInput> shared{gsf()->gsf_open_pkg_open_rel_by_type(workbook.get(), kSharedStrings, &err)})
        strings = sharedStrings(readAll(shared.get()));
    if (err) g_error_free(err);

    DateStyles styles;
    err = nullptr;
    if (GPtr<GsfInput> part{gsf()->gsf_open_pkg_open_rel_by_type(workbook.get(), kStyles, &err)})
        styles = dateStyles(readAll(part.get()));
    if (err) g_error_free(err);

    QXmlStreamReader xml(readAll(workbook.get()));
    QList<QPair<QString, QString>> sheets;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const auto flag = xml.attributes().value(QLatin1String("date1904"));
            styles.from1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
        }
        if (xml.name() == QLatin1String("sheet")) {
            QString id;
            for (const auto& attr : xml.attributes())
                if (attr.name() == QLatin1String("id")) id = attr.value().toString();
            sheets.append({xml.attributes().value(QLatin1String("name")).toString(), id});
        }
    }
    for (const auto& [name, id] : sheets) {
        err = nullptr;
        GPtr<GsfInput> part(gsf()->gsf_open_pkg_open_rel_by_id(workbook.get(), id.toUtf8().constData(), &err));
        if (err) g_error_free(err);
        if (!part) continue;  // a chart sheet or a dangling entry holds no cells
        Sheet sheet;
        sheet.name = prefix + name;
        if (!parseSheetXml(readAll(part.get()), strings, styles, &sheet, error)) return false;
        out->sheets.append(std::move(sheet));
    }
    return true;
}

// ---- .xls ----

bool readXlsPath(const QString& path, const QString& prefix, Workbook* out, QString* error)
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
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK) continue;
        unsigned int rows = 0;
        unsigned short columns = 0;
        Sheet sheet;
        sheet.name = prefix + QString::fromUtf8(name);
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) continue;
        if (rows > unsigned(kMaxSheetRows)) {
            *error = tooLong(sheet.name);
            return false;
        }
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
                if (!text.isEmpty()) setCell(sheet.rows, int(r), c, text);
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
bool readXlsInChild(const QString& path, const QString& prefix, Workbook* out, QString* error)
{
#ifdef Q_OS_UNIX
    int fds[2];
    if (::pipe(fds) != 0) return readXlsPath(path, prefix, out, error);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return readXlsPath(path, prefix, out, error);
    }
    if (child == 0) {
        ::close(fds[0]);
        ::signal(SIGALRM, SIG_DFL);  // a workbook that never ends is a broken one
        ::alarm(60);
        if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, STDERR_FILENO);
        Workbook book;
        QString why;
        const bool ok = readXlsPath(path, prefix, &book, &why);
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
    out->sheets.append(sheets);
    return true;
#else
    return readXlsPath(path, prefix, out, error);
#endif
}

bool readXlsBytes(const QByteArray& bytes, const QString& prefix, Workbook* out, QString* error)
{
    // freexl reads from a path only.
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("无法写临时文件：%1").arg(file.errorString());
        return false;
    }
    return readXlsInChild(file.fileName(), prefix, out, error);
}

// ---- dispatch ----

bool isCompoundFile(const QByteArray& bytes) { return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }
bool isZip(const QByteArray& bytes) { return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"); }

bool encryptedPackage(const QByteArray& bytes)
{
    GPtr<GsfInput> input(gsf()->gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                              gsf_off_t(bytes.size()), FALSE));
    GPtr<GsfInfile> ole(gsf()->gsf_infile_msole_new(input.get(), nullptr));
    if (!ole) return false;
    GPtr<GsfInput> child(gsf()->gsf_infile_child_by_name(ole.get(), "EncryptedPackage"));
    return child != nullptr;
}

bool looksLikeText(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(4096);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) return true;
    return !head.contains('\0');
}

bool readBytes(const QByteArray& bytes, const QString& name, const QString& prefix, Workbook* out,
               QString* error, const ReadOptions& options, bool inArchive);

void collectMembers(GsfInfile* dir, const QString& folder, QList<QPair<QString, QByteArray>>* found)
{
    const int n = gsf()->gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        GPtr<GsfInput> child(gsf()->gsf_infile_child_by_index(dir, i));
        if (!child) continue;
        const QString name = folder + memberName(gsf()->gsf_infile_name_by_index(dir, i));
        if (GsfInfile* inner = asInfile(child.get()); inner && gsf()->gsf_infile_num_children(inner) >= 0) {
            collectMembers(inner, name + QLatin1Char('/'), found);
            continue;
        }
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls") || suffix == QLatin1String("csv"))
            found->append({name, readAll(child.get())});
    }
}

bool readZip(GsfInfile* zip, const QString& prefix, Workbook* out, QString* error, const ReadOptions& options)
{
    QList<QPair<QString, QByteArray>> members;
    collectMembers(zip, QString(), &members);
    if (members.isEmpty()) {
        *error = QStringLiteral("压缩包里没有表格文件（.xlsx、.xls、.csv）");
        return false;
    }
    for (const auto& [name, bytes] : members) {
        out->members.append(name);
        QString memberError;
        if (!readBytes(bytes, name, prefix + name + QLatin1Char('/'), out, &memberError, options, true)) {
            *error = QStringLiteral("%1：%2").arg(name, memberError);
            return false;
        }
    }
    return true;
}

bool readBytes(const QByteArray& bytes, const QString& name, const QString& prefix, Workbook* out,
               QString* error, const ReadOptions& options, bool inArchive)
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
        return readXlsBytes(bytes, prefix, out, error);
    }
    if (isZip(bytes)) {
        GPtr<GsfInput> input(gsf()->gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                                  gsf_off_t(bytes.size()), FALSE));
        GError* err = nullptr;
        GPtr<GsfInfile> zip(gsf()->gsf_infile_zip_new(input.get(), &err));
        if (err) g_error_free(err);
        if (!zip) {
            *error = QStringLiteral("压缩文件已损坏，无法打开");
            return false;
        }
        GPtr<GsfInput> types(gsf()->gsf_infile_child_by_name(zip.get(), "[Content_Types].xml"));
        if (types) return readXlsx(zip.get(), prefix, out, error);
        if (inArchive) {
            *error = QStringLiteral("压缩包里又套了压缩包");
            return false;
        }
        return readZip(zip.get(), prefix, out, error, options);
    }
    if (!looksLikeText(bytes)) {
        *error = QStringLiteral("不是表格文件（既不是 .xlsx、.xls，也不是 CSV 文本）");
        return false;
    }
    QString text;
    if (!decodeCsvText(bytes, options.encoding, &text, error)) return false;
    Sheet sheet;
    sheet.name = prefix.isEmpty() ? QFileInfo(name).completeBaseName() : prefix.chopped(1);
    sheet.rows = parseCsv(text);
    if (sheet.rows.size() > kMaxSheetRows) {
        *error = tooLong(sheet.name);
        return false;
    }
    out->sheets.append(std::move(sheet));
    return true;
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

}  // namespace

bool decodeCsvText(const QByteArray& bytes, const QByteArray& encoding, QString* text, QString* error)
{
    QByteArray from = encoding;
    QByteArray body = bytes;
    if (from.isEmpty()) {
        if (body.startsWith("\xEF\xBB\xBF")) {
            from = "UTF-8";
            body.remove(0, 3);
        } else if (body.startsWith("\xFF\xFE")) {
            from = "UTF-16LE";
            body.remove(0, 2);
        } else if (body.startsWith("\xFE\xFF")) {
            from = "UTF-16BE";
            body.remove(0, 2);
        } else {
            uchardet_t detector = uchardet_new();
            uchardet_handle_data(detector, body.constData(), size_t(qMin<qsizetype>(body.size(), 1 << 20)));
            uchardet_data_end(detector);
            from = uchardet_get_charset(detector);
            uchardet_delete(detector);
            // Short Chinese texts are sometimes taken for another code page; what is
            // valid UTF-8 is UTF-8, and the rest of a Chinese school's files are GBK.
            if (validUtf8(body)) from = "UTF-8";
            else if (!from.startsWith("UTF-16")) from = "GB18030";
        }
    }
    if (!iconvDecode(body, from.constData(), text)) {
        *error = QStringLiteral("文本不是 %1 编码，请指定文件的编码").arg(QString::fromLatin1(from));
        return false;
    }
    if (text->startsWith(QChar(0xFEFF))) text->remove(0, 1);
    return true;
}

QList<QStringList> parseCsv(const QString& text)
{
    const QChar sep = pickSeparator(text);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, fieldStarted = false;
    auto endField = [&] {
        row.append(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&] {
        endField();
        while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
        rows.append(row);
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == sep) {
            endField();
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            endRow();
        } else if (c == QLatin1Char('\n')) {
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !field.isEmpty() || !row.isEmpty()) endRow();
    return rows;
}

bool readWorkbook(const QString& path, Workbook* out, QString* error, const ReadOptions& options)
{
    QString missing;
    if (!gsf(&missing)) {
        *error = refuse(path, missing);
        return false;
    }
    *out = Workbook();
    out->path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = refuse(path, QStringLiteral("无法打开（%1）").arg(file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    QString reason;
    if (!readBytes(bytes, path, QString(), out, &reason, options, false)) {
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

}  // namespace velmora::import

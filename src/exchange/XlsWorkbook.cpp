#include "exchange/XlsWorkbook.h"

#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

using namespace biff;

// Cell formats: 0-14 are the standard styles' formats, 15 the default cell
// format, 16-20 the built-in number styles, 21 the bold header.
constexpr quint16 kDefaultCellXf = 15;
constexpr quint16 kHeaderXf = 21;
// Font records are numbered 0, 1, 2, 3, 5, 6, ...: index 4 does not exist.
constexpr quint16 kBoldFont = 6;

constexpr quint16 kFormatRecord = 0x041E;
const QString kFontName = QStringLiteral("宋体");
constexpr quint16 kFontHeight = 240;  // 12 points, in twentieths

BiffBody bof(quint16 kind) {
    // BIFF8, built by Excel 97 (build 3515, 1996), lowest version that may read it: 97.
    return BiffBody().u16(0x0600).u16(kind).u16(3515).u16(1996).u32(0).u32(6);
}

BiffBody font(bool bold) {
    BiffBody b;
    b.u16(kFontHeight).u16(0).u16(0x7FFF).u16(bold ? 700 : 400).u16(0);
    b.u8(0).u8(0).u8(134 /* GB2312 */).u8(0);
    return b.shortText(kFontName);
}

BiffBody xf(quint16 font, quint16 format, bool style, quint8 changed = 0) {
    BiffBody b;
    b.u16(font).u16(format);
    // Locked; a style has no parent (0xFFF), a cell format inherits from Normal.
    b.u16(style ? 0xFFF5 : 0x0001);
    b.u8(0x20);  // general horizontal, bottom vertical alignment
    b.u8(0).u8(0).u8(changed);
    b.u32(0).u32(0);
    b.u16(0x20C0);  // automatic pattern colours
    return b;
}

BiffBody format(quint16 index, const QString& code) {
    return BiffBody().u16(index).text(code);
}

BiffBody builtinStyle(quint16 xfIndex, quint8 style) {
    return BiffBody().u16(0x8000 | xfIndex).u8(style).u8(0xFF);
}

}  // namespace

XlsWorkbook::XlsWorkbook(const QString& sheetName) : sheetName_(sheetName) { lastText_.fill(kNoText); }

void XlsWorkbook::reserveCells(qsizetype count) {
    // The longest cell record, a NUMBER, takes 18 bytes. Reserved memory that no
    // cell reaches is address space only.
    cells_.reserve(count * 18);
}

void XlsWorkbook::noteCell(int row, int column) {
    Q_ASSERT(row >= 0 && row < kMaxRows && column >= 0 && column < kMaxColumns);
    rows_ = std::max(rows_, row + 1);
    columns_ = std::max(columns_, column + 1);
}

// One cell record straight into the sheet's bytes: its header, where it is, its
// format, then its value (already little-endian).
template <int Size>
void XlsWorkbook::addCell(quint16 type, int row, int column, bool header, const char (&value)[Size]) {
    noteCell(row, column);
    char* record = cells_.extend(10 + Size);
    qToLittleEndian(type, record);
    qToLittleEndian(quint16(6 + Size), record + 2);
    qToLittleEndian(quint16(row), record + 4);
    qToLittleEndian(quint16(column), record + 6);
    qToLittleEndian(header ? kHeaderXf : kDefaultCellXf, record + 8);
    std::memcpy(record + 10, value, Size);
}

void XlsWorkbook::addText(int row, int column, QUtf8StringView text, bool header) {
    ++stringUses_;
    // A column often repeats the text above (a class, 正式): no need to look it up.
    const QByteArrayView bytes(text.data(), text.size());
    quint32& last = lastText_[size_t(column)];
    if (last == kNoText || strings_.at(last) != bytes) last = strings_.add(bytes);
    char index[4];
    qToLittleEndian(last, index);
    addCell(kLabelSst, row, column, header, index);
}

void XlsWorkbook::addText(int row, int column, const QString& text, bool header) {
    const QByteArray utf8 = text.toUtf8();
    addText(row, column, QUtf8StringView(utf8), header);
}

void XlsWorkbook::addNumber(int row, int column, double value, bool header) {
    // Whole numbers of up to 30 bits fit the compact form: the value shifted
    // left by two, with the bit that says "integer" set.
    constexpr double kRkLimit = 1 << 29;
    if (value == std::trunc(value) && value >= -kRkLimit && value < kRkLimit) {
        char rk[4];
        qToLittleEndian(quint32(qint32(value) * 4) | 0x2, rk);
        addCell(kRk, row, column, header, rk);
    } else {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        char number[8];
        qToLittleEndian(bits, number);
        addCell(kNumber, row, column, header, number);
    }
}

QByteArray XlsWorkbook::head() const {
    BiffStream out;
    // The shared strings are most of it: two bytes a character at most, three
    // for each string's length and flags, and the record headers.
    const qsizetype strings = 2 * strings_.totalBytes() + 3 * strings_.size();
    out.reserve(4096 + strings + strings / 1024 + strings_.size());
    qsizetype sheetOffsetAt = 0;
    writeGlobals(out, &sheetOffsetAt);
    out.patchU32(sheetOffsetAt, quint32(out.size()));
    out.record(kBof, bof(0x0010));
    out.record(kDimensions,
               BiffBody().u32(0).u32(quint32(rows_)).u16(0).u16(quint16(columns_)).u16(0));
    return out.bytes();
}

QByteArray XlsWorkbook::workbookStream() const {
    QByteArray stream = head();
    stream.append(cells());
    return stream.append(tail());
}

QByteArray XlsWorkbook::tail() const {
    BiffStream out;
    // Grid lines, headers, zeros and outline symbols shown; the sheet selected.
    out.record(kWindow2,
               BiffBody().u16(0x06B6).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0));
    out.record(kEof, QByteArray());
    return out.bytes();
}

void XlsWorkbook::writeGlobals(BiffStream& out, qsizetype* sheetOffsetAt) const {
    out.record(kBof, bof(0x0005));
    out.record(kCodepage, BiffBody().u16(1200));
    // Window position and size, scroll bars and sheet tabs shown, first sheet active.
    out.record(
        kWindow1,
        BiffBody().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(600));
    for (int i = 0; i < 5; ++i) out.record(kFont, font(false));
    out.record(kFont, font(true));

    out.record(kFormatRecord,
               format(41, QStringLiteral(R"(_ * #,##0_ ;_ * \-#,##0_ ;_ * "-"_ ;_ @_ )")));
    out.record(kFormatRecord,
               format(42, QStringLiteral(R"(_ "¥"* #,##0_ ;_ "¥"* \-#,##0_ ;_ "¥"* "-"_ ;_ @_ )")));
    out.record(kFormatRecord,
               format(43, QStringLiteral(R"(_ * #,##0.00_ ;_ * \-#,##0.00_ ;_ * "-"??_ ;_ @_ )")));
    out.record(kFormatRecord,
               format(44, QStringLiteral(
                              R"(_ "¥"* #,##0.00_ ;_ "¥"* \-#,##0.00_ ;_ "¥"* "-"??_ ;_ @_ )")));

    // The fifteen standard style formats come first and the default cell format
    // is number 15: readers rely on these places.
    out.record(kXf, xf(0, 0, true));
    for (int i = 1; i < 15; ++i) out.record(kXf, xf(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, true));
    out.record(kXf, xf(0, 0, false));
    for (quint16 numberFormat : {43, 41, 44, 42, 9}) out.record(kXf, xf(1, numberFormat, true));
    out.record(kXf, xf(kBoldFont, 0, false, 0x08 /* own font */));

    out.record(kStyle, builtinStyle(0, 0));   // Normal
    out.record(kStyle, builtinStyle(16, 3));  // Comma
    out.record(kStyle, builtinStyle(17, 6));  // Comma [0]
    out.record(kStyle, builtinStyle(18, 4));  // Currency
    out.record(kStyle, builtinStyle(19, 7));  // Currency [0]
    out.record(kStyle, builtinStyle(20, 5));  // Percent

    *sheetOffsetAt = out.size() + 4;  // the offset is the body's first field
    out.record(kBoundSheet, BiffBody().u32(0).u8(0).u8(0).shortText(sheetName_));

    writeStrings(out);
    out.record(kEof, QByteArray());
}

// The shared string table. Its text runs on in CONTINUE records when it outgrows
// one record; a string's length and flags never split, and a string whose
// characters go on in the next record restates its flags there. The index
// record after it lets a reader find every n-th string without reading all.
void XlsWorkbook::writeStrings(BiffStream& out) const {
    constexpr int kMax = BiffStream::kMaxBody;
    const quint16 perBucket = quint16(std::max<qsizetype>(8, (strings_.size() + 127) / 128));
    BiffBody index;
    index.u16(perBucket);

    QByteArray body;
    body.reserve(kMax);
    bool first = true;
    auto flush = [&] {
        out.record(first ? kSst : kContinue, body);
        first = false;
        body.resize(0);
    };
    auto appendUnits = [&body](const QChar* units, qsizetype count) {
        const qsizetype at = body.size();
        body.resize(at + 2 * count);
        qToLittleEndian<quint16>(units, count, body.data() + at);
    };

    body.append(BiffBody().u32(stringUses_).u32(quint32(strings_.size())).bytes());
    // Each text turns into 16-bit characters once, here, into one reused buffer.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s;
    for (qsizetype n = 0; n < strings_.size(); ++n) {
        const QByteArrayView utf8 = strings_.at(n);
        if (s.size() < utf8.size()) s.resize(utf8.size());
        QChar* units = s.data();
        const qsizetype size = decode.appendToBuffer(units, utf8) - units;
        // The length, the flags and the first character (or pair) share a record.
        const qsizetype needed = 3 + 2 * std::min<qsizetype>(size, 2);
        if (kMax - body.size() < needed) flush();
        if (n % perBucket == 0)
            index.u32(quint32(out.size() + 4 + body.size())).u16(quint16(4 + body.size())).u16(0);
        char lengthAndFlags[3] = {0, 0, 0x01};
        qToLittleEndian(quint16(size), lengthAndFlags);
        body.append(lengthAndFlags, 3);
        qsizetype done = 0;
        while (done < size) {
            qsizetype take = std::min((kMax - body.size()) / 2, size - done);
            // Readers decode each record's part on its own: never part a surrogate pair.
            if (take > 0 && done + take < size && units[done + take - 1].isHighSurrogate())
                --take;
            if (take == 0) {
                flush();
                body.append(char(0x01));
                continue;
            }
            appendUnits(units + done, take);
            done += take;
        }
    }
    flush();
    out.record(kExtSst, index);
}

}  // namespace velmora

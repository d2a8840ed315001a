#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace velmora {

// Record bodies and the record stream of an Excel 97-2003 (BIFF8) workbook.
// Every number is little-endian; text is always written with 16-bit characters,
// so any Chinese name survives whatever the reader's code page.
class BiffBody {
public:
    BiffBody& u8(quint8 v);
    BiffBody& u16(quint16 v);
    BiffBody& u32(quint32 v);
    BiffBody& f64(double v);
    // Text with a one-byte length (sheet and font names; at most 255 characters).
    BiffBody& shortText(const QString& text);
    // Text with a two-byte length.
    BiffBody& text(const QString& text);
    BiffBody& zeros(int count);

    const QByteArray& bytes() const { return bytes_; }
    qsizetype size() const { return bytes_.size(); }

private:
    BiffBody& utf16(const QString& text);
    QByteArray bytes_;
};

class BiffStream {
public:
    // No record may carry more than this; longer data goes on in CONTINUE records.
    static constexpr int kMaxBody = 8224;

    void record(quint16 type, const QByteArray& body);
    void record(quint16 type, const BiffBody& body) { record(type, body.bytes()); }
    // Overwrites four bytes already written (a stream offset known only later).
    void patchU32(qsizetype at, quint32 value);
    void reserve(qsizetype size) { bytes_.reserve(size); }

    qsizetype size() const { return bytes_.size(); }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

namespace biff {
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodepage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kExtSst = 0x00FF;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kWindow2 = 0x023E;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kLabelSst = 0x00FD;
}  // namespace biff

}  // namespace velmora

/*
 * Serializes numbers and text into record bodies and frames those bodies as a stream of records.
 * BiffBody's writers append and return the body, so calls chain in field order; BiffStream::record
 * then puts a four-byte header of type and body length before it.
 */
#include "exchange/BiffRecords.h"

#include <QtEndian>
#include <cstring>

namespace velmora {

BiffBody& BiffBody::u8(quint8 v) {
    bytes_.append(char(v));
    return *this;
}

BiffBody& BiffBody::u16(quint16 v) {
    char raw[2];
    qToLittleEndian(v, raw);
    bytes_.append(raw, 2);
    return *this;
}

BiffBody& BiffBody::u32(quint32 v) {
    char raw[4];
    qToLittleEndian(v, raw);
    bytes_.append(raw, 4);
    return *this;
}

BiffBody& BiffBody::f64(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char raw[8];
    qToLittleEndian(bits, raw);
    bytes_.append(raw, 8);
    return *this;
}

BiffBody& BiffBody::shortText(const QString& text) {
    // The length byte counts 16-bit units and the flag 0x01 says they are uncompressed: "AB"
    // becomes 02 01 41 00 42 00.
    const QString cut = text.left(255);
    u8(quint8(cut.size())).u8(0x01);
    return utf16(cut);
}

BiffBody& BiffBody::text(const QString& text) {
    u16(quint16(text.size())).u8(0x01);
    return utf16(text);
}

BiffBody& BiffBody::zeros(int count) {
    bytes_.append(count, '\0');
    return *this;
}

BiffBody& BiffBody::utf16(const QString& text) {
    for (QChar c : text) u16(c.unicode());
    return *this;
}

void BiffStream::record(quint16 type, const QByteArray& body) {
    Q_ASSERT(body.size() <= kMaxBody);
    char header[4];
    qToLittleEndian(type, header);
    qToLittleEndian(quint16(body.size()), header + 2);
    bytes_.append(header, 4);
    bytes_.append(body);
}

void BiffStream::patchU32(qsizetype at, quint32 value) {
    // The four bytes from at must already lie inside the stream, as nothing is appended here.
    qToLittleEndian(value, bytes_.data() + at);
}

}  // namespace velmora

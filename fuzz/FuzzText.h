#pragma once

// What every fuzz target shares: the input as text, cut into fields.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace velmora::fuzz {

// The input as the program would get it from a box or the clipboard: UTF-8,
// with what is not valid UTF-8 replaced.
inline QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input cut at a control character the texts themselves seldom hold.
inline QStringList fields(const uint8_t* data, size_t size) {
    return text(data, size).split(QChar(0x1f));
}

}  // namespace velmora::fuzz

#pragma once

// What every fuzz target shares: the input as text, cut into fields.

#include <QString>
#include <QStringList>
#include <QTemporaryFile>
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

// The input as a file on disk, for the readers that take a path; removed with
// the object.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size) {
        if (file_.open()) {
            file_.write(reinterpret_cast<const char*>(data), qint64(size));
            file_.flush();
        }
    }
    QString path() const { return file_.fileName(); }

private:
    QTemporaryFile file_;
};

}  // namespace velmora::fuzz

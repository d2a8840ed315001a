#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QUtf8StringView>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "exchange/BiffRecords.h"

namespace velmora {

// Bytes appended at the end of one block of memory. A large block is asked for
// in huge pages where the system gives them: a year group's cells fill tens of
// megabytes, and touching them a small page at a time costs more than writing them.
class ByteBlock {
public:
    ByteBlock() = default;
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;
    ~ByteBlock();

    void reserve(qsizetype capacity);
    void append(const char* bytes, qsizetype count) {
        if (count > capacity_ - size_) reserve(std::max(2 * capacity_, size_ + count));
        std::memcpy(data_ + size_, bytes, size_t(count));
        size_ += count;
    }
    QByteArrayView bytes() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

// An Excel 97-2003 workbook with one worksheet, built cell by cell in memory.
// The result is the content of the compound file's "Workbook" stream, in three
// pieces so that a writer never has to join them: head(), cells(), tail().
class XlsWorkbook {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    explicit XlsWorkbook(const QString& sheetName);
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    // Room for this many cells at once: a year group's cells are then never moved.
    void reserveCells(qsizetype count);

    // Cells come row by row, left to right; a cell never written stays empty.
    // Header cells are shown in bold. A text is kept once however often it is
    // used, by its bytes: the same text repeated down a column costs one copy.
    void addText(int row, int column, QUtf8StringView text, bool header = false);
    void addText(int row, int column, const QString& text, bool header = false);
    void addNumber(int row, int column, double value, bool header = false);

    // The globals (with the shared strings), the sheet's start, then its cells
    // and its end: the stream is these three one after the other.
    QByteArray head() const;
    QByteArrayView cells() const { return cells_.bytes(); }
    QByteArray tail() const;
    QByteArray workbookStream() const;

private:
    void noteCell(int row, int column);
    void addCell(quint16 type, int row, int column, bool header, const char* value, int size);
    void writeGlobals(BiffStream& out, qsizetype* sheetOffsetAt) const;
    void writeStrings(BiffStream& out) const;
    QByteArrayView keep(QByteArrayView text);

    QString sheetName_;
    ByteBlock cells_;
    // Distinct texts as UTF-8, in order of first use; the bytes live in blocks
    // that never move, so the index can point into them.
    std::vector<QByteArrayView> strings_;
    QHash<QByteArrayView, quint32> stringIndex_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* blockFree_ = nullptr;
    qsizetype blockLeft_ = 0;
    quint32 stringUses_ = 0;
    int rows_ = 0;
    int columns_ = 0;
};

}  // namespace velmora

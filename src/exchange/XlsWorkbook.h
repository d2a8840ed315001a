#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUtf8StringView>
#include <array>
#include "exchange/BiffRecords.h"
#include "exchange/BigBlock.h"
#include "exchange/TextSet.h"

namespace velmora {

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
    QByteArrayView cells() const { return {cells_.data(), cells_.size()}; }
    QByteArray tail() const;
    QByteArray workbookStream() const;

private:
    void noteCell(int row, int column);
    template <int Size>
    void addCell(quint16 type, int row, int column, bool header, const char (&value)[Size]);
    void writeGlobals(BiffStream& out, qsizetype* sheetOffsetAt) const;
    void writeStrings(BiffStream& out) const;

    QString sheetName_;
    BigBlock<char> cells_;
    TextSet strings_;
    static constexpr quint32 kNoText = ~0u;
    std::array<quint32, kMaxColumns> lastText_;
    quint32 stringUses_ = 0;
    int rows_ = 0;
    int columns_ = 0;
};

}  // namespace velmora

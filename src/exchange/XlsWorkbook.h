#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "exchange/BiffRecords.h"

namespace velmora {

// An Excel 97-2003 workbook with one worksheet, built cell by cell in memory.
// The result is the content of the compound file's "Workbook" stream.
class XlsWorkbook {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    explicit XlsWorkbook(const QString& sheetName);

    // Cells come row by row, left to right; a cell never written stays empty.
    // Header cells are shown in bold.
    void addText(int row, int column, const QString& text, bool header = false);
    void addNumber(int row, int column, double value, bool header = false);

    QByteArray workbookStream() const;

private:
    void noteCell(int row, int column);
    BiffBody cellStart(int row, int column, bool header) const;
    void writeGlobals(BiffStream& out, qsizetype* sheetOffsetAt) const;
    void writeStrings(BiffStream& out) const;
    void writeSheet(BiffStream& out) const;

    QString sheetName_;
    BiffStream cells_;
    QStringList strings_;
    QHash<QString, quint32> stringIndex_;
    quint32 stringUses_ = 0;
    int rows_ = 0;
    int columns_ = 0;
};

}  // namespace velmora

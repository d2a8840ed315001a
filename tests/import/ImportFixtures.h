#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace velmora::test {

// A worksheet to write: rows of cells (a cell that reads as a number is written as
// a number) and merged ranges (first row, first column, last row, last column).
struct FixtureSheet {
    QString name;
    QList<QStringList> rows;
    QList<std::array<int, 4>> merges;
};

// Writes an .xlsx with libxlsxwriter; fails the test on error.
void writeXlsx(const QString& path, const QList<FixtureSheet>& sheets);
// Writes a one-sheet .xls with the companion's own workbook writer.
void writeXls(const QString& path, const FixtureSheet& sheet);
void writeBytes(const QString& path, const QByteArray& bytes);

// "a|b|c" rows as a sheet's rows.
QList<QStringList> rowsOf(std::initializer_list<const char16_t*> lines);

}  // namespace velmora::test

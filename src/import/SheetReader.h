#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::import {

// One worksheet as text: every cell as it reads (numbers in plain decimal), rows
// cut after their last non-empty cell. Merged ranges are already filled: a merged
// cell's text stands in every cell of its range.
struct Sheet {
    QString name;
    QList<QStringList> rows;
};

struct Workbook {
    QString path;
    QList<Sheet> sheets;
    // For a .zip: the spreadsheets found in it (folder/name), in archive order.
    QStringList members;
};

struct ReadOptions {
    // A CSV encoding given by the teacher ("GB18030", "UTF-8", ...); empty = detect.
    QByteArray encoding;
};

// What a foreign file may hold: far beyond any school's exam export, well inside
// what the program can hold in memory. Each is checked while the file is read, and
// a file past one is refused with the limit named.
constexpr qint64 kMaxFileBytes = 64LL << 20;       // the file as stored, or a member of a .zip
constexpr qint64 kMaxUnpackedBytes = 256LL << 20;  // every part of a workbook or archive, unpacked
constexpr int kMaxSheetRows = 200000;
constexpr int kMaxSheetColumns = 1024;
constexpr qint64 kMaxCells = 4000000;              // held in a workbook, with the empty ones before a row's last cell
constexpr int kMaxMergedAreas = 65536;             // in one sheet
constexpr int kMaxCellChars = 32767;               // one cell's text, as spreadsheet programs allow
constexpr qint64 kMaxTextChars = 30000000;         // all the text a workbook holds

// Reads .xlsx, .xls, .csv (and .txt) files, and .zip archives of them, telling the
// kind by the file's content rather than its name. On failure returns false and
// *error names the file and the reason.
bool readWorkbook(const QString& path, Workbook* out, QString* error, const ReadOptions& options = {});

// Text of a CSV file: the encoding detected (byte-order mark, then uchardet) or the
// one given, and the separator (comma, semicolon or tab) the lines agree on.
bool decodeCsvText(const QByteArray& bytes, const QByteArray& encoding, QString* text, QString* error);

}  // namespace velmora::import

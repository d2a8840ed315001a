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

// A sheet longer than this holds no class or year group; reading stops and refuses.
constexpr int kMaxSheetRows = 200000;

// Reads .xlsx, .xls, .csv (and .txt) files, and .zip archives of them, telling the
// kind by the file's content rather than its name. On failure returns false and
// *error names the file and the reason.
bool readWorkbook(const QString& path, Workbook* out, QString* error, const ReadOptions& options = {});

// Text of a CSV file: the encoding detected (byte-order mark, then uchardet) or the
// one given, and the separator (comma, semicolon or tab) the lines agree on.
bool decodeCsvText(const QByteArray& bytes, const QByteArray& encoding, QString* text, QString* error);
QList<QStringList> parseCsv(const QString& text);

}  // namespace velmora::import

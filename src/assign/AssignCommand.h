#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "analysis/Analyses.h"

class QCommandLineParser;

namespace velmora {

// velmora-report --assign: what the command line asks for.
struct AssignOptions {
    QString scheme;      // --scheme NAME
    QString schemeFile;  // --scheme-file FILE: a school's own scheme table
    QString cutLines;    // --cut-lines FILE: a joint exam's published Y1/Y2
    QString choices;     // --choices FILE: a 选科 list, kept in the books first
    bool fileMarks = false;  // --file-assigned: the 赋分 an imported platform file gave
    QString passwordFile;  // --password-file FILE: for --choices into a book whose editing is guarded
    QString csv;         // --csv FILE: the 等级赋分 table as UTF-8 CSV
    QString xlsx;        // --xlsx FILE: the three tables as a workbook
    QString output;      // -o FILE: the text, saved as reports are (GBK, CR LF)
    QStringList books;   // the year group
};

void declareAssignOptions(QCommandLineParser& parser);
bool readAssignOptions(const QCommandLineParser& parser, AssignOptions* options, QString* error);

using AssignXlsxWriter = bool (*)(const QString& path, const QList<AnalysisTable>& tables, const QString& draft,
                                  QString* error);

struct AssignRunResult {
    bool ok = false;
    QString error;
    QStringList messages;  // what was kept in the books, for standard error
    QList<AnalysisTable> tables;
    QString text;  // every table as aligned text
};

// Reads the year group, keeps a 选科 list when given, assigns and ranks, and
// writes what was asked. Nothing is written to a book unless --choices is given;
// no output is ever written over a grade book.
AssignRunResult runAssign(const AssignOptions& options, AssignXlsxWriter writeXlsx);

// The spreadsheet rows of a file, through the import's reader (the first sheet).
bool readTableFile(const QString& path, QList<QStringList>* rows, QString* error);

}  // namespace velmora

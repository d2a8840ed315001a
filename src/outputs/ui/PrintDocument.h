#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "outputs/PrintSource.h"

class QPagedPaintDevice;
class QPrinter;

namespace velmora {

// Lays the source out on A4 landscape pages in the monospace CJK font so that the
// columns stay aligned: wide reports cut between columns with the row labels
// repeated, the title and the date at the top, the page number at the bottom.
// Returns the number of pages drawn.
int paintDocument(QPagedPaintDevice& device, const PrintSource& source);

// The page set-up every print and PDF of a report uses.
void setReportPageLayout(QPagedPaintDevice& device);

// The document as a PDF file at path, whole or not at all.
bool writeReportPdf(const QString& path, const PrintSource& source, QString* error);

// The font of printed reports and slips: Chinese characters exactly twice as wide
// as Latin ones.
QFont printFont(double pointSize, bool bold = false);

}  // namespace velmora

/*
 * Turns a print source into numbered landscape pages, on a printer or in a PDF file. Text, tables
 * and draft are first cut to the page's width in character columns and then into pages by line
 * count; each chart gets a page of its own. Drawing starts only once the page list is complete.
 * For a PDF, the painted temporary file then goes through putRealCharactersInPdf before
 * WriteTarget commits it.
 */
#include "outputs/ui/PrintDocument.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include "outputs/ui/PdfFile.h"

#include "outputs/PagedText.h"
#include "outputs/WriteTarget.h"
#include "outputs/ui/ChartPictures.h"

namespace velmora {

namespace {

constexpr double kTextPoints = 9;
constexpr int kPdfResolution = 300;

// One printed page: lines of text, or the charts.
struct Page {
    QStringList lines;
    QList<ChartPlan> charts;
    QString part;  // "第 2/3 部分" for a report cut between columns
};

// Empty lines at the end are dropped, so that closing line breaks print nothing; empty lines
// inside the text stay.
QStringList splitLines(const QString& text) {
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Cuts each part into pages of pageLines lines: 120 lines at 50 a page start pages at 0, 50 and
// 100. An empty part still gets one page. The label counts parts, not pages, so those three pages
// carry the same one, and a single part has none.
void addPages(QList<Page>* pages, const QList<QStringList>& parts, int pageLines) {
    for (int p = 0; p < parts.size(); ++p) {
        const QString part = parts.size() > 1 ? QStringLiteral("第 %1/%2 部分").arg(p + 1).arg(parts.size()) : QString();
        const QStringList& lines = parts[p];
        for (int from = 0; from < std::max<int>(1, int(lines.size())); from += pageLines)
            pages->append(Page{lines.mid(from, pageLines), {}, part});
    }
}

}  // namespace

QFont printFont(double pointSize, bool bold) {
    QFont font(QStringLiteral("Noto Sans Mono CJK SC"));
    // The hint asks for a fixed-width substitute when the named font is not installed.
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// Call this before painting starts: paintDocument takes its line and column counts from the
// device's size. The margins leave 273 by 190 mm to draw on.
void setReportPageLayout(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 10, 12, 10),
                                     QPageLayout::Millimeter));
}

int paintDocument(QPagedPaintDevice& device, const PrintSource& source) {
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    const QFont font = printFont(kTextPoints);
    const QFont small = printFont(8);
    const QFontMetricsF metrics(font, &device);
    const QFontMetricsF smallMetrics(small, &device);
    const QRectF paper(0, 0, device.width(), device.height());
    const double headerHeight = smallMetrics.lineSpacing() * 2;
    const double footerHeight = smallMetrics.lineSpacing() * 2;
    const QRectF body(paper.left(), paper.top() + headerHeight, paper.width(),
                      paper.height() - headerHeight - footerHeight);
    // Half the advance of a Chinese character: one report column.
    const double column = metrics.horizontalAdvance(QChar(0x4E2D)) / 2;
    // With 9-point characters as wide as they are high, a column is 4.5 points, so the 273 mm
    // width (about 774 points) holds about 171 columns. The minimums keep the cutting below
    // working on a tiny page.
    const int pageColumns = std::max(20, int(body.width() / column));
    const int pageLines = std::max(5, int(body.height() / metrics.lineSpacing()));

    // All pages are collected before the first is drawn, because every footer names the total.
    QList<Page> pages;
    if (!source.text.isEmpty()) addPages(&pages, textParts(source.text, pageColumns), pageLines);
    for (const AnalysisTable& table : source.tables) {
        const QList<AnalysisTable> parts = tableParts(table, pageColumns);
        QList<QStringList> lines;
        for (const AnalysisTable& t : parts) lines << textParts(tableText(t), pageColumns);
        addPages(&pages, lines, pageLines);
    }
    if (!source.draft.isEmpty()) {
        QStringList wrapped;
        for (const QString& l : splitLines(source.draft)) wrapped << cutLine(l, 0, pageColumns);
        // The draft goes in as a single part, so its pages carry no part label.
        addPages(&pages, {wrapped}, pageLines);
    }
    for (const ChartPlan& chart : source.charts) pages.append(Page{{}, {chart}, {}});
    // An empty source still gives one page with header and footer, which leaves 0 to mean that
    // painting could not begin.
    if (pages.isEmpty()) pages.append(Page{});

    const QString date = source.date.toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) device.newPage();
        const Page& page = pages[i];
        // Pen and font are set anew for each page, since the painter keeps what the previous
        // page's text or charts left in it.
        painter.setPen(Qt::black);
        painter.setFont(small);
        const QRectF header(paper.left(), paper.top(), paper.width(), smallMetrics.lineSpacing());
        QString heading = source.title;
        if (!page.part.isEmpty()) heading += QStringLiteral("  （") + page.part + QStringLiteral("）");
        painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, heading);
        painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, date);
        painter.drawLine(QPointF(paper.left(), header.bottom() + 2), QPointF(paper.right(), header.bottom() + 2));
        const QRectF footer(paper.left(), paper.bottom() - smallMetrics.lineSpacing(), paper.width(),
                            smallMetrics.lineSpacing());
        painter.drawText(footer, Qt::AlignCenter, QStringLiteral("第 %1 页，共 %2 页").arg(i + 1).arg(pages.size()));
        if (!page.charts.isEmpty()) {
            paintCharts(painter, body, page.charts);
            continue;
        }
        painter.setFont(font);
        // Text drawn at a point sits on its baseline, hence the ascent below the body's top.
        double y = body.top() + metrics.ascent();
        for (const QString& line : page.lines) {
            painter.drawText(QPointF(body.left(), y), line);
            y += metrics.lineSpacing();
        }
    }
    painter.end();
    return int(pages.size());
}

bool writeReportPdf(const QString& path, const PrintSource& source, QString* error) {
    WriteTarget target(path);
    if (!target.reserve(error)) return false;
    {
        // The writer lives in its own block so that it has let go of the temporary file before
        // that file is read and rewritten below. Every failure returns before commit.
        QPdfWriter pdf(target.temporaryPath());
        pdf.setResolution(kPdfResolution);
        pdf.setCreator(QStringLiteral("Velmora"));
        pdf.setTitle(source.title);
        setReportPageLayout(pdf);
        if (paintDocument(pdf, source) == 0) {
            *error = QStringLiteral("无法写入 %1。").arg(path);
            return false;
        }
    }
    if (!putRealCharactersInPdf(target.temporaryPath(), error)) return false;
    return target.commit(error);
}

}  // namespace velmora

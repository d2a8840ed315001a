#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

struct ReportTable;
struct StatsSettings;

// What a totals or subtotals run did. written: the report table changed and the
// window should rebuild its text. A non-empty message is a refusal for the window
// to show; nothing was written then. Neither: there was nothing to do.
struct TotalsResult {
    bool written = false;
    bool singleSubject = false;  // which layout the window should rebuild (totalReport)
    QString message;
};

// The 合计 dispatch: the last column's row 2 (leading blanks aside) holding today's
// date marks single-subject columns; anything else is a class report. An empty
// table is neither.
bool isSingleSubjectReport(const ReportTable& table, QDate today);

// 合计 of single-subject columns 0 to R-1 into column R (R = reportColumns, which
// stays as it is). Nothing happens on an empty table; a full one is refused.
TotalsResult totalSingleColumns(ReportTable& table, QDate today);
// 合计 of class columns; mergeBest adds the merged best-student list (the
// statistics report window does, the group subtotal window does not).
TotalsResult totalClassColumns(ReportTable& table, QDate today, bool mergeBest);
// The dispatch and the matching totals; result.singleSubject says which ran.
TotalsResult totalReport(ReportTable& table, QDate today, bool mergeBest);

// The group subtotal window's text of class totals: class rows 0-28 only, cells
// padded by their number of characters (row 0 two narrower), trailing blanks kept.
QString classTotalsSubtotalText(const ReportTable& table, const StatsSettings& settings);

// The mark or total at the end of a best-student cell: the number after its last
// blank (" 学生甲 95" gives 95, " 学生乙 1005" gives 1005); 0 when there is none.
double bestEntryMark(const QString& cell);
// Nine rounds over the best-student cells (rows firstRow to firstRow+8) of the given
// columns: each takes the highest mark above 0 not yet taken, the earlier column and
// then the higher rank winning ties; rounds with nothing left give an empty text.
QStringList mergeBestEntries(const ReportTable& table, const QList<int>& columns, int firstRow);

// The report columns the subtotal dialog offers: those with a text in row 1.
QList<int> subtotalCandidateColumns(const ReportTable& table);
// A group as the dialog lists it: "小计(" + column+1 per member + ")", e.g. 小计(13).
QString subtotalGroupText(const QList<int>& columns);
// The columns a group text names: each digit 1-9 between the first "(" and the
// first ")" names column digit-1, in the order written.
QList<int> subtotalGroupColumns(const QString& groupText);

// The group subtotals: one 小计 column per group text, replacing the whole report
// table (reportColumns := number of groups). Members whose column has been emptied
// since the group was built are left out; a group left with no member, no group at
// all, or more groups than the table has columns is refused and nothing changes.
TotalsResult computeSubtotals(ReportTable& table, const QStringList& groupTexts, QDate today);

}  // namespace velmora

/*
 * Shared ground for the tests of the report windows: it turns lists of invented students into
 * report columns and shows the resulting text in a real window. The fixture extends the main
 * window fixture and fixes its clock, and the columns take their date from that clock, so a report
 * counts as made today. Tests fill the table first and show it second, because the text is built
 * from the table as it stands at that moment. Buttons are then triggered directly, and closed
 * windows are disposed of by an explicit step.
 */
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QList>
#include <QMenu>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "MainWindowFixture.h"
#include "reports/ui/ReportWindow.h"
#include "reports/ui/ReportWindows.h"
#include "stats/TextForms.h"

namespace velmora::test {

struct Student {
    QString name;
    int mark;
};

// A single-subject column as the analysis writes it, made from a class's marks
// (at the default pass and excellent marks).
inline void putSingleColumn(ReportTable& table, int c, const QString& klass, QDate day,
                            const QList<Student>& students) {
    const auto spaced = [](double v) { return spacedNumberText(v, Precision::Single); };
    // The start values suit marks from 0 to 150: a class with marks only above 150 would still
    // report 150 as its lowest. The class must not be empty, since its size divides the average,
    // the rates and the deviation.
    float sum = 0, squares = 0, highest = 0, lowest = 150;
    int pass = 0, excellent = 0;
    int bands[11] = {};
    // Floors run from high to low and the first one reached takes the mark, so each mark lands in
    // at most one band. A mark of 85 passes over 130, 110, 100 and 90, stops at 80 (b = 4) and is
    // counted in row 18.
    const int bandFloors[11] = {130, 110, 100, 90, 80, 70, 60, 50, 40, 30, 0};
    for (const Student& s : students) {
        sum += float(s.mark);
        squares += float(s.mark * s.mark);
        highest = std::max(highest, float(s.mark));
        lowest = std::min(lowest, float(s.mark));
        pass += s.mark >= 60;
        excellent += s.mark >= 80;
        for (int b = 0; b < 11; ++b)
            if (s.mark >= bandFloors[b]) {
                ++bands[b];
                break;
            }
    }
    const double n = double(students.size());
    table.cell(0, c) = QStringLiteral("期末");
    table.cell(1, c) = klass;
    table.cell(2, c) = dateText(day);
    table.cell(3, c) = spaced(n);
    table.cell(4, c) = spaced(sum);
    table.cell(5, c) = spaced(sum / float(n)).left(5);
    table.cell(6, c) = spaced(pass);
    table.cell(7, c) = QLatin1Char(' ') + percentText(pass / n);
    table.cell(8, c) = spaced(excellent);
    table.cell(9, c) = QLatin1Char(' ') + percentText(excellent / n);
    table.cell(10, c) = spaced(highest);
    table.cell(11, c) = spaced(lowest);
    table.cell(12, c) = spaced(highest - lowest);
    // Deviation over the whole class, dividing by n and not n - 1. Marks 60 and 80 give squares
    // 10000 and sum 140: (10000 - 9800) / 2 = 100, so the deviation is 10.
    const double deviation = std::sqrt((squares - double(sum) * sum / n) / n);
    table.cell(13, c) = spacedNumberText(deviation, Precision::Double).left(6);
    for (int b = 0; b < 11; ++b)
        table.cell(14 + b, c) =
            spaced(bands[b]) + QStringLiteral(" (") + percentText(bands[b] / n) + u')';
    QList<Student> best = students;
    // A stable sort keeps students with equal marks in class order. It works on a copy, so the
    // caller's list is unchanged.
    std::stable_sort(best.begin(), best.end(),
                     [](const Student& a, const Student& b) { return a.mark > b.mark; });
    // All nine rows are written, the spare ones with empty text, so nothing remains from an
    // earlier column. Students with mark 0 are not listed.
    for (int k = 0; k < 9; ++k)
        table.cell(25 + k, c) =
            k < best.size() && best[k].mark > 0
                ? QLatin1Char(' ') + (best[k].name + spaced(best[k].mark)).trimmed()
                : QString();
    table.reportColumns = std::max(table.reportColumns, c + 1);
}

// Marks spread over base to base + 40 without randomness: base 58 starts 58, 95, 91. As 41 is
// prime, the first 41 marks all differ; after that they repeat, so a class of 45 has four ties.
inline QList<Student> classMarks(const QString& prefix, int count, int base) {
    QList<Student> students;
    for (int i = 0; i < count; ++i)
        students.append({prefix + QString::number(i + 1), base + (i * 37) % 41});
    return students;
}

// The report windows driven as the analyses drive them: the report table filled
// directly, then the text shown in Form3.
class ReportWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The base fixture has to be set up before its state is used. A fixed day also keeps a run
        // across midnight from turning the report into a class report.
        state->clock.fix(kToday);
    }

    ReportWindows& reports() { return window->reports(); }
    ReportWindow& form3() { return reports().form3(); }

    // Three classes of one subject analysed today, shown in Form3.
    void analyseThreeClasses() {
        putSingleColumn(state->report, 0, QStringLiteral("一班"), state->clock.today(),
                        classMarks(QStringLiteral("李明"), 40, 58));
        putSingleColumn(state->report, 1, QStringLiteral("二班"), state->clock.today(),
                        classMarks(QStringLiteral("王芳"), 45, 52));
        putSingleColumn(state->report, 2, QStringLiteral("三班"), state->clock.today(),
                        classMarks(QStringLiteral("张伟"), 38, 61));
        showAnalysis();
    }
    void showAnalysis() {
        // The title moves right by two blanks for each column: 24 for the three classes.
        const int indent = 2 * state->report.reportColumns + 18;
        reports().showAnalysis(
            singleReportText(state->report, state->settings, singleRowLabels(), indent, 10));
    }
    // Prints the table without computing anything, so 合计 appears here only once the totals have
    // been put into the table.
    QString totalsText() const {
        return singleReportText(state->report, state->settings, singleRowLabels(), 18, 18);
    }
    // Runs the button's action directly, without a mouse event. Qt ignores the trigger if the
    // action is disabled.
    static void press(ReportWindow& w, const QString& key) { w.button(key)->trigger(); }
    // Windows closed are deleted on the next turn of the event loop.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static inline const QDate kToday{2007, 5, 7};
};

}  // namespace velmora::test

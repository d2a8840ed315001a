#include "reports/HeadlessReport.h"

#include <QSaveFile>

#include "app/AppState.h"
#include "app/OpenBook.h"
#include "reports/OverviewReport.h"
#include "reports/ReportTexts.h"
#include "reports/Totals.h"
#include "stats/ClassAnalysis.h"
#include "stats/Ranking.h"
#include "stats/SingleSubjectAnalysis.h"
#include "stats/SubjectSettings.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

bool takeInt(const QString& text, int low, int high, int* out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high) return false;
    *out = v;
    return true;
}

QStringList splitNames(const QString& text) {
    QStringList names = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& n : names) n = n.trimmed();
    names.removeAll(QString());
    return names;
}

std::optional<AnalysisKind> analysisOption(const QString& a) {
    if (a == QStringLiteral("--compare")) return AnalysisKind::Compare;
    if (a == QStringLiteral("--standard")) return AnalysisKind::Standard;
    if (a == QStringLiteral("--progress")) return AnalysisKind::Progress;
    if (a == QStringLiteral("--watch")) return AnalysisKind::Watch;
    if (a == QStringLiteral("--summary")) return AnalysisKind::Summary;
    return std::nullopt;
}

QString withPath(const QString& path, const QString& message) { return path + QStringLiteral(": ") + message; }

// The ticks the settings dialog would hold for this book: every subject, or the
// named ones. A named subject the book lacks does not fit.
bool ticksFor(const QStringList& subjects, const std::optional<QStringList>& named, QList<bool>* ticks,
              QString* missing) {
    ticks->clear();
    for (const QString& s : subjects) ticks->append(!named || named->contains(s));
    if (named) {
        for (const QString& n : *named) {
            if (!subjects.contains(n)) {
                *missing = n;
                return false;
            }
        }
    }
    return true;
}

}  // namespace

QString headlessUsage() {
    return QStringLiteral(
        "usage: velmora-report [--pass N] [--excellent N] [--formal-only] [--today YYYY-MM-DD]\n"
        "                      [--sort COLUMN[:desc]] [--total-subjects A,B,..] [--pass-subjects A,B,..]\n"
        "                      (--column NAME | --class [--rank]) [--group DIGITS]... [--totals]\n"
        "                      [-o FILE] BOOK...\n"
        "       velmora-report --overview [-o FILE] BOOK...\n"
        "       velmora-report (--compare | --standard | --progress EARLIER | --watch | --summary)...\n"
        "                      [--weights E,P,L,A] [--margin PERCENT] [--top PERCENT] [--bottom PERCENT]\n"
        "                      [--places N] [--csv FILE] [-o FILE] BOOK...\n");
}

bool parseHeadlessArguments(const QStringList& arguments, HeadlessOptions* o, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto value = [&](QString* out) {
            if (i + 1 >= arguments.size()) return false;
            *out = arguments[++i];
            return true;
        };
        QString v;
        if (a == QStringLiteral("--pass") || a == QStringLiteral("--excellent")) {
            int* target = a == QStringLiteral("--pass") ? &o->passScore : &o->excellentScore;
            if (!value(&v) || !takeInt(v, -32768, 32767, target)) return fail(a + QStringLiteral(" needs a whole number"));
        } else if (a == QStringLiteral("--formal-only")) {
            o->formalOnly = true;
        } else if (a == QStringLiteral("--today")) {
            if (!value(&v)) return fail(QStringLiteral("--today needs a date"));
            const QDate d = QDate::fromString(v, Qt::ISODate);
            if (!d.isValid()) return fail(QStringLiteral("--today needs a date YYYY-MM-DD"));
            o->today = d;
        } else if (a == QStringLiteral("--sort")) {
            if (!value(&v) || v.isEmpty()) return fail(QStringLiteral("--sort needs a column"));
            if (v.endsWith(QStringLiteral(":desc"))) {
                o->sortDescending = true;
                v.chop(5);
            } else if (v.endsWith(QStringLiteral(":asc"))) {
                v.chop(4);
            }
            if (v.isEmpty()) return fail(QStringLiteral("--sort needs a column"));
            o->sortColumn = v;
        } else if (a == QStringLiteral("--total-subjects") || a == QStringLiteral("--pass-subjects")) {
            if (!value(&v)) return fail(a + QStringLiteral(" needs a list of subjects"));
            (a == QStringLiteral("--total-subjects") ? o->totalSubjects : o->passSubjects) = splitNames(v);
        } else if (a == QStringLiteral("--column")) {
            if (!value(&v) || v.isEmpty()) return fail(QStringLiteral("--column needs a column name"));
            o->column = v;
        } else if (a == QStringLiteral("--class")) {
            o->classReport = true;
        } else if (a == QStringLiteral("--overview")) {
            o->overview = true;
        } else if (auto kind = analysisOption(a)) {
            if (*kind == AnalysisKind::Progress) {
                if (!value(&v) || v.isEmpty()) return fail(QStringLiteral("--progress needs the earlier book"));
                o->analysis.earlier << v;
            }
            if (!o->analysis.kinds.contains(*kind)) o->analysis.kinds << *kind;
        } else if (a == QStringLiteral("--csv")) {
            if (!value(&v) || v.isEmpty()) return fail(QStringLiteral("--csv needs a file name"));
            o->csv = v;
        } else if (a == QStringLiteral("--weights")) {
            AnalysisSettings& st = o->analysis.settings;
            const QStringList parts = value(&v) ? v.split(QLatin1Char(',')) : QStringList();
            QList<double> w;
            for (const QString& part : parts) {
                bool ok = false;
                w << part.toDouble(&ok);
                if (!ok || w.last() < 0) w.clear();
            }
            if (w.size() != 4) return fail(QStringLiteral("--weights needs four numbers E,P,L,A, none below 0"));
            st.weightExcellent = w[0], st.weightPass = w[1], st.weightLow = w[2], st.weightAverage = w[3];
        } else if (a == QStringLiteral("--margin") || a == QStringLiteral("--top") || a == QStringLiteral("--bottom")) {
            AnalysisSettings& st = o->analysis.settings;
            double* target = a == QStringLiteral("--margin") ? &st.marginShare
                             : a == QStringLiteral("--top")  ? &st.topShare
                                                             : &st.bottomShare;
            bool ok = false;
            *target = value(&v) ? v.toDouble(&ok) : 0;
            if (!ok || *target < 0 || *target > 100) return fail(a + QStringLiteral(" needs a percentage from 0 to 100"));
        } else if (a == QStringLiteral("--places")) {
            if (!value(&v) || !takeInt(v, 1, 1000000, &o->analysis.settings.progressPlaces))
                return fail(QStringLiteral("--places needs a whole number of at least 1"));
        } else if (a == QStringLiteral("--rank")) {
            o->rank = true;
        } else if (a == QStringLiteral("--group")) {
            if (!value(&v) || v.isEmpty()) return fail(QStringLiteral("--group needs column digits"));
            QList<int> columns;
            for (QChar c : v) {
                if (c < u'1' || c > u'9') return fail(QStringLiteral("--group takes the digits 1 to 9"));
                columns << c.digitValue() - 1;
            }
            o->groups << subtotalGroupText(columns);
        } else if (a == QStringLiteral("--totals")) {
            o->totals = true;
        } else if (a == QStringLiteral("-o")) {
            if (!value(&v) || v.isEmpty()) return fail(QStringLiteral("-o needs a file name"));
            o->output = v;
        } else if (a.startsWith(QStringLiteral("--")) && a.size() > 2) {
            return fail(QStringLiteral("unknown option ") + a);
        } else {
            o->books << a;
        }
    }
    const bool analysis = !o->analysis.kinds.isEmpty();
    if (!o->csv.isEmpty() && o->analysis.kinds.size() != 1) return fail(QStringLiteral("--csv goes with exactly one analysis"));
    if (analysis && (o->overview || o->classReport || !o->column.isEmpty()))
        return fail(QStringLiteral("an analysis goes without --overview, --column and --class"));
    if (!analysis && !o->overview && o->column.isEmpty() == !o->classReport) return fail(QStringLiteral("give either --column NAME or --class"));
    if (o->rank && !o->classReport) return fail(QStringLiteral("--rank goes with --class"));
    if (o->books.isEmpty()) return fail(QStringLiteral("no grade book given"));
    return true;
}

HeadlessResult runHeadlessReport(const HeadlessOptions& o) {
    HeadlessResult result;
    AppState state;
    if (o.today) state.clock.fix(*o.today);
    const QDate today = state.clock.today();
    state.settings.passScore = int16_t(o.passScore);
    state.settings.excellentScore = int16_t(o.excellentScore);
    state.settings.countScope = o.formalOnly ? 8 : 1;
    QString text;
    if (!o.analysis.kinds.isEmpty()) {
        AnalysisRequest request = o.analysis;
        request.books = o.books;
        AnalysisOutput output;
        if (!runAnalyses(request, &output, &result.error)) return result;
        if (!o.csv.isEmpty()) {
            QSaveFile file(o.csv);
            if (!file.open(QIODevice::WriteOnly) || file.write(tableCsv(output.tables[output.mainTables.first()])) < 0 ||
                !file.commit()) {
                result.error = QStringLiteral("%1: 存盘失败 (%2)").arg(o.csv, file.errorString());
                return result;
            }
        }
        result.ok = true;
        result.text = output.text();
        return result;
    }
    if (o.overview) {
        for (const QString& path : o.books) {
            QString one, why;
            if (!overviewReportForBook(path, &one, &why)) {
                result.error = withPath(path, why);
                return result;
            }
            text += one;
        }
        result.ok = true;
        result.text = text;
        return result;
    }

    for (const QString& path : o.books) {
        QString why;
        if (!openBook(state, path, &why)) {
            result.error = withPath(path, why);
            return result;
        }
        RecordSet& rs = state.data1;
        if (!o.sortColumn.isEmpty()) {
            if (rs.fieldIndex(o.sortColumn) < 0) {
                result.error = withPath(path, QStringLiteral("没有“%1”列").arg(o.sortColumn));
                return result;
            }
            rs.setSortedSource(o.sortColumn, o.sortDescending);
            if (!rs.requery(&why)) {
                result.error = withPath(path, why);
                return result;
            }
        }
        if (o.classReport) {
            // The settings dialog loaded for this book, its subjects ticked as asked.
            const SettingsFill fill = fillStatsSettings(rs, state.bookKind, state.settings);
            if (fill.kind != SettingsFill::Kind::Filled) {
                result.error = withPath(path, fill.message.shown() ? fill.message.text : kNotSubjectsBookMessage);
                return result;
            }
            QList<bool> totalTicks, passTicks;
            QString missing;
            if (!ticksFor(fill.subjects, o.totalSubjects, &totalTicks, &missing) ||
                !ticksFor(fill.subjects, o.passSubjects, &passTicks, &missing)) {
                result.error = withPath(path, QStringLiteral("成绩册中没有科目“%1”").arg(missing));
                return result;
            }
            const StatsMessage refused =
                confirmStatsSettings(totalTicks, passTicks, QString::number(o.passScore),
                                     QString::number(o.excellentScore), state.settings);
            if (refused.shown()) {
                result.error = withPath(path, refused.text);
                return result;
            }
            if (o.rank) {
                const RankResult ranked = totalAndRank(rs, state.settings);
                if (!ranked.done()) {
                    result.error = withPath(path, ranked.message.text);
                    return result;
                }
            }
            const StatsMessage precheck = classAnalysisPrecheck(rs, state.settings);
            if (precheck.shown()) {
                result.error = withPath(path, precheck.text);
                return result;
            }
            const int target = chooseTargetColumn(state.report, true);
            const AnalysisResult analysed = classAnalysis(rs, state.settings, today, state.report, target);
            if (!analysed.done()) {
                result.error = withPath(path, analysed.message.shown() ? analysed.message.text
                                                                        : QStringLiteral("统计没有完成"));
                return result;
            }
            text = analysed.reportText;
        } else {
            state.selectedColumnIndex = rs.fieldIndex(o.column);
            if (state.selectedColumnIndex < 0) {
                result.error = withPath(path, QStringLiteral("没有“%1”列").arg(o.column));
                return result;
            }
            const int target = chooseTargetColumn(state.report, true);
            const AnalysisResult analysed =
                singleSubjectAnalysis(rs, state.settings, state.selectedColumnIndex, today, state.report, target);
            if (!analysed.done()) {
                result.error = withPath(path, analysed.message.shown() ? analysed.message.text
                                                                        : QStringLiteral("没有可统计的成绩，统计没有完成"));
                return result;
            }
            text = analysed.reportText;
        }
    }

    bool subtotalWindow = false;
    if (!o.groups.isEmpty()) {
        const TotalsResult sub = computeSubtotals(state.report, o.groups, today);
        if (!sub.message.isEmpty()) {
            result.error = sub.message;
            return result;
        }
        text = subtotalReportText(state.report, state.settings);
        subtotalWindow = true;
    }
    if (o.totals) {
        const TotalsResult totalled = totalReport(state.report, today, !subtotalWindow);
        if (!totalled.message.isEmpty()) {
            result.error = totalled.message;
            return result;
        }
        if (totalled.written) text = totalsReportText(state.report, state.settings, totalled.singleSubject, subtotalWindow);
    }
    result.ok = true;
    result.text = text;
    return result;
}

QByteArray savedReportBytes(const QString& text) { return toGbk(text) + QByteArrayLiteral("\r\n"); }

}  // namespace velmora

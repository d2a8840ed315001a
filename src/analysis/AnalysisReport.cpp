/*
 * Runs the requested analyses over one year group and gathers their tables and draft text in one
 * output. The books are loaded and a requested class is looked up first, so an unknown class ends
 * the run before any table is built. The analyses then run in one fixed order, whatever order the
 * request lists them in, and a kind listed twice runs once.
 */
#include "analysis/AnalysisReport.h"

namespace velmora {

QString AnalysisOutput::text() const {
    QString out;
    for (const AnalysisTable& t : tables) out += tableText(t) + QStringLiteral("\r\n");
    return out + draft;
}

bool runAnalyses(const AnalysisRequest& r, AnalysisOutput* out, QString* error) {
    *out = AnalysisOutput{};
    if (r.kinds.contains(AnalysisKind::Progress) && r.earlier.isEmpty() && !r.earlierGroup) {
        *error = QStringLiteral("进步分析需要上次考试的成绩册");
        return false;
    }
    YearGroup now, before;
    if (r.earlierGroup) {
        if (!loadForAnalysis(r.books, {}, &now, nullptr, error, r.prepareGroup)) return false;
        // A copy, since matchSubjects takes both groups to change them and the request is const.
        before = *r.earlierGroup;
        if (!matchSubjects(&now, &before, error)) return false;
    } else if (!loadForAnalysis(r.books, r.earlier, &now, &before, error, r.prepareGroup)) {
        return false;
    }
    // before exists either way, so a null pointer is what tells the summary and its draft that no
    // earlier exam was given.
    const YearGroup* earlier = r.earlier.isEmpty() && !r.earlierGroup ? nullptr : &before;
    if (!r.watchClass.isEmpty() && !now.classes.contains(r.watchClass)) {
        *error = QStringLiteral("这些成绩册中没有班级“%1”（有：%2）").arg(r.watchClass, now.classes.join(QStringLiteral("、")));
        return false;
    }
    for (AnalysisKind kind : {AnalysisKind::Compare, AnalysisKind::Standard, AnalysisKind::Progress,
                              AnalysisKind::Watch, AnalysisKind::Summary}) {
        if (!r.kinds.contains(kind)) continue;
        // Taken before the analysis adds its tables, so it is the index of the first of them: with
        // two tables already there it is 2.
        out->mainTables << int(out->tables.size());
        switch (kind) {
        case AnalysisKind::Compare:
            out->tables << compareTables(now, r.settings);
            break;
        case AnalysisKind::Standard:
            out->tables << standardTables(now);
            break;
        case AnalysisKind::Progress: {
            QList<AnalysisTable> tables;
            // On failure the tables of the kinds already run stay in out, so callers must go by
            // the return value.
            if (!progressTables(now, before, r.settings, &tables, error)) return false;
            out->tables << tables;
            break;
        }
        case AnalysisKind::Watch:
            out->tables << watchTables(now, r.settings, r.watchClass);
            ++out->mainTables.last();  // the students; their numbers come first
            break;
        case AnalysisKind::Summary:
            // The draft quotes only figures that these tables show.
            out->tables << compareTables(now, r.settings);
            if (earlier) {
                QList<AnalysisTable> last = compareTables(before, r.settings);
                last.first().title = QStringLiteral("上次考试班级对比");
                out->tables << last;
                QList<AnalysisTable> progress;
                if (!progressTables(now, before, r.settings, &progress, error)) return false;
                out->tables << progress.last();
            }
            out->draft = draftText(now, r.settings, earlier);
            break;
        }
    }
    return true;
}

}  // namespace velmora

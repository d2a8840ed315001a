/*
 * Checks, loads and saves the settings of the year-group analyses, kept as key and value rows of
 * text in the book. Loading starts from the defaults and puts each readable row over them, then
 * runs the same validation that saving runs first, so neither way lets an invalid set through. The
 * keys in loadAnalysisSettings and saveAnalysisSettings must stay the same on both sides: a key
 * known to one only would silently read as its default.
 */
#include "exam/AnalysisSettings.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <cmath>

#include "gradebook/ExamTables.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// Fifteen significant digits keep a typed decimal as it was: 0.3 is stored and shown as "0.3",
// where seventeen would give 0.29999999999999999.
QString number(double value) { return QString::number(value, 'g', 15); }

bool share(double value) { return std::isfinite(value) && value >= 0 && value <= 100; }

}  // namespace

const QStringList& AnalysisSettings::names() {
    static const QStringList list = {QStringLiteral("weights"), QStringLiteral("margin"), QStringLiteral("top"),
                                     QStringLiteral("bottom"), QStringLiteral("places")};
    return list;
}

// The four weights travel together under the one name "weights", so a caller that names it must
// have filled in all four. A name not listed here changes nothing.
void AnalysisSettings::overrideFrom(const AnalysisSettings& given, const QStringList& which) {
    if (which.contains(QStringLiteral("weights"))) {
        weightExcellent = given.weightExcellent;
        weightPass = given.weightPass;
        weightLow = given.weightLow;
        weightAverage = given.weightAverage;
    }
    if (which.contains(QStringLiteral("margin"))) marginShare = given.marginShare;
    if (which.contains(QStringLiteral("top"))) topShare = given.topShare;
    if (which.contains(QStringLiteral("bottom"))) bottomShare = given.bottomShare;
    if (which.contains(QStringLiteral("places"))) progressPlaces = given.progressPlaces;
}

// The first failing field decides the sentence. error may be null, as when loading only wants the
// verdict.
bool validateAnalysisSettings(const AnalysisSettings& s, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const std::pair<double, const char16_t*> weights[] = {{s.weightExcellent, u"优秀率"},
                                                          {s.weightPass, u"及格率"},
                                                          {s.weightLow, u"低分率"},
                                                          {s.weightAverage, u"平均分"}};
    double sum = 0;
    for (const auto& [w, name] : weights) {
        if (!std::isfinite(w) || w < 0 || w > 100)
            return fail(QStringLiteral("综合分中%1的权重 %2 应在 0 到 100 之间。").arg(QString::fromUtf16(name), number(w)));
        sum += w;
    }
    // The weights need not add up to 1 or 100; only a sum of 0 is refused. Since none is negative
    // by now, that means all four are 0.
    if (sum <= 0) return fail(QStringLiteral("综合分的四个权重不能都是 0。"));
    const std::pair<double, const char16_t*> shares[] = {
        {s.marginShare, u"临界生的分差"}, {s.topShare, u"优秀生的比例"}, {s.bottomShare, u"学困生的比例"}};
    for (const auto& [v, name] : shares)
        if (!share(v)) return fail(QStringLiteral("%1 %2% 应在 0 到 100% 之间。").arg(QString::fromUtf16(name), number(v)));
    if (s.progressPlaces < 0) return fail(QStringLiteral("进步、退步的名次数不能是负数。"));
    return true;
}

bool loadAnalysisSettings(const Db& db, AnalysisSettings* s, QString* error, bool* stored) {
    *s = AnalysisSettings();
    if (stored) *stored = false;
    // A book without the table is no failure: the defaults are already in *s and *stored is false.
    if (!hasTable(db, kAnalysisTable)) return true;
    QHash<QString, QString> values;
    Stmt read(db, QStringLiteral("SELECT key, value FROM velmora_analysis"));
    while (read.next()) values.insert(read.text(0), read.text(1));
    if (read.failed()) {
        if (error) *error = read.error();
        return false;
    }
    // Set from the rows found, before they are checked, so it stays true even when the values turn
    // out invalid and the defaults are used.
    if (stored) *stored = !values.isEmpty();
    // Overwrites the target only when the stored text is a number. A missing key gives an empty
    // text, which does not parse, and so keeps the default.
    auto take = [&](const char* key, double* target) {
        bool ok = false;
        const double v = QLocale::c().toDouble(values.value(QLatin1String(key)), &ok);
        if (ok) *target = v;
    };
    take("weight.excellent", &s->weightExcellent);
    take("weight.pass", &s->weightPass);
    take("weight.low", &s->weightLow);
    take("weight.average", &s->weightAverage);
    take("margin", &s->marginShare);
    take("top", &s->topShare);
    take("bottom", &s->bottomShare);
    // The number of places is an int but take writes doubles, so it goes through a local that
    // starts at the default. A stored fraction is cut off: 3.7 becomes 3.
    double places = s->progressPlaces;
    take("places", &places);
    s->progressPlaces = int(places);
    // Values another program left out of range are not used: the defaults stand.
    if (!validateAnalysisSettings(*s, nullptr)) *s = AnalysisSettings();
    return true;
}

bool loadAnalysisSettings(const QString& bookPath, AnalysisSettings* settings, QString* error) {
    auto db = Db::open(bookPath, Db::Mode::ReadOnly, error);
    if (!db) return false;
    return loadAnalysisSettings(*db, settings, error);
}

bool saveAnalysisSettings(Db& db, const AnalysisSettings& s, QString* error) {
    if (!validateAnalysisSettings(s, error)) return false;
    const std::pair<const char*, double> values[] = {
        {"weight.excellent", s.weightExcellent}, {"weight.pass", s.weightPass}, {"weight.low", s.weightLow},
        {"weight.average", s.weightAverage},     {"margin", s.marginShare},     {"top", s.topShare},
        {"bottom", s.bottomShare},               {"places", double(s.progressPlaces)}};
    // The table and all eight rows belong to one transaction. The first failure stops the loop and
    // the commit is never reached.
    Transaction transaction(db);
    bool ok = ensureAnalysisTable(db, error);
    for (const auto& [key, value] : values) {
        if (!ok) break;
        Stmt write(db, QStringLiteral("INSERT OR REPLACE INTO velmora_analysis (key, value) VALUES (?, ?)"));
        write.bindText(1, QString::fromLatin1(key));
        write.bindText(2, number(value));
        ok = write.ok() && write.run();
        if (!ok && error) *error = write.error();
    }
    return ok && transaction.commit(error);
}

}  // namespace velmora

/*
 * Turns exam settings into editable text and back again. settingsForm writes one row for each mark
 * column it is given; readSettingsForm parses the same fields into a fresh ExamSettings, runs
 * validateSettings over the result and hands it out once the whole form has passed. Both
 * directions use a decimal point whatever the system locale, so text written here can be read back
 * here.
 */
#include "exam/SettingsForm.h"

#include <QLocale>
#include <cmath>

namespace velmora {

namespace {

// Fifteen significant digits without trailing zeros: 90.0 gives "90", 84.5 gives "84.5", and the
// binary noise of a sum such as 0.1 + 0.2 stays hidden.
QString text(double v) { return QString::number(v, 'g', 15); }

QString list(const QList<double>& values) {
    QStringList parts;
    for (double v : values) parts << text(v);
    return parts.join(QLatin1Char(','));
}

bool number(const QString& typed, const QString& field, double* out, QString* error) {
    bool ok = false;
    const double v = QLocale::c().toDouble(typed.trimmed(), &ok);
    // Texts such as "inf" and "nan" parse as numbers too, hence the finite check beside ok.
    if (ok && std::isfinite(v)) {
        *out = v;
        return true;
    }
    *error = QStringLiteral("%1“%2”不是数字。").arg(field, typed.trimmed());
    return false;
}

// A full-width comma counts as a plain one, so "90，80,70,60" has four parts. An empty part is
// counted as well and then fails in number(), which can leave out partly filled.
bool numbers(const QString& typed, const QString& field, int count, QList<double>* out, QString* error) {
    const QStringList parts = QString(typed).replace(QStringLiteral("，"), QStringLiteral(",")).split(QLatin1Char(','));
    if (parts.size() != count) {
        *error = QStringLiteral("%1应填 %2 个数，用逗号隔开。").arg(field).arg(count);
        return false;
    }
    out->clear();
    for (const QString& p : parts) {
        double v = 0;
        if (!number(p, field, &v, error)) return false;
        *out << v;
    }
    return true;
}

}  // namespace

SettingsForm settingsForm(const ExamSettings& s, const QStringList& markColumns) {
    SettingsForm f;
    f.name = s.name;
    f.date = s.date;
    f.excellent = text(s.shares.excellent);
    f.good = text(s.shares.good);
    f.pass = text(s.shares.pass);
    f.low = text(s.shares.low);
    for (const QString& c : markColumns) {
        SettingsForm::Subject row{c, text(s.fullMarksOf(c)), {}, {}, {}, {}};
        // Without fixed marks the four cells stay empty, which readSettingsForm takes to mean the
        // same.
        if (auto it = s.fixedMarks.constFind(c); it != s.fixedMarks.constEnd()) {
            row.excellent = text(it->excellent);
            row.good = text(it->good);
            row.pass = text(it->pass);
            row.low = text(it->low);
        }
        f.subjects << row;
    }
    f.voidedCountsAsSat = s.voidedCountsAsSat;
    f.halfMarks = s.halfMarks;
    f.hideRanks = s.hideRanks;
    f.assignScheme = s.assignScheme;
    f.gradeMode = s.gradeMode;
    f.letterShares = list(s.letterShares);
    f.rankShares = list(s.rankShares);
    return f;
}

bool readSettingsForm(const SettingsForm& f, ExamSettings* settings, QString* error) {
    // Built apart from *settings, so an early return leaves the caller's settings as they were.
    ExamSettings s;
    s.name = f.name.trimmed();
    s.date = f.date.trimmed();
    // The helpers write their message without a null check, while error may be null here.
    QString why;
    const std::pair<const QString*, double*> shares[] = {
        {&f.excellent, &s.shares.excellent}, {&f.good, &s.shares.good}, {&f.pass, &s.shares.pass}, {&f.low, &s.shares.low}};
    // Same order as shares above and marks and targets below: index i picks the name used in the
    // message.
    const char16_t* names[] = {u"优秀", u"良好", u"及格", u"低分"};
    for (int i = 0; i < 4; ++i) {
        if (!number(*shares[i].first, QStringLiteral("%1线（%）").arg(QString::fromUtf16(names[i])), shares[i].second, &why)) {
            if (error) *error = why;
            return false;
        }
    }
    for (const SettingsForm::Subject& row : f.subjects) {
        double full = 0;
        if (!number(row.fullMarks, QStringLiteral("“%1”的满分").arg(row.column), &full, &why)) {
            if (error) *error = why;
            return false;
        }
        s.fullMarks.insert(row.column, full);
        const QString* marks[] = {&row.excellent, &row.good, &row.pass, &row.low};
        int filled = 0;
        for (const QString* m : marks) filled += m->trimmed().isEmpty() ? 0 : 1;
        // The full marks are already stored; with no fixedMarks entry the column goes by
        // percentage.
        if (filled == 0) continue;
        if (filled != 4) {
            if (error) *error = QStringLiteral("“%1”的分数线要么四个都填，要么都空着（按满分比例）。").arg(row.column);
            return false;
        }
        Thresholds t;
        double* targets[] = {&t.excellent, &t.good, &t.pass, &t.low};
        for (int i = 0; i < 4; ++i) {
            if (!number(*marks[i], QStringLiteral("“%1”的%2线").arg(row.column, QString::fromUtf16(names[i])), targets[i],
                        &why)) {
                if (error) *error = why;
                return false;
            }
        }
        s.fixedMarks.insert(row.column, t);
    }
    s.voidedCountsAsSat = f.voidedCountsAsSat;
    s.halfMarks = f.halfMarks;
    s.hideRanks = f.hideRanks;
    s.assignScheme = f.assignScheme;
    s.gradeMode = f.gradeMode;
    // The first failure ends the chain, so why holds its message. validateSettings comes last
    // because it needs both lists filled.
    if (!numbers(f.letterShares, QStringLiteral("等级 A-D 的得分率"), kLetterCount - 1, &s.letterShares, &why) ||
        !numbers(f.rankShares, QStringLiteral("等级 A-E 的人数比例"), kLetterCount, &s.rankShares, &why) ||
        !validateSettings(s, &why)) {
        if (error) *error = why;
        return false;
    }
    *settings = s;
    return true;
}

}  // namespace velmora

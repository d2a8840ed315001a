/*
 * Reads, checks and writes tables of assignment schemes, one row per level. The shipped schemes
 * and a school's own both go through readSchemeTable, which settles what later code may rely on:
 * levels from high to low without overlap, level names unique within a scheme, shares adding up to
 * exactly 100%. schemeTableRows is its inverse, with the header in front. Shares are whole
 * hundredths of a percent, so their sums are exact.
 */
#include "assign/Scheme.h"

#include <QFile>
#include <QRegularExpression>

namespace velmora {

namespace {

// readSchemeTable indexes its cells in this order and schemeTableRows writes them in it; the first
// cell is also how a header row is recognised.
const QStringList& tableHeader() {
    static const QStringList header{QStringLiteral("方案"),      QStringLiteral("选科方式"), QStringLiteral("等级"),
                                    QStringLiteral("人数比例%"), QStringLiteral("赋分上限"), QStringLiteral("赋分下限")};
    return header;
}

// A share as a teacher writes it (15, 2.5, 15%), in hundredths of a percent.
bool readShare(QString text, int* bp) {
    text = text.trimmed();
    if (text.endsWith(QLatin1Char('%')) || text.endsWith(QChar(u'％'))) text.chop(1);
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})(?:\\.(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) return false;
    // The decimals are padded to two digits: 2.5 gives 50 and so 250, 15 gives 00 and so 1500.
    // Without the padding 2.5 would become 205.
    const QString cents = (m.captured(2) + QStringLiteral("00")).left(2);
    *bp = m.captured(1).toInt() * 100 + cents.toInt();
    // Zero is refused. *bp has been set even then, so callers must go by the return value.
    return *bp > 0 && *bp <= 10000;
}

bool readPoint(const QString& text, int* point) {
    bool ok = false;
    *point = text.trimmed().toInt(&ok);
    return ok && *point >= 0 && *point <= 1000;
}

}  // namespace

QString choiceKindText(ChoiceKind kind) {
    // The same two spellings readSchemeTable accepts, so that a written table can be read again.
    return kind == ChoiceKind::FirstAndTwo ? QStringLiteral("3+1+2") : QStringLiteral("3+3");
}

bool Scheme::fixedPoints() const {
    // Also true for a scheme without levels, as all_of is for an empty range.
    return std::all_of(levels.begin(), levels.end(), [](const SchemeLevel& l) { return l.high == l.low; });
}

QString shareText(int shareBp) {
    QString text = QString::number(shareBp / 100);
    // 250 gives 2.50 and then 2.5%, 205 gives 2.05%, 1500 gives 15%. Dropping one zero is enough,
    // since a remainder of 0 adds no decimals at all.
    if (shareBp % 100) text += QStringLiteral(".%1").arg(shareBp % 100, 2, 10, QLatin1Char('0'));
    if (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0'))) text.chop(1);
    return text + QLatin1Char('%');
}

bool readSchemeTable(const QList<QStringList>& rows, QList<Scheme>* schemes, QString* error) {
    QList<Scheme> read;
    QList<int> firstRow;  // the table row of each scheme's first level, for messages
    auto fail = [&](int row, const QString& why) {
        *error = QStringLiteral("赋分方案表第 %1 行：%2").arg(row + 1).arg(why);
        return false;
    };
    int start = 0;
    while (start < rows.size() && rows[start].join(QString()).trimmed().isEmpty()) ++start;
    // The header is optional: loadOwnSchemes passes bare rows.
    if (start < rows.size() && rows[start].value(0).trimmed() == tableHeader().first()) ++start;
    for (int r = start; r < rows.size(); ++r) {
        QStringList cells = rows[r];
        for (QString& c : cells) c = c.trimmed();
        if (cells.join(QString()).isEmpty()) continue;
        if (cells.size() < 6) return fail(r, QStringLiteral("应有 方案、选科方式、等级、人数比例%、赋分上限、赋分下限 六列。"));
        ChoiceKind kind;
        if (cells[1] == QLatin1String("3+1+2")) kind = ChoiceKind::FirstAndTwo;
        else if (cells[1] == QLatin1String("3+3")) kind = ChoiceKind::AnyThree;
        else return fail(r, QStringLiteral("选科方式“%1”应为 3+1+2 或 3+3。").arg(cells[1]));
        if (cells[0].isEmpty()) return fail(r, QStringLiteral("没有方案名。"));
        if (cells[2].isEmpty()) return fail(r, QStringLiteral("没有等级名。"));
        SchemeLevel level{cells[2], 0, 0, 0};
        if (!readShare(cells[3], &level.shareBp))
            return fail(r, QStringLiteral("人数比例“%1”应为 0 到 100 之间的数（至多两位小数）。").arg(cells[3]));
        if (!readPoint(cells[4], &level.high) || !readPoint(cells[5], &level.low))
            return fail(r, QStringLiteral("赋分上限、下限应为 0 到 1000 之间的整数。"));
        if (level.low > level.high)
            return fail(r, QStringLiteral("等级 %1 的赋分下限 %2 高于上限 %3。").arg(level.name).arg(level.low).arg(level.high));
        // The search ends at read.size() for a new name. A known name must be the last scheme
        // read; an earlier position means its rows are split, which is refused.
        int at = 0;
        while (at < read.size() && read[at].name != cells[0]) ++at;
        if (at == read.size()) {
            read.append(Scheme{cells[0], kind, {}});
            firstRow << r;
        } else if (at != read.size() - 1) {
            return fail(r, QStringLiteral("方案 %1 的各行应当连在一起。").arg(cells[0]));
        }
        Scheme& scheme = read[at];
        if (scheme.kind != kind) return fail(r, QStringLiteral("方案 %1 的选科方式前后不一。").arg(scheme.name));
        for (const SchemeLevel& l : scheme.levels)
            if (l.name == level.name) return fail(r, QStringLiteral("方案 %1 的等级 %2 出现了两次。").arg(scheme.name, l.name));
        // Each level must lie wholly below the one before: after 100-86, a high of 85 passes and
        // 86 is refused.
        if (!scheme.levels.isEmpty() && level.high >= scheme.levels.last().low)
            return fail(r, QStringLiteral("方案 %1 的等级 %2（%3-%4）与上一等级 %5（%6-%7）重叠或高于它；等级应从高到低排列。")
                               .arg(scheme.name, level.name)
                               .arg(level.high)
                               .arg(level.low)
                               .arg(scheme.levels.last().name)
                               .arg(scheme.levels.last().high)
                               .arg(scheme.levels.last().low));
        scheme.levels << level;
    }
    // The sum can be judged only once all rows are in. Shares of 15, 35, 35, 13 and 2 give 1500 +
    // 3500 + 3500 + 1300 + 200 = 10000 and pass.
    for (int i = 0; i < read.size(); ++i) {
        int total = 0;
        for (const SchemeLevel& l : read[i].levels) total += l.shareBp;
        if (total != 10000)
            return fail(firstRow[i], QStringLiteral("方案 %1 各等级的人数比例合计为 %2，应为 100%。")
                                         .arg(read[i].name, shareText(total)));
    }
    if (read.isEmpty()) {
        *error = QStringLiteral("赋分方案表中没有方案。");
        return false;
    }
    *schemes = read;
    return true;
}

bool readOwnSchemeTable(const QList<QStringList>& rows, QList<Scheme>* schemes, QString* error) {
    QList<Scheme> read;
    if (!readSchemeTable(rows, &read, error)) return false;
    for (const Scheme& s : read) {
        // A search through the shipped schemes followed by the own ones stops at the first match,
        // so an own scheme under a shipped name would be hidden.
        if (!findScheme(shippedSchemes(), s.name)) continue;
        int row = 0;
        while (row < rows.size() && rows[row].value(0).trimmed() != s.name) ++row;
        *error = QStringLiteral("赋分方案表第 %1 行：方案名“%2”与随程序提供的方案重名，请另取一个名字。").arg(row + 1).arg(s.name);
        return false;
    }
    *schemes = read;
    return true;
}

QList<QStringList> schemeTableRows(const QList<Scheme>& schemes) {
    QList<QStringList> rows{tableHeader()};
    for (const Scheme& s : schemes) {
        for (const SchemeLevel& l : s.levels) {
            QString share = shareText(l.shareBp);
            // The percent sign goes because the header carries it; readShare takes both forms.
            share.chop(1);
            rows << QStringList{s.name, choiceKindText(s.kind), l.name, share, QString::number(l.high),
                                QString::number(l.low)};
        }
    }
    return rows;
}

const QList<Scheme>& shippedSchemes() {
    // Built once, at the first call, and kept for the rest of the run. A table that is missing or
    // fails the checks ends the program.
    static const QList<Scheme> schemes = [] {
        QFile file(QStringLiteral(":/assign/schemes.csv"));
        QList<Scheme> out;
        if (!file.open(QIODevice::ReadOnly)) qFatal("the scheme table is not built into the program");
        QList<QStringList> rows;
        // Splitting at commas knows no quoting, so a cell of this table cannot contain one.
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            rows << line.trimmed().split(QLatin1Char(','));
        QString error;
        if (!readSchemeTable(rows, &out, &error)) qFatal("%s", qPrintable(error));
        return out;
    }();
    return schemes;
}

// The result points into the list passed in, so it holds only while that list lives unchanged;
// null when no name matches exactly.
const Scheme* findScheme(const QList<Scheme>& schemes, const QString& name) {
    for (const Scheme& s : schemes)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace velmora

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

// How a province lets students choose: 3+1+2 (物理 or 历史 first, raw, then two
// of 化学, 生物, 政治, 地理, assigned) or 3+3 (three of the seven, all assigned).
enum class ChoiceKind { FirstAndTwo, AnyThree };

QString choiceKindText(ChoiceKind kind);  // 3+1+2, 3+3

// One level of a scheme: the share of the students it takes and the band of
// assigned marks. A band of one point (high == low) gives every student of the
// level that point.
struct SchemeLevel {
    QString name;
    int shareBp = 0;  // hundredths of a percent, so that shares add up exactly
    int high = 0;     // T2
    int low = 0;      // T1
};

// A conversion rule for 等级赋分, read from a table, never written into the code:
// the rules differ by province and change with the years.
struct Scheme {
    QString name;
    ChoiceKind kind = ChoiceKind::FirstAndTwo;
    QList<SchemeLevel> levels;  // best first

    bool fixedPoints() const;
};

// The shipped table (3+1+2, 3+3-21级, 3+3-11级, 3+3-8级); 3+1+2 is the default.
const QList<Scheme>& shippedSchemes();
inline const QString kDefaultScheme = QStringLiteral("3+1+2");

// A scheme table as a spreadsheet holds it: a header (方案, 选科方式, 等级, 人数比例%,
// 赋分上限, 赋分下限) and a row per level, best first. False with a sentence naming
// the row when a row cannot be read, a scheme's shares do not add up to 100 %, its
// bands overlap or climb, or it mixes 3+1+2 and 3+3.
bool readSchemeTable(const QList<QStringList>& rows, QList<Scheme>* schemes, QString* error);
// A school's own table, read as readSchemeTable reads it; a scheme named as one
// of the shipped ones is refused by its row, since the shipped one would win.
bool readOwnSchemeTable(const QList<QStringList>& rows, QList<Scheme>* schemes, QString* error);
// The same table from the rows of a scheme, as a school's own rows are kept.
QList<QStringList> schemeTableRows(const QList<Scheme>& schemes);

// The scheme of that name among the given ones, or null.
const Scheme* findScheme(const QList<Scheme>& schemes, const QString& name);

// "15%" for 1500, "2.5%" for 250.
QString shareText(int shareBp);

}  // namespace velmora

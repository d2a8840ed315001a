/*
 * Matches the statistics settings to the open book and takes in the user's choices.
 * fillStatsSettings lists the book's subject columns with their ticks, and confirmStatsSettings
 * stores the ticks and the two marks. Subjects are kept as list positions, which subjectFields
 * turns into field numbers; the joined names tell whether those positions were chosen for the same
 * subject columns.
 */
#include "stats/SubjectSettings.h"

#include "core/Numbers.h"
#include "gradebook/RecordSet.h"
#include "stats/Settings.h"

namespace velmora {

namespace {

const QString kSettingsTitle = QStringLiteral("设置-提示");

StatsMessage markRangeMessage(const QString& which) {
    return {which + QStringLiteral("须在 -32768 到 32767 之间，请重新输入！"), kSettingsTitle};
}

}  // namespace

// Must pick and join the names just as fillStatsSettings does, since rankingPrecheck compares the
// two texts for equality.
QString joinedSubjectNames(const RecordSet& rs) {
    QString joined;
    for (const FieldDef& f : rs.fields())
        if (isSubjectColumn(f.name)) joined += f.name;
    return joined;
}

// Positions outside the layout's marks are dropped, so the result can be shorter than the input:
// with marks in fields 3, 4 and 5, the positions 0, 2 and 7 give 3 and 5.
QList<int> subjectFields(const RecordSet& rs, const QList<int>& positions) {
    QList<int> fields;
    for (int p : positions)
        if (p >= 0 && p < rs.layout().marks.size()) fields << rs.layout().marks[p];
    return fields;
}

SettingsFill fillStatsSettings(const RecordSet& rs, int16_t bookKind, StatsSettings& settings) {
    SettingsFill fill;
    if (bookKind == 1) {
        fill.kind = SettingsFill::Kind::SingleSubjectBook;
        return fill;
    }
    if (!rs.isBound()) {
        fill.kind = SettingsFill::Kind::NoBook;
        fill.message = {QStringLiteral("请打开一个各科成绩册，再进行统计设置！"), kSettingsTitle};
        return fill;
    }
    fill.kind = SettingsFill::Kind::Filled;
    // Saved before the names are rebuilt, as the comparison below decides whether the old ticks
    // still apply.
    const QString before = settings.subjectNames;
    settings.firstSubjectField = 0;
    settings.subjectNames.clear();
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const QString name = rs.fieldName(i);
        if (!isSubjectColumn(name)) continue;
        settings.subjectNames += name;
        fill.subjects << name;
        if (settings.firstSubjectField == 0) settings.firstSubjectField = int16_t(i);
    }
    // What the lists show is what is in force: for subjects the settings do not know yet,
    // every one ticked; for the same subjects again, the choice made last time.
    if (settings.subjectNames != before) {
        settings.totalSubjects.clear();
        for (int p = 0; p < fill.subjects.size(); ++p) settings.totalSubjects << p;
        settings.passSubjects = settings.totalSubjects;
    }
    for (int p = 0; p < fill.subjects.size(); ++p) {
        fill.totalTicks << settings.totalSubjects.contains(p);
        fill.passTicks << settings.passSubjects.contains(p);
    }
    return fill;
}

QList<int> tickedPositions(const QList<bool>& ticks) {
    QList<int> positions;
    for (int i = 0; i < ticks.size(); ++i)
        if (ticks[i]) positions << i;
    return positions;
}

StatsMessage confirmStatsSettings(const QList<bool>& totalTicks, const QList<bool>& passTicks,
                                  const QString& passText, const QString& excellentText,
                                  StatsSettings& settings) {
    // Both texts are converted into locals first, so a bad second mark cannot leave the first one
    // already stored. 40000, for instance, does not fit and is refused.
    int16_t pass = 0;
    int16_t excellent = 0;
    if (!toInt16(leadingNumber(passText), &pass))
        return markRangeMessage(QStringLiteral("及格分数"));
    if (!toInt16(leadingNumber(excellentText), &excellent))
        return markRangeMessage(QStringLiteral("优秀分数"));
    settings.totalSubjects = tickedPositions(totalTicks);
    settings.passSubjects = tickedPositions(passTicks);
    settings.passScore = pass;
    settings.excellentScore = excellent;
    return {};
}

}  // namespace velmora

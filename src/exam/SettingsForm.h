#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "exam/ExamBook.h"

namespace velmora {

// The 考试设置 dialog's fields as the teacher typed them.
struct SettingsForm {
    struct Subject {
        QString column;
        QString fullMarks;
        QString excellent, good, pass, low;  // all empty: by share of full marks
    };
    QString name, date;
    QString excellent, good, pass, low;  // shares in percent
    QList<Subject> subjects;
    bool voidedCountsAsSat = true;
    bool halfMarks = false;
    bool hideRanks = false;
    QString assignScheme;  // 新高考 等级赋分 scheme; empty for none
    GradeMode gradeMode = GradeMode::ByShare;
    QString letterShares;  // "90,80,70,60"
    QString rankShares;    // "15,35,35,13,2"
};

SettingsForm settingsForm(const ExamSettings& settings, const QStringList& markColumns);
// False with a sentence naming the field when a text is not a number or the
// settings make no sense; *settings is then unchanged.
bool readSettingsForm(const SettingsForm& form, ExamSettings* settings, QString* error);

}  // namespace velmora

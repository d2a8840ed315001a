#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "assign/AssignGroup.h"

namespace velmora {

class Db;

// A joint exam's published lines as a small table: 科目, 等级, 最低分, 最高分 (the
// raw marks of each level), a row per subject and level. False with a sentence
// naming the row for an unknown subject or level, a range upside down, or levels
// whose ranges overlap or are out of order.
bool readCutLines(const QList<QStringList>& rows, const Scheme& scheme, QHash<QString, CutLines>* lines,
                  QString* error);

// One row of a 选科 list: who, and the combination as written.
struct ChoiceEntry {
    int row = 0;  // 1-based, as a spreadsheet numbers it
    QString number, cls, name;
    Choice choice;
};

// A list of students with their 选科: a header with 学号 and/or 姓名 (班级 if
// given) and either a 选科 column (选科组合, 科目组合) or 首选 and 再选 columns
// (再选 may be split into 再选1, 再选2). Every combination is checked against the
// way of choosing; the first that does not fit refuses the list, naming its row.
bool readChoiceRows(const QList<QStringList>& rows, ChoiceKind kind, QList<ChoiceEntry>* entries, QString* error);

// Where each entry goes: by 学号, else by 班级 and 姓名, else by a name that only
// one student of the year group has.
struct ChoicePlan {
    QList<QHash<qint64, QString>> byBook;  // per book of the group: Au_ID -> combination
    int matched = 0;
    QStringList unmatched;  // "第 5 行 李四" for rows that fit no student
};
ChoicePlan planChoices(const ChoiceGroup& group, const QList<ChoiceEntry>& entries);

// Keeps the combinations in the book (velmora_choice), all in one transaction
// logged as one change; an empty text forgets the student's. A book whose
// editing is locked (修改保护) is refused unless the teacher has unlocked it in
// the window or by a command's password (unlocked). False with the reason.
bool saveChoices(Db& db, const QHash<qint64, QString>& choices, QString* error, bool unlocked = false);
// The same on a book named by its path, opened for the write; unlocked when its
// password was given in this process.
bool saveChoices(const QString& path, const QHash<qint64, QString>& choices, QString* error);

// The schemes a book keeps of its own (none when it keeps none).
bool loadOwnSchemes(const Db& db, QList<Scheme>* schemes, QString* error);
// The names 考试设置 offers: the shipped schemes, then the book's own.
QStringList schemeNames(const Db& db);

// Keeps a school's own schemes in the book (velmora_scheme), replacing any of the
// same name, in one transaction.
bool saveOwnSchemes(Db& db, const QList<Scheme>& schemes, QString* error);

}  // namespace velmora

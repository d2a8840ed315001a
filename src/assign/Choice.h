#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "assign/Scheme.h"

namespace velmora {

// The subjects a student chooses among, in the order they are listed: 物理, 历史
// (the 首选 subjects of 3+1+2), then 化学, 生物, 政治, 地理, and 技术 (3+3 only).
const QStringList& electiveSubjects();
bool isFirstSubject(const QString& subject);  // 物理, 历史
// The one character a combination writes for a subject (物理 -> 物, 历史 -> 史).
QChar subjectLetter(const QString& subject);
// The elective a book column or a teacher's word names (思想政治 -> 政治), or empty.
QString electiveOf(const QString& name);

// A student's 选科组合: the 首选 subject (3+1+2; empty under 3+3) and the subjects
// assigned a mark, in the order of electiveSubjects().
struct Choice {
    QString first;
    QStringList assigned;

    bool isEmpty() const { return first.isEmpty() && assigned.isEmpty(); }
    QStringList subjects() const;  // the first subject, then the assigned ones
    bool chose(const QString& subject) const { return subjects().contains(subject); }
    QString text() const;          // 物化生
    QString track() const;         // 物理类, 历史类; 全体 under 3+3
    bool operator==(const Choice&) const = default;
};

// Reads a combination as schools write it (物化生, 物理+化学+生物, 史、政、地, 历史 政治
// 地理) and checks it against the scheme's way of choosing. False with a sentence
// naming what does not fit (an unknown subject, two 首选 subjects, three 再选).
bool parseChoice(const QString& text, ChoiceKind kind, Choice* choice, QString* error);

// The combination a student's cells imply when the book keeps none: the
// electives in which the student holds a mark or a status. None when they do
// not make a combination of the scheme (then *why says what they make).
std::optional<Choice> choiceFromSubjects(const QStringList& held, ChoiceKind kind, QString* why);

// Every combination the scheme allows, in the order reports list them (12 under 3+1+2).
QList<Choice> allChoices(ChoiceKind kind);

}  // namespace velmora

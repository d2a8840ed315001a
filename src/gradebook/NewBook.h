#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

// The subjects offered when an all-subjects book is composed by hand.
const QStringList& subjectChoices();

// A ready-made all-subjects book for one school year.
struct BookTemplate {
    QString caption;
    QStringList subjects;
};
const QList<BookTemplate>& bookTemplates();

// An all-subjects book holds at most this many subjects (31 columns in all).
constexpr int kMaxSubjects = 23;
// A column name longer than this could not be carried into a Jet book.
constexpr int kMaxSubjectNameLength = 64;

// Checks a subject list before a book is made from it. Returns an empty text when
// the list can be used; otherwise a sentence for the teacher that names the problem.
QString checkSubjectList(const QStringList& subjects);

// The name a new book is created under: the dialog's name with ".vmb" appended
// unless it already ends in exactly ".vmb" (so 三一班.VMB becomes 三一班.VMB.vmb).
QString finalBookPath(const QString& dialogName);

// The file-name part of a dialog's name, after its last folder separator, with
// whatever extension the user typed.
QString fileNamePart(const QString& dialogName);

}  // namespace velmora

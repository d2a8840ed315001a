#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "analysis/Analyses.h"
#include "items/ItemAnalysis.h"

namespace velmora::items {

// One subject's questions over the books of a year group.
struct ItemGroup {
    QString subject;
    QStringList books;
    ItemData data;                 // students with a score on every question
    QList<qint64> ids;             // per student: Au_ID in its book
    QList<int> bookOf;             // per student: index into books
    QStringList numbers;           // per student: 学号
    int incomplete = 0;            // students with some question scores but not all
};

// Reads the subject's questions and scores from every book read-only. The books
// must hold the same paper (labels, full marks, keys); the 双向细目表 is the first
// book's. A student's class is its 班级, or the book's name where that is empty.
// False with a sentence naming the book when a book cannot be read, has no
// question scores for the subject, or holds another paper.
bool loadItemGroup(const QString& subject, const QStringList& books, ItemGroup* group, QString* error);

struct ItemReport {
    ItemGroup group;
    ItemAnalysis analysis;
    QList<AnalysisTable> tables;  // 逐题分析 first (its CSV: 题号 ... 删除后信度), then the others
    QString text;                 // the summary lines and every table, CR LF
};

// The whole 试卷分析 of a subject over the books.
bool makeItemReport(const QString& subject, const QStringList& books, ItemReport* report, QString* error);
// The same from a group already read.
ItemReport itemReportOf(const ItemGroup& group);

// 错题 in one book: per subject with question scores, each student's questions
// lost most against the class (students with every question scored only).
struct LostInSubject {
    QString subject;
    QList<Question> questions;
    QHash<qint64, QList<LostQuestion>> byStudent;  // by Au_ID
};
// Every subject of the book that has questions; empty for a book without them.
// False with a sentence naming the book when it cannot be read.
bool lostQuestionsOfBook(const QString& bookPath, int count, QList<LostInSubject>* subjects, QString* error);
// One student's 错题 as a slip prints them: 数学 12(1)、3；物理 2. Empty when none.
QString lostLine(const QList<LostInSubject>& subjects, qint64 auId);

// "0.84" and "—": the two places the report shows a rate in.
QString twoPlaces(double value);
QString figureText(const Figure& figure, int places = 2);

}  // namespace velmora::items

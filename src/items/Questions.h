#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora {

class Db;

namespace items {

enum class QuestionKind { Score, Single, Multiple };

// 识记, 理解, 应用, 综合: the ability levels of a 双向细目表, lowest first.
QStringList abilityLevels();

// One question of a subject's paper.
struct Question {
    QString label;             // as the paper numbers it: 1, 12(1), 选择题3
    double fullMarks = 0;
    QuestionKind kind = QuestionKind::Score;
    QString key;               // choice questions: the letters of the answer, A-D in order
    double partial = 0.5;      // multiple choice: share for a correct but incomplete answer
    QStringList points;        // knowledge points
    QString level;             // one of abilityLevels(), or empty
    bool isChoice() const { return kind != QuestionKind::Score; }
    static Question scored(const QString& label, double fullMarks);
    // A single choice for a key of one letter, a multiple choice for more.
    static Question choice(const QString& label, double fullMarks, const QString& key);
    bool operator==(const Question&) const = default;
};

// A choice as typed or read: the letters A-D (either case, full-width too, in
// any order, blanks and commas ignored) as a set; "" for no answer; none when
// the text holds anything else.
std::optional<QString> readChoice(const QString& text);
// The letters a set holds, as a bit per letter (A = 1) and back.
unsigned choiceBits(const QString& letters);
QString choiceLetters(unsigned bits);

// The score of an answer: the exact key gives full marks; for a multiple choice a
// correct but incomplete answer gives partial x full marks and any wrong letter 0.
double scoreChoice(const Question& question, const QString& letters);

// A label as the paper numbers it, from a column header: the subject's prefix
// (数学_12, 数学-12, 数学12) and blanks removed, full-width digits and brackets made
// plain. Empty when the header is no question (学号, 总分, 名次 ...: it holds no digit).
QString questionLabel(const QString& header, const QString& subject = {});

// A student's answers to one subject's questions, in question order.
struct StudentItems {
    std::vector<std::optional<double>> scores;  // none: not entered
    QStringList responses;                      // per question: letters, or a null string when unknown
};

// The questions of one subject column in paper order (empty for a book without them).
bool loadQuestions(const Db& db, const QString& subject, QList<Question>* questions, QString* error);
// Every subject column that has questions, in the order their first question was stored.
QStringList subjectsWithQuestions(const Db& db);
// Scores by Au_ID, for the questions given.
bool loadItemScores(const Db& db, const QString& subject, const QList<Question>& questions,
                    QHash<qint64, StudentItems>* scores, QString* error);

// The question table of a subject becomes the one given, inside the caller's
// transaction: questions kept by label keep their scores, scores of questions no
// longer on the paper go. Makes the tables when needed.
bool saveQuestions(Db& db, const QString& subject, const QList<Question>& questions, QString* error);
// Replaces one student's scores on the subject (inside the caller's transaction).
bool saveStudentItems(Db& db, const QString& subject, const QList<Question>& questions, qint64 auId,
                      const StudentItems& items, QString* error);

// False with a sentence naming the question when a paper cannot be held: labels
// repeated or empty, full marks not above 0, a key outside A-D, a single choice
// keyed with several letters.
bool checkQuestions(const QList<Question>& questions, QString* error);

}  // namespace items
}  // namespace velmora

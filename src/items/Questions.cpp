/*
 * Keeps a subject's questions and its students' question scores in a grade book's velmora_item and
 * velmora_item_score tables, along with the rules for answer letters and labels. Letters are
 * compared as a four-bit set, A lowest, and written back in A to D order. The label ties the two
 * tables together, while in memory scores are matched to questions by position, so a StudentItems
 * only makes sense with the question list it was built for. Saving takes several statements with
 * no transaction begun here; a caller who needs all or nothing has to open one.
 */
#include "items/Questions.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "core/Numbers.h"
#include "gradebook/ExamTables.h"
#include "gradebook/ItemTables.h"
#include "gradebook/Sqlite.h"

namespace velmora::items {

namespace {

// Joins the points on saving and splits them on loading, so a point whose own name contains it
// would come back as two.
const QString kPointSeparator = QStringLiteral("、");

// These words are what the kind column holds, and kindOf must know the same ones: a changed word
// would make stored choice questions load as Score.
QString kindName(QuestionKind kind) {
    switch (kind) {
    case QuestionKind::Single: return QStringLiteral("single");
    case QuestionKind::Multiple: return QStringLiteral("multiple");
    case QuestionKind::Score: break;
    }
    return QStringLiteral("score");
}

QuestionKind kindOf(const QString& name) {
    if (name == QLatin1String("single")) return QuestionKind::Single;
    if (name == QLatin1String("multiple")) return QuestionKind::Multiple;
    return QuestionKind::Score;
}

// True means the statement failed, either in preparing or in stepping. error may be null.
bool failed(const Stmt& stmt, QString* error) {
    if (!stmt.failed() && stmt.ok()) return false;
    if (error) *error = stmt.explained(QStringLiteral("读写小题分"));
    return true;
}

bool run(Db& db, const QString& sql, const QVariantList& values, QString* error) {
    Stmt stmt(db, sql);
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < values.size(); ++i) stmt.bind(i + 1, values[i]);
    if (stmt.ok() && stmt.run()) return true;
    if (error) *error = stmt.explained(QStringLiteral("保存小题分"));
    return false;
}

}  // namespace

Question Question::scored(const QString& label, double fullMarks) {
    Question q;
    q.label = label;
    q.fullMarks = fullMarks;
    return q;
}

// The length of the key decides the kind: "B" makes a single choice, "BD" a multiple one.
Question Question::choice(const QString& label, double fullMarks, const QString& key) {
    Question q = scored(label, fullMarks);
    q.key = key;
    q.kind = key.size() > 1 ? QuestionKind::Multiple : QuestionKind::Single;
    return q;
}

QStringList abilityLevels() {
    return {QStringLiteral("识记"), QStringLiteral("理解"), QStringLiteral("应用"), QStringLiteral("综合")};
}

// Reads letters in any order or case, with spaces, commas or 、 between them: "c, A" gives "AC".
// NFKC first turns full-width letters and commas into plain ones. Any other character refuses the
// text, whereas a blank text is accepted as an answer without letters.
std::optional<QString> readChoice(const QString& text) {
    unsigned bits = 0;
    for (QChar c : text.normalized(QString::NormalizationForm_KC)) {
        const char16_t u = c.toUpper().unicode();
        if (u >= u'A' && u <= u'D') bits |= 1u << (u - u'A');
        else if (!c.isSpace() && c != QLatin1Char(',') && c != QStringLiteral("、").front()) return std::nullopt;
    }
    return choiceLetters(bits);
}

// Repeats and order vanish in the bits: "ACA" and "CA" both give 5. Lower case is not recognised
// here; readChoice is what raises it.
unsigned choiceBits(const QString& letters) {
    unsigned bits = 0;
    for (QChar c : letters)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('D')) bits |= 1u << (c.unicode() - u'A');
    return bits;
}

QString choiceLetters(unsigned bits) {
    QString out;
    for (int i = 0; i < 4; ++i)
        if (bits & (1u << i)) out += QChar(u'A' + i);
    return out;
}

// Partial marks go to any incomplete answer without a wrong letter, however many letters it has.
// With key "ABD" (11), 6 marks and partial 0.5, "AB" (3) leaves nothing outside the key and earns
// 3, while "AC" (5) leaves C and earns 0.
double scoreChoice(const Question& q, const QString& letters) {
    const unsigned answer = choiceBits(letters), key = choiceBits(q.key);
    // Must come before the subset test, because an empty answer has no letter outside the key and
    // would otherwise earn the partial marks.
    if (answer == 0 || key == 0) return 0;
    if (answer == key) return q.fullMarks;
    if (q.kind == QuestionKind::Multiple && (answer & ~key) == 0) return q.fullMarks * q.partial;
    return 0;
}

// Reduces a column header to the label stored for the question: for subject 数学, "数学_12（1）" becomes
// "12(1)". A header with no digit, such as 姓名, gives an empty string, meaning that it is no
// question column.
QString questionLabel(const QString& header, const QString& subject) {
    QString label = header.normalized(QString::NormalizationForm_KC);
    label.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!subject.isEmpty() && label.startsWith(subject) && label.size() > subject.size()) {
        label = label.mid(subject.size());
        while (!label.isEmpty() && (label.front() == QLatin1Char('_') || label.front() == QLatin1Char('-')))
            label.remove(0, 1);
    }
    bool digit = false;
    for (QChar c : label) digit = digit || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    return digit ? label : QString();
}

// A book without the question table is not an error: the list is empty and the result true. Rows
// come in seq order, which is the order of the paper.
bool loadQuestions(const Db& db, const QString& subject, QList<Question>* questions, QString* error) {
    questions->clear();
    if (!hasTable(db, kItemTable)) return true;
    Stmt read(db, QStringLiteral("SELECT label, full_marks, kind, answer, partial, points, level FROM velmora_item "
                                 "WHERE col = ? ORDER BY seq"));
    read.bindText(1, subject);
    while (read.next()) {
        Question q;
        q.label = read.text(0);
        q.fullMarks = read.value(1).toDouble();
        q.kind = kindOf(read.text(2));
        q.key = read.text(3);
        q.partial = read.value(4).toDouble();
        const QString points = read.text(5);
        // Splitting an empty string would give a list with one empty point, so it is skipped.
        if (!points.isEmpty()) q.points = points.split(kPointSeparator);
        q.level = read.text(6);
        questions->append(q);
    }
    return !failed(read, error);
}

QStringList subjectsWithQuestions(const Db& db) {
    QStringList subjects;
    if (!hasTable(db, kItemTable)) return subjects;
    // Subjects come in the order of their earliest stored row. saveQuestions deletes and inserts a
    // subject's rows anew, so saving one again can move it back in this list.
    Stmt read(db, QStringLiteral("SELECT col FROM velmora_item GROUP BY col ORDER BY min(rowid)"));
    while (read.next()) subjects.append(read.text(0));
    return subjects;
}

bool loadItemScores(const Db& db, const QString& subject, const QList<Question>& questions,
                    QHash<qint64, StudentItems>* scores, QString* error) {
    scores->clear();
    if (questions.isEmpty() || !hasTable(db, kItemScoreTable)) return true;
    QHash<QString, int> index;
    for (int i = 0; i < questions.size(); ++i) index.insert(questions[i].label, i);
    Stmt read(db, QStringLiteral("SELECT au_id, label, score, response FROM velmora_item_score WHERE col = ?"));
    read.bindText(1, subject);
    while (read.next()) {
        const auto at = index.constFind(read.text(1));
        if (at == index.constEnd()) continue;
        // Reached only for a label on the paper, so a student whose scores all belong to dropped
        // questions gets no entry. The first score sizes both lists to the paper; questions
        // without a row keep an empty optional.
        StudentItems& s = (*scores)[read.integer(0)];
        if (s.scores.empty()) {
            s.scores.resize(questions.size());
            for (int i = 0; i < questions.size(); ++i) s.responses.append(QString());
        }
        s.scores[*at] = read.value(2).toDouble();
        // A null string means the letters were not recorded, a non-null empty one that none were
        // given. saveStudentItems writes the same distinction back.
        if (!read.isNull(3)) s.responses[*at] = read.text(3).isNull() ? QStringLiteral("") : read.text(3);
    }
    return !failed(read, error);
}

// Stops at the first problem and describes only that one.
bool checkQuestions(const QList<Question>& questions, QString* error) {
    QSet<QString> seen;
    for (const Question& q : questions) {
        const QString name = QStringLiteral("第 %1 题").arg(q.label);
        // The tests on numbers are written as negated conditions so that NaN, which fails every
        // comparison, is refused too.
        QString why;
        if (q.label.isEmpty()) why = QStringLiteral("有一道题没有题号");
        else if (seen.contains(q.label)) why = QStringLiteral("%1的题号重复").arg(name);
        else if (!(q.fullMarks > 0) || !std::isfinite(q.fullMarks)) why = QStringLiteral("%1的满分须大于 0").arg(name);
        else if (q.isChoice() && (choiceBits(q.key) == 0 || choiceLetters(choiceBits(q.key)) != q.key))
            why = QStringLiteral("%1的答案“%2”不是 A-D 中的字母").arg(name, q.key);
        else if (q.kind == QuestionKind::Single && q.key.size() != 1)
            why = QStringLiteral("%1是单选题，答案只能是一个字母").arg(name);
        else if (!(q.partial >= 0 && q.partial <= 1)) why = QStringLiteral("%1的部分得分比例须在 0 到 1 之间").arg(name);
        else if (!q.level.isEmpty() && !abilityLevels().contains(q.level))
            why = QStringLiteral("%1的能力层次“%2”不是%3之一").arg(name, q.level, abilityLevels().join(QStringLiteral("、")));
        if (!why.isEmpty()) {
            if (error) *error = why;
            return false;
        }
        seen.insert(q.label);
    }
    return true;
}

// Replaces the subject's whole paper. The check comes before any write, so a refused list changes
// nothing in the book. Questions are matched by label alone: a renamed one counts as removed, and
// its scores are deleted.
bool saveQuestions(Db& db, const QString& subject, const QList<Question>& questions, QString* error) {
    if (!checkQuestions(questions, error) || !ensureItemTables(db, error)) return false;
    QStringList labels;
    for (const Question& q : questions) labels.append(q.label);
    // Scores of questions that left the paper go with them.
    QList<Question> before;
    // The old list has to be read before its rows are deleted below.
    if (!loadQuestions(db, subject, &before, error)) return false;
    for (const Question& q : before)
        if (!labels.contains(q.label) &&
            !run(db, QStringLiteral("DELETE FROM velmora_item_score WHERE col = ? AND label = ?"), {subject, q.label}, error))
            return false;
    if (!run(db, QStringLiteral("DELETE FROM velmora_item WHERE col = ?"), {subject}, error)) return false;
    for (int i = 0; i < questions.size(); ++i) {
        const Question& q = questions[i];
        if (!run(db,
                 QStringLiteral("INSERT INTO velmora_item (col, seq, label, full_marks, kind, answer, partial, points, level) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {subject, i + 1, q.label, q.fullMarks, kindName(q.kind), q.key, q.partial, q.points.join(kPointSeparator),
                  q.level},
                 error))
            return false;
    }
    return true;
}

// Replaces all of the student's scores in the subject. A question without a score gets no row, so
// it reads back as missing and not as 0.
bool saveStudentItems(Db& db, const QString& subject, const QList<Question>& questions, qint64 auId,
                      const StudentItems& items, QString* error) {
    if (!ensureItemTables(db, error)) return false;
    if (!run(db, QStringLiteral("DELETE FROM velmora_item_score WHERE au_id = ? AND col = ?"), {auId, subject}, error))
        return false;
    Stmt insert(db, QStringLiteral("INSERT INTO velmora_item_score (au_id, col, label, score, response) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < questions.size() && i < int(items.scores.size()); ++i) {
        if (!items.scores[i]) continue;
        // The one prepared statement serves every row; SQLite accepts new bindings only after a
        // reset.
        insert.reset();
        insert.bindInt(1, auId);
        insert.bindText(2, subject);
        insert.bindText(3, questions[i].label);
        insert.bind(4, *items.scores[i]);
        // The responses may be fewer than the scores; a missing one is stored as NULL.
        const QString response = i < items.responses.size() ? items.responses[i] : QString();
        if (response.isNull()) insert.bindNull(5);
        else insert.bindText(5, response);
        if (!insert.ok() || !insert.run()) {
            if (error) *error = insert.explained(QStringLiteral("保存小题分"));
            return false;
        }
    }
    return true;
}

}  // namespace velmora::items

/*
 * Reads scores typed by hand and question tables, and turns questions back into table rows and
 * prompts. Typed lines fill a TypedItems from its next question on, so one student can be entered
 * over several lines. Both readers normalize full-width characters first, work on a copy and hand
 * it over only when everything was accepted, so a refusal changes nothing but the error text.
 */
#include "items/ItemEntry.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "exam/ExamBook.h"

namespace velmora::items {

namespace {

// A typed score: a plain decimal, no sign, no grouping.
std::optional<double> typedNumber(const QString& token) {
    // The C locale fixes the point as the decimal sign, whatever the system's settings.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(token, &ok);
    if (!ok || !std::isfinite(v) || token.startsWith(QLatin1Char('+'))) return std::nullopt;
    // Turns -0 into a plain 0.
    return v == 0.0 ? 0.0 : v;
}

bool isBlankAnswer(const QString& token) {
    return token == QStringLiteral("-") || token == QStringLiteral("—") || token == QStringLiteral("/");
}

}  // namespace

// Null responses mark questions for which no letters are known, and empty optionals those without
// a score yet.
void TypedItems::start(int questions) {
    items.scores.assign(size_t(questions), std::nullopt);
    items.responses.clear();
    for (int i = 0; i < questions; ++i) items.responses.append(QString());
    next = 0;
}

bool takeTypedLine(const QList<Question>& questions, const QString& line, TypedItems* typed, QString* error) {
    // The full-width comma needs no entry of its own, since the normalization below makes it a
    // plain one.
    static const QRegularExpression separators(QStringLiteral("[\\s,、]+"));
    const QStringList tokens =
        line.normalized(QString::NormalizationForm_KC).split(separators, Qt::SkipEmptyParts);
    TypedItems taken = *typed;
    // A TypedItems that is new, or was filled for a paper of another length, starts again at the
    // first question.
    if (int(taken.items.scores.size()) != questions.size()) taken.start(int(questions.size()));
    for (const QString& token : tokens) {
        if (taken.next >= questions.size()) {
            *error = QStringLiteral("第 %1 题已是最后一题，“%2”没有对应的题").arg(questions.last().label, token);
            return false;
        }
        const Question& q = questions[taken.next];
        const QString name = QStringLiteral("第 %1 题").arg(q.label);
        double score = 0;
        QString response;  // null: only the score is known
        // Numbers are tried first, so a choice question can also be given as a score; its response
        // then stays null.
        if (const auto number = typedNumber(token)) {
            if (*number < 0 || *number > q.fullMarks + 1e-9) {
                *error = QStringLiteral("%1的得分“%2”不在 0 到满分 %3 之间").arg(name, token, markText(q.fullMarks));
                return false;
            }
            score = *number;
        } else if (q.isChoice() && isBlankAnswer(token)) {
            // Empty but not null: the student left the question blank and scores 0, whereas null
            // would mean that the letters are unknown.
            response = QStringLiteral("");
        } else if (const auto letters = readChoice(token); letters && !letters->isEmpty()) {
            if (!q.isChoice()) {
                *error = QStringLiteral("%1不是选择题，不能填字母“%2”").arg(name, token);
                return false;
            }
            response = *letters;
            score = scoreChoice(q, response);
        } else {
            *error = q.isChoice() ? QStringLiteral("%1应填选项字母 A-D 或得分，“%2”不是").arg(name, token)
                                  : QStringLiteral("%1应填得分，“%2”不是数").arg(name, token);
            return false;
        }
        taken.items.scores[taken.next] = score;
        taken.items.responses[taken.next] = response;
        ++taken.next;
    }
    *typed = taken;
    return true;
}

// One missing score makes the whole sum unknown instead of counting as 0. Ten scores of 0.1 add up
// to 0.9999999999999999 in binary and are returned as 1.
std::optional<double> itemSum(const StudentItems& items) {
    double sum = 0;
    for (const auto& s : items.scores) {
        if (!s) return std::nullopt;
        sum += *s;
    }
    // Halves and tenths add up without a trail of binary digits.
    return std::round(sum * 1000) / 1000;
}

QString questionPrompt(const Question& q) {
    QString kind;
    if (q.kind == QuestionKind::Single) kind = QStringLiteral("单选，");
    else if (q.kind == QuestionKind::Multiple) kind = QStringLiteral("多选，");
    return QStringLiteral("第 %1 题（%2满分 %3）").arg(q.label, kind, markText(q.fullMarks));
}

// questionTableRows and questionsFromTable go by this column order, so a change here has to be
// made in all three.
QStringList questionTableHeader() {
    return {QStringLiteral("题号"), QStringLiteral("满分"), QStringLiteral("答案"), QStringLiteral("少选得分"),
            QStringLiteral("知识点"), QStringLiteral("能力层次")};
}

QList<QStringList> questionTableRows(const QList<Question>& questions) {
    QList<QStringList> rows;
    for (const Question& q : questions)
        rows << QStringList{q.label, markText(q.fullMarks), q.key,
                            q.kind == QuestionKind::Multiple ? QString::number(q.partial) : QString(),
                            q.points.join(QStringLiteral("、")), q.level};
    return rows;
}

// Expects rows without the header, which would be refused for its full marks not being a number.
bool questionsFromTable(const QList<QStringList>& rows, QList<Question>* questions, QString* error) {
    static const QRegularExpression pointSeparators(QStringLiteral("[、，,;；/]"));
    QList<Question> paper;
    for (int r = 0; r < rows.size(); ++r) {
        // value(c) gives an empty string past the end of a short row, so trailing columns may be
        // missing.
        auto cell = [&](int c) { return rows[r].value(c).normalized(QString::NormalizationForm_KC).trimmed(); };
        bool empty = true;
        for (int c = 0; c < rows[r].size(); ++c) empty = empty && cell(c).isEmpty();
        // Skipped rows still count in r, so the row number in a message matches the table.
        if (empty) continue;
        // Text that questionLabel does not recognise is kept as the label, without its spaces.
        const QString label = questionLabel(cell(0)).isEmpty() ? cell(0).remove(QLatin1Char(' ')) : questionLabel(cell(0));
        const QString where = QStringLiteral("第 %1 行（第 %2 题）").arg(r + 1).arg(label.isEmpty() ? QStringLiteral("?") : label);
        auto refuse = [&](const QString& why) {
            *error = where + QStringLiteral("：") + why;
            return false;
        };
        if (label.isEmpty()) return refuse(QStringLiteral("没有题号"));
        const auto full = typedNumber(cell(1));
        if (!full || *full <= 0) return refuse(QStringLiteral("满分“%1”须是大于 0 的数").arg(cell(1)));
        Question q = Question::scored(label, *full);
        if (!cell(2).isEmpty()) {
            const auto key = readChoice(cell(2));
            if (!key || key->isEmpty()) return refuse(QStringLiteral("答案“%1”不是 A-D 中的字母").arg(cell(2)));
            // Replaces the whole question, so it has to come before the partial share, points and
            // level are set.
            q = Question::choice(label, *full, *key);
        }
        if (!cell(3).isEmpty()) {
            // Both 50% and 0.5 give 0.5. Text that is no number becomes -1 and is caught by the
            // range check below.
            const auto share = typedNumber(cell(3).endsWith(QLatin1Char('%')) ? cell(3).chopped(1) : cell(3));
            const double value = share ? (cell(3).endsWith(QLatin1Char('%')) ? *share / 100 : *share) : -1;
            if (value < 0 || value > 1) return refuse(QStringLiteral("少选得分“%1”须是 0 到 1 之间的比例").arg(cell(3)));
            if (q.kind != QuestionKind::Multiple) return refuse(QStringLiteral("只有多选题有少选得分"));
            q.partial = value;
        }
        for (const QString& p : cell(4).split(pointSeparators, Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty() && !q.points.contains(p.trimmed())) q.points << p.trimmed();
        q.level = cell(5);
        if (!q.level.isEmpty() && !abilityLevels().contains(q.level))
            return refuse(QStringLiteral("能力层次“%1”不是%2之一").arg(q.level, abilityLevels().join(QStringLiteral("、"))));
        for (int before = 0; before < paper.size(); ++before)
            if (paper[before].label == label) return refuse(QStringLiteral("题号与前面的题重复"));
        paper << q;
    }
    QString why;
    // Checks the paper as a whole, so its message names no row.
    if (!checkQuestions(paper, &why)) {
        *error = why;
        return false;
    }
    *questions = paper;
    return true;
}

}  // namespace velmora::items

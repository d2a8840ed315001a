/*
 * Turns a student's elective combination between free text, a list of subjects and a Choice, and
 * holds both ways of choosing to one set of rules. Written text is cut into subject names by
 * parseChoice, while choiceFromSubjects starts from a ready list; both sort into
 * electiveSubjects() order and pass through fits, which alone decides validity. That order is
 * shared state: sorting, allChoices and the letters of text() all depend on it.
 */
#include "assign/Choice.h"

#include <algorithm>

namespace velmora {

namespace {

// Longer words first, so that 思想政治 is read before 政.
const std::pair<const char16_t*, const char16_t*> kWords[] = {
    {u"思想政治", u"政治"}, {u"通用技术", u"技术"}, {u"信息技术", u"技术"}, {u"物理", u"物理"}, {u"化学", u"化学"},
    {u"生物", u"生物"},     {u"政治", u"政治"},     {u"思政", u"政治"},     {u"历史", u"历史"}, {u"地理", u"地理"},
    {u"技术", u"技术"},     {u"物", u"物理"},       {u"化", u"化学"},       {u"生", u"生物"},   {u"政", u"政治"},
    {u"史", u"历史"},       {u"历", u"历史"},       {u"地", u"地理"},       {u"技", u"技术"}};

bool isSeparator(QChar c) {
    return c.isSpace() || QStringLiteral("+＋、,，/／;；|和").contains(c);
}

// Used only inside messages, to show which subjects were counted.
QString listed(const QStringList& subjects) { return subjects.join(QStringLiteral("、")); }

// Returns false so that a caller can report and leave in one statement; a null error drops the
// message.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// Checks a set of electives (in electiveSubjects() order) against the way of choosing.
bool fits(const QStringList& subjects, ChoiceKind kind, Choice* choice, QString* error) {
    // Built locally and copied out at the end, so a refused set leaves the caller's choice
    // untouched.
    Choice c;
    if (kind == ChoiceKind::AnyThree) {
        if (subjects.size() != 3)
            return fail(error, QStringLiteral("选考科目应为三门，现为 %1 门（%2）").arg(subjects.size()).arg(listed(subjects)));
        c.assigned = subjects;
    } else {
        QStringList firsts, seconds;
        for (const QString& s : subjects) (isFirstSubject(s) ? firsts : seconds) << s;
        // Tested before the count, so 物理, 化学, 技术 is refused for 技术 although it has two second
        // subjects.
        if (seconds.contains(QStringLiteral("技术"))) return fail(error, QStringLiteral("技术不是 3+1+2 的选考科目"));
        if (firsts.size() > 1) return fail(error, QStringLiteral("物理和历史都是首选科目，只能选一门"));
        if (firsts.isEmpty()) return fail(error, QStringLiteral("没有首选科目（物理或历史）"));
        if (seconds.size() != 2)
            return fail(error, QStringLiteral("再选科目应为两门，现为 %1 门（%2）").arg(seconds.size()).arg(listed(seconds)));
        c.first = firsts.first();
        c.assigned = seconds;
    }
    *choice = c;
    return true;
}

QStringList inListOrder(QStringList subjects) {
    std::sort(subjects.begin(), subjects.end(), [](const QString& a, const QString& b) {
        return electiveSubjects().indexOf(a) < electiveSubjects().indexOf(b);
    });
    return subjects;
}

}  // namespace

const QStringList& electiveSubjects() {
    // The positions matter: allChoices slices 0-1 as first subjects and 2-5 as second ones,
    // leaving 技术 at 6 for the any-three case.
    static const QStringList subjects{QStringLiteral("物理"), QStringLiteral("历史"), QStringLiteral("化学"),
                                      QStringLiteral("生物"), QStringLiteral("政治"), QStringLiteral("地理"),
                                      QStringLiteral("技术")};
    return subjects;
}

bool isFirstSubject(const QString& subject) {
    return subject == QStringLiteral("物理") || subject == QStringLiteral("历史");
}

// 历史 gives its second character, the others their first. The subject must not be empty.
QChar subjectLetter(const QString& subject) { return subject == QStringLiteral("历史") ? QChar(u'史') : subject.at(0); }

// Matches the whole trimmed name and skips one-character words: 思想政治 gives 政治, but 政 gives an
// empty string.
QString electiveOf(const QString& name) {
    const QString t = name.trimmed();
    for (const auto& [word, subject] : kWords)
        if (t == QString::fromUtf16(word) && QString::fromUtf16(word).size() > 1) return QString::fromUtf16(subject);
    return {};
}

QStringList Choice::subjects() const { return first.isEmpty() ? assigned : QStringList{first} + assigned; }

QString Choice::text() const {
    QString t;
    for (const QString& s : subjects()) t += subjectLetter(s);
    return t;
}

QString Choice::track() const {
    if (first.isEmpty()) return QStringLiteral("全体");
    return first + QStringLiteral("类");
}

bool parseChoice(const QString& text, ChoiceKind kind, Choice* choice, QString* error) {
    const QString t = text.trimmed();
    QStringList subjects;
    // Each pass moves past a separator or a word, or returns. 生化物 is read as 生物, 化学, 物理 and sorted
    // to 物理, 化学, 生物, the same choice as 物化生.
    for (int at = 0; at < t.size();) {
        if (isSeparator(t.at(at))) {
            ++at;
            continue;
        }
        QString found;
        for (const auto& [word, subject] : kWords) {
            const QString w = QString::fromUtf16(word);
            if (QStringView(t).mid(at).startsWith(w)) {
                found = QString::fromUtf16(subject);
                at += int(w.size());
                // The first match wins, so 生物 is taken whole and not as 生 and 物.
                break;
            }
        }
        if (found.isEmpty()) {
            int end = at;
            while (end < t.size() && !isSeparator(t.at(end))) ++end;
            // Quotes up to the next separator, at most 10 characters.
            return fail(error, QStringLiteral("“%1”不是选考科目").arg(t.mid(at, std::min(end - at, 10))));
        }
        // Repeats must be caught here, since fits only counts entries; 政 and 思政 together also
        // count as one.
        if (subjects.contains(found)) return fail(error, QStringLiteral("%1 选了两次").arg(found));
        subjects << found;
    }
    if (subjects.isEmpty()) return fail(error, QStringLiteral("没有填写选科"));
    return fits(inListOrder(subjects), kind, choice, error);
}

std::optional<Choice> choiceFromSubjects(const QStringList& held, ChoiceKind kind, QString* why) {
    Choice c;
    if (!fits(inListOrder(held), kind, &c, why)) return std::nullopt;
    return c;
}

QList<Choice> allChoices(ChoiceKind kind) {
    QList<Choice> out;
    const QStringList& all = electiveSubjects();
    if (kind == ChoiceKind::FirstAndTwo) {
        // Two firsts times six pairs of four seconds give 12 choices; the branch below gives 35
        // triples of seven.
        const QStringList seconds = all.mid(2, 4);
        for (const QString& first : all.mid(0, 2))
            for (int i = 0; i < seconds.size(); ++i)
                for (int j = i + 1; j < seconds.size(); ++j) out << Choice{first, {seconds[i], seconds[j]}};
    } else {
        for (int i = 0; i < all.size(); ++i)
            for (int j = i + 1; j < all.size(); ++j)
                for (int k = j + 1; k < all.size(); ++k) out << Choice{{}, {all[i], all[j], all[k]}};
    }
    return out;
}

}  // namespace velmora

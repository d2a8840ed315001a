/*
 * Turns the marks of a year group, read from one or more exam books, into class comparisons,
 * standard scores, progress between two exams, watch lists and a draft report. The work has two
 * stages: calculating functions return plain figures, and table functions turn these into headers,
 * rows and notes, which tableText or tableCsv then write out. Throughout, students and subjects
 * are indexes into the YearGroup, a NaN mark counts as not sat, and rank 0 means unranked. Two
 * exams can be compared only after matchSubjects, which loadForAnalysis calls, because both groups
 * are then read with the same subject index.
 */
#include "analysis/Analyses.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include "exam/ExamRules.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

// tableText, draftText and tableCsv all end their lines with this.
const QString kEol = QStringLiteral("\r\n");
// So that 85 % of 120 (101.99999...) is met by 102.
constexpr double kEps = 1e-9;

// Values that print alike rank alike: floating noise never splits a tie.
std::optional<double> tidy(double v) { return std::round(v * 1e9) / 1e9; }

// Every figure to two decimals, rounded half up from its exact value, as every
// window of a book with 考试设置 shows an average.
QString two(double v) { return averageText(v); }
// Takes a fraction and leaves out the percent sign: 0.8533 gives 85.33. Callers that want the sign
// add it themselves.
QString pct(double share) { return two(share * 100); }
// Rank 0 stands for a student or class without a rank and prints as a dash.
QString rankText(int rank) { return rank ? QString::number(rank) : QStringLiteral("-"); }
QString optText(const std::optional<double>& v) { return v ? two(*v) : QStringLiteral("-"); }
// The sign is decided after rounding, so a gain of 0.004 prints as 0.00 and not as +0.00.
QString signedText(double v) {
    const QString t = two(v);
    return v > 0 && t != QStringLiteral("0.00") ? QLatin1Char('+') + t : t;
}
// Unlike pct, this takes a value already in percent and adds the sign. Settings print without
// padding zeros: 5 gives 5% and 12.5 gives 12.5%.
QString share(double v) { return QString::number(v, 'g', 15) + QLatin1Char('%'); }

// One entry for each student in the order of g.students, with an empty one where there is no
// total, so the list and the ranks made from it share the student index.
QList<std::optional<double>> totals(const YearGroup& g) {
    QList<std::optional<double>> out;
    out.reserve(g.students.size());
    for (int i = 0; i < g.students.size(); ++i) out << g.total(i);
    return out;
}

// Counts the ranked students and rounds their share up: 101 ranked at 5 % is 5.05, so 6 places.
// kEps comes off first, so that a product a hair above a whole number through floating point does
// not gain a place. With nobody ranked the result is 0.
int placesFor(const QList<int>& ranks, double sharePercent) {
    const int n = int(std::count_if(ranks.begin(), ranks.end(), [](int r) { return r > 0; }));
    return int(std::ceil(n * sharePercent / 100 - kEps));
}

// The places a share takes of the ranked students: of the year group, or of each
// track of a 新高考 exam, since its ranks are counted within the track.
QList<int> placesPerTrack(const YearGroup& g, const QList<int>& ranks, double sharePercent) {
    QList<int> ranked(g.trackCount(), 0);
    for (int i = 0; i < ranks.size(); ++i)
        if (ranks[i] > 0 && g.trackOf(i) >= 0) ++ranked[g.trackOf(i)];
    QList<int> places;
    // Rounding up happens in each track by itself: at 10 %, tracks of 61 and 39 ranked students
    // get 7 and 4 places, 11 together, where one group of 100 would get 10.
    for (int n : ranked) places << int(std::ceil(n * sharePercent / 100 - kEps));
    return places;
}

// What the total and its rank are called: a 新高考 exam's are 赋分总分 and the
// rank within 物理类 or 历史类.
QString totalHeader(const YearGroup& g) { return g.tracks ? QStringLiteral("赋分总分") : QStringLiteral("总分"); }
QString rankHeader(const YearGroup& g) { return g.tracks ? QStringLiteral("类内名次") : QStringLiteral("年级名次"); }
QString totalOf(const YearGroup& g, int student) {
    if (!g.tracks) return QStringLiteral("总分");
    const int t = g.trackOf(student);
    return QStringLiteral("赋分总分（%1）").arg(t >= 0 ? g.tracks->names[t] : QString());
}
// Empty for an exam without tracks; addNote then leaves the note out.
QString tracksNote(const YearGroup& g) {
    if (!g.tracks) return {};
    return QStringLiteral("新高考：总分为赋分总分（语文、数学、外语与首选科目原始分，加再选科目的赋分；3+3 为三门选考科目的赋分），"
                          "名次与前后百分比在%1内分别计算；没有选的科目不算缺考，“某科赋分”为该科选考学生的等级赋分。")
        .arg(g.tracks->names.join(QStringLiteral("、")));
}

// The weights come from the same settings that compareClasses calculates with, so the printed
// formula is the one applied.
QString weightsNote(const AnalysisSettings& s) {
    return QStringLiteral("综合分 = (%1 × 优秀率 + %2 × 及格率 + %3 × (1 - 低分率) + %4 × 平均分 ÷ 满分) × 100；"
                          "低分率名次以低者为先。")
        .arg(QString::number(s.weightExcellent), QString::number(s.weightPass), QString::number(s.weightLow),
             QString::number(s.weightAverage));
}

// What each book's 考试设置 says (or its defaults), once for books that say the same.
QString perBook(const YearGroup& g, const std::function<QString(const ExamBook&)>& note) {
    // The two lists run in parallel: books[k] holds the file names whose settings gave texts[k].
    // Books are grouped by comparing the finished text, not the settings.
    QStringList texts;
    QList<QStringList> books;
    for (const GroupBook& b : g.books) {
        // Only the settings are carried over from the loaded book, so a note function passed in
        // here can't rely on any other field of ExamBook.
        ExamBook exam;
        exam.hasSettings = b.hasSettings;
        exam.settings = b.settings;
        const QString text = note(exam);
        qsizetype at = texts.indexOf(text);
        if (at < 0) {
            at = texts.size();
            texts << text;
            books << QStringList();
        }
        books[at] << QFileInfo(b.path).fileName();
    }
    // When the books agree, the note stands alone without file names; otherwise each text is led
    // by the names of the books it applies to.
    if (texts.size() == 1) return texts.first();
    QStringList parts;
    for (int i = 0; i < texts.size(); ++i) parts << books[i].join(QStringLiteral("、")) + QStringLiteral("：") + texts[i];
    return parts.join(QStringLiteral(" "));
}

QString linesNoteOf(const YearGroup& g) {
    return perBook(g, [&](const ExamBook& exam) { return linesNote(exam, g.subjects); });
}

QString statusNoteOf(const YearGroup& g) {
    return perBook(g, [](const ExamBook& exam) { return statusRuleNote(exam); });
}

QString rulesNote() {
    return QStringLiteral("实考：成绩为不小于 0 的数（空白、-1 及缺考、免考、缓考不计，作弊按各册考试设置）；优秀、及格为达到该线，"
                          "低分为低于该线（各册考试设置，未设置时为满分的 85%、60%、40%）；名次 = 1 + 更好者人数；"
                          "率与超均率为百分数。") + roundingNote();
}

QString leftOutNote(const YearGroup& g) {
    return g.leftOut.isEmpty() ? QString()
                               : QStringLiteral("不是每册都有、未参与分析的科目：") + g.leftOut.join(QStringLiteral("、"));
}

// Skipping empty notes keeps tableText from printing a note line with nothing after its label.
void addNote(AnalysisTable* t, const QString& note) {
    if (!note.isEmpty()) t->notes << note;
}

}  // namespace

// Works subject by subject: first the year's sum, then one row for each class, then the ranks over
// just these rows. The result is ordered by subject and, within it, by class, and a class where
// nobody sat still gets its row with sat at 0.
QList<ClassFigures> compareClasses(const YearGroup& g, const AnalysisSettings& st) {
    QList<ClassFigures> out;
    for (int subject = 0; subject < g.subjects.size(); ++subject) {
        const std::vector<double>& marks = g.scores[subject];
        double yearSum = 0;
        int yearSat = 0;
        // The year average is taken over the students, not over the class averages, so a large
        // class weighs more than a small one.
        for (const double m : marks) {
            if (!std::isnan(m)) {
                yearSum += m;
                ++yearSat;
            }
        }
        // Each book's lines and full marks of the subject, looked up once.
        QList<Thresholds> bookLines;
        QList<double> bookFull;
        for (const GroupBook& b : g.books) {
            bookLines << b.settings.marksFor(g.subjects[subject]);
            bookFull << b.settings.fullMarksOf(g.subjects[subject]);
        }
        // Where this subject's rows begin in out. The rank step below relies on it to leave the
        // rows of earlier subjects alone.
        const int first = int(out.size());
        for (int c = 0; c < g.classes.size(); ++c) {
            ClassFigures f;
            f.cls = g.classes[c];
            f.subject = subject;
            double sum = 0, shareSum = 0;
            int excellent = 0, pass = 0, low = 0;
            for (int i : g.members[c]) {
                const double m = marks[size_t(i)];
                if (std::isnan(m)) continue;
                const int book = g.students[i].book;
                // A class is judged student by student against the lines of the book the student
                // came from, since books of one year group may carry different settings.
                const Thresholds& t = bookLines[book];
                ++f.sat;
                sum += m;
                // Full marks may differ between books as well, so each mark becomes a fraction
                // before averaging: 90 of 120 and 60 of 100 add 0.75 and 0.6.
                shareSum += m / bookFull[book];
                // Each comparison adds 0 or 1. The tolerance works in the student's favour: a mark
                // a hair below a line through floating point meets it, also for the low line.
                excellent += m >= t.excellent - kEps;
                pass += m >= t.pass - kEps;
                low += m < t.low - kEps;
            }
            if (f.sat) {
                f.average = sum / f.sat;
                const double yearAverage = yearSum / yearSat;
                // A fraction, not a percentage: a class average of 78 against a year average of 75
                // gives 0.04. It stays empty when the year average is 0, as there is nothing to
                // divide by.
                if (yearAverage != 0) f.overAverage = (f.average - yearAverage) / yearAverage;
                f.excellent = double(excellent) / f.sat;
                f.pass = double(pass) / f.sat;
                f.low = double(low) / f.sat;
                // With all four weights at 0.25, rates of 0.2 excellent, 0.8 pass and 0.1 low and
                // a mean share of full marks of 0.75 give 100 × (0.05 + 0.2 + 0.225 + 0.1875) =
                // 66.25. The low rate enters as 1 - low, so fewer low marks raise the figure.
                f.composite = 100 * (st.weightExcellent * f.excellent + st.weightPass * f.pass +
                                     st.weightLow * (1 - f.low) + st.weightAverage * shareSum / f.sat);
            }
            out << f;
        }
        // Ranks the current subject's rows by one figure and stores the result in the field target
        // points to. Classes where nobody sat pass an empty value, so their figures don't compete,
        // while the positions still line up with the rows.
        auto rank = [&](auto value, bool higher, int ClassFigures::*target) {
            QList<std::optional<double>> values;
            for (int i = first; i < out.size(); ++i)
                values << (out[i].sat ? tidy(value(out[i])) : std::nullopt);
            const QList<int> ranks = ranksOf(values, higher);
            for (int i = first; i < out.size(); ++i) out[i].*target = ranks[i - first];
        };
        rank([](const ClassFigures& f) { return f.average; }, true, &ClassFigures::averageRank);
        rank([](const ClassFigures& f) { return f.excellent; }, true, &ClassFigures::excellentRank);
        rank([](const ClassFigures& f) { return f.pass; }, true, &ClassFigures::passRank);
        // The only figure ranked from the smallest up: the class with the lowest share of low
        // marks comes first.
        rank([](const ClassFigures& f) { return f.low; }, false, &ClassFigures::lowRank);
        rank([](const ClassFigures& f) { return f.composite; }, true, &ClassFigures::compositeRank);
    }
    return out;
}

// Needs two passes. The first finds mean and standard deviation of each subject over the whole
// year group; the second turns the marks into T scores, adds them up for each student and picks
// out strong and weak subjects. Rows keep the order of g.students, and their t lists keep the
// order of g.subjects.
StandardScores standardScores(const YearGroup& g) {
    StandardScores out;
    const int subjects = int(g.subjects.size());
    for (int subject = 0; subject < subjects; ++subject) {
        SubjectSpread sp;
        const std::vector<double>& marks = g.scores[subject];
        double sum = 0;
        for (const double m : marks) {
            if (!std::isnan(m)) {
                sum += m;
                ++sp.sat;
            }
        }
        if (sp.sat) {
            sp.mean = sum / sp.sat;
            double squares = 0;
            for (const double m : marks) {
                if (!std::isnan(m)) squares += (m - sp.mean) * (m - sp.mean);
            }
            // Divides by the number who sat, not by one less: marks of 60, 70 and 80 give the root
            // of 200 / 3, about 8.165.
            sp.sd = std::sqrt(squares / sp.sat);
        }
        out.spread << sp;
    }
    // Guards the division by sd below. A subject where the marks are equal, or nobody sat, has no
    // T scores.
    auto spreadOf = [&](int subject) { return out.spread[subject].sd > kEps; };
    // With no spread in any subject nothing could be added up, and without this flag a total of 0
    // would be reported for the whole year group.
    const bool anySpread = std::any_of(out.spread.begin(), out.spread.end(), [](const SubjectSpread& sp) { return sp.sd > kEps; });
    QList<std::optional<double>> totalsT;
    totalsT.reserve(g.students.size());
    out.rows.reserve(g.students.size());
    for (int i = 0; i < g.students.size(); ++i) {
        StandardRow row;
        double sum = 0, own = 0;
        int defined = 0;
        bool complete = anySpread;
        // A 新高考 student's 标准分总分 adds the subjects of the student's 赋分总分 only.
        const QList<int>* counted = g.tracks ? &g.tracks->counted[i] : nullptr;
        // An empty list of counted subjects would otherwise pass as complete with a total of 0.
        if (counted && counted->isEmpty()) complete = false;
        auto adds = [&](int subject) { return !counted || counted->contains(subject); };
        for (int subject = 0; subject < subjects; ++subject) {
            std::optional<double> t;
            const double m = g.scores[subject][size_t(i)];
            if (!std::isnan(m) && spreadOf(subject)) {
                // With a mean of 70 and a standard deviation of 10, a mark of 85 becomes 65. The T
                // is kept in the row even when the subject doesn't count towards the total.
                t = 50 + 10 * (m - out.spread[subject].mean) / out.spread[subject].sd;
                if (adds(subject)) {
                    sum += *t;
                    own += *t;
                    ++defined;
                }
            } else if (spreadOf(subject) && adds(subject)) {
                // Missing a counted subject voids the total. A subject without spread doesn't get
                // here, so it is left out of the sum without voiding the total.
                complete = false;
            }
            row.t << t;
        }
        if (complete) row.total = sum;
        // With a single T the student's mean would be that same T, and no subject could stand out
        // from it.
        if (defined >= 2) {
            const double mean = own / defined;
            for (int subject = 0; subject < subjects; ++subject) {
                if (!row.t[subject] || !adds(subject)) continue;
                // Measured against the student's own mean, not the year's: T scores of 60, 50 and
                // 46 have a mean of 52, so the first is strong (57 or more) and the last weak (47
                // or less).
                if (*row.t[subject] >= mean + 5 - kEps) row.strong << g.subjects[subject];
                if (*row.t[subject] <= mean - 5 + kEps) row.weak << g.subjects[subject];
            }
        }
        // Sums of T scores carry floating noise from the divisions, so they are tidied before
        // ranking to let equal totals tie.
        totalsT << (row.total ? tidy(*row.total) : std::nullopt);
        out.rows << row;
    }
    const QList<int> ranks = g.ranks(totalsT);
    for (int i = 0; i < out.rows.size(); ++i) out.rows[i].rank = ranks[i];
    return out;
}

// Pairs the students of two exams, sets their totals, ranks and standard scores side by side and
// counts who crossed the pass line. Both groups must hold the same subjects in the same order,
// because one subject index reads the scores of both.
Progress progressBetween(const YearGroup& now, const YearGroup& before, const AnalysisSettings& st) {
    Progress p;
    QHash<QString, int> byNumber, byName;
    QHash<QString, int> numberCount, nameCount;
    // The separator keeps different pairs apart: class 1 with name 2A and class 12 with name A
    // would otherwise give the same key.
    auto nameKey = [](const Student& s) { return s.cls + QChar(0x1f) + s.name; };
    for (int i = 0; i < before.students.size(); ++i) {
        const Student& s = before.students[i];
        if (!s.number.isEmpty()) {
            byNumber.insert(s.number, i);
            // A later duplicate overwrites the index in byNumber, so the count decides whether
            // that index may be used: only a number found once in the earlier exam identifies a
            // student.
            ++numberCount[s.number];
        }
        if (!s.name.isEmpty()) {
            byName.insert(nameKey(s), i);
            ++nameCount[nameKey(s)];
        }
    }
    const QList<std::optional<double>> totalsNow = totals(now), totalsBefore = totals(before);
    // Ranks and standard scores are worked out over the complete groups before pairing, so a
    // student who is in just one exam still takes a place in it.
    const QList<int> ranksNow = now.ranks(totalsNow), ranksBefore = before.ranks(totalsBefore);
    const StandardScores tNow = standardScores(now), tBefore = standardScores(before);
    QList<bool> taken(before.students.size(), false);
    for (int i = 0; i < now.students.size(); ++i) {
        const Student& s = now.students[i];
        int match = -1;
        if (!s.number.isEmpty() && numberCount.value(s.number) == 1) match = byNumber.value(s.number);
        // Reached when the number is empty, unknown or not unique in the earlier exam. The name
        // must be unique within its class there.
        if (match < 0 && !s.name.isEmpty() && nameCount.value(nameKey(s)) == 1) {
            const int j = byName.value(nameKey(s));
            // A name stands in only where a number is missing on one side.
            if (s.number.isEmpty() || before.students[j].number.isEmpty()) match = j;
        }
        // An earlier student is paired once at most. If two current students lead to the same one,
        // the first in the order of the book keeps the match and the other is listed as unmatched.
        if (match < 0 || taken[match]) {
            p.unmatchedNow << i;
            continue;
        }
        taken[match] = true;
        p.rows << ProgressRow{i, match, totalsNow[i], totalsBefore[match], ranksNow[i], ranksBefore[match],
                              tNow.rows[i].total, tBefore.rows[match].total};
    }
    for (int j = 0; j < before.students.size(); ++j) {
        if (!taken[j]) p.unmatchedBefore << j;
    }
    // One walk of the matched students counts every class and subject.
    const int subjects = int(now.subjects.size());
    // Laid out class by class with the subjects inside, so the entry for a class and subject is at
    // group × subjects + subject. Entries are created up front, so pairs without any crossing
    // appear with zeros.
    QList<Crossing> crossings;
    for (const QString& cls : now.classes)
        for (int subject = 0; subject < subjects; ++subject) crossings << Crossing{cls, subject, 0, 0};
    for (const ProgressRow& r : p.rows) {
        const Student& a = now.students[r.now];
        const Student& b = before.students[r.before];
        for (int subject = 0; subject < subjects; ++subject) {
            const double markNow = now.scores[subject][size_t(r.now)], markBefore = before.scores[subject][size_t(r.before)];
            // Only students who sat the subject both times can cross the line; an absence is
            // neither a rise nor a fall.
            if (std::isnan(markNow) || std::isnan(markBefore)) continue;
            // Each mark is held against the pass line of its own exam and book, with the same
            // tolerance as the pass rate in compareClasses.
            const bool passNow = markNow >= now.lines(a, subject).pass - kEps;
            const bool passBefore = markBefore >= before.lines(b, subject).pass - kEps;
            // Counted under the class the student is in now, even if it was another one in the
            // earlier exam.
            Crossing& c = crossings[a.group * subjects + subject];
            c.up += passNow && !passBefore;
            c.down += !passNow && passBefore;
        }
    }
    p.crossings = std::move(crossings);
    // Without a setting, a move counts as progress from 5 % of the ranked students on: 230 ranked
    // give 11.5, so 12 places. The minimum of 1 matters, because with 0 a student who didn't move
    // would be labelled as progressing.
    p.places = st.progressPlaces > 0 ? st.progressPlaces : std::max(1, placesFor(ranksNow, 5));
    return p;
}

// Finds the students near a line, those in difficulty and the best ones. A student may appear
// several times: once for each subject near a line, and once for each list based on the total or
// on failed subjects.
QList<WatchEntry> watchLists(const YearGroup& g, const AnalysisSettings& st, const QString& onlyClass) {
    const QList<std::optional<double>> t = totals(g);
    const QList<int> top = g.ranks(t, true), bottom = g.ranks(t, false);
    // Both calls take the ranks from the top, since placesPerTrack looks only at how many students
    // are ranked in each track and not at the direction.
    const QList<int> topPlaces = placesPerTrack(g, top, st.topShare), bottomPlaces = placesPerTrack(g, top, st.bottomShare);
    QList<WatchEntry> entries;
    for (int i = 0; i < g.students.size(); ++i) {
        const Student& s = g.students[i];
        // Skipped only here, after the ranking, so the places are still those among the whole year
        // group.
        if (!onlyClass.isEmpty() && s.cls != onlyClass) continue;
        QStringList failing;
        for (int subject = 0; subject < g.subjects.size(); ++subject) {
            const double m = g.scores[subject][size_t(i)];
            if (std::isnan(m)) continue;
            // The margin is a percentage of the full marks: 5 % of 120 is 6. With a pass line of
            // 72, marks from 66 up to just below 72 are near it.
            const double margin = st.marginShare * g.fullMarks(s, subject) / 100;
            const Thresholds lines = g.lines(s, subject);
            QStringList near;
            for (const auto& [line, name] : {std::pair(lines.pass, QStringLiteral("及格")),
                                              std::pair(lines.excellent, QStringLiteral("优秀"))}) {
                if (m < line - kEps && m >= line - margin - kEps)
                    near << QStringLiteral("%1 分，距%2线 %3 差 %4").arg(markText(m), name, markText(line), markText(line - m));
            }
            // One entry holds both reasons if the mark is near the pass and the excellent line at
            // once.
            if (!near.isEmpty()) entries << WatchEntry{i, QStringLiteral("临界生"), subject, near};
            if (m < lines.pass - kEps) failing << g.subjects[subject];
        }
        QStringList weak;
        // One failed subject alone doesn't put a student on this list; it takes two, or a place at
        // the bottom below.
        if (failing.size() >= 2) weak << QStringLiteral("不及格：") + failing.join(QStringLiteral("、"));
        // The rank is tested for 0 first, because an unranked student would otherwise count as
        // within the places.
        if (bottom[i] && bottom[i] <= bottomPlaces[g.trackOf(i)])
            weak << QStringLiteral("%1后 %2").arg(totalOf(g, i), share(st.bottomShare));
        if (!weak.isEmpty()) entries << WatchEntry{i, QStringLiteral("学困生"), -1, weak};
        // Tied students share a rank, so a tie on the last place lets in more students than the
        // number of places.
        if (top[i] && top[i] <= topPlaces[g.trackOf(i)])
            entries << WatchEntry{i, QStringLiteral("优秀生"), -1, {QStringLiteral("%1前 %2").arg(totalOf(g, i), share(st.topShare))}};
    }
    const QStringList order{QStringLiteral("临界生"), QStringLiteral("学困生"), QStringLiteral("优秀生")};
    // Sorted by class, then list, then subject. Entries equal in all three stay in the order of
    // the students, which the stable sort preserves. Entries not tied to one subject carry subject
    // -1.
    std::stable_sort(entries.begin(), entries.end(), [&](const WatchEntry& a, const WatchEntry& b) {
        const auto key = [&](const WatchEntry& e) {
            return std::tuple(g.students[e.student].group, order.indexOf(e.list), e.subject);
        };
        return key(a) < key(b);
    });
    return entries;
}

// Gives one table for the whole year group and, for an exam with tracks, one more for each track.
QList<AnalysisTable> compareTables(const YearGroup& g, const AnalysisSettings& st) {
    AnalysisTable t;
    t.title = QStringLiteral("班级对比");
    t.header = QStringList{QStringLiteral("班级"), QStringLiteral("科目"), QStringLiteral("实考"), QStringLiteral("平均分"),
                           QStringLiteral("平均分名次"), QStringLiteral("超均率"), QStringLiteral("优秀率"),
                           QStringLiteral("及格率"), QStringLiteral("低分率"), QStringLiteral("综合分"),
                           QStringLiteral("综合名次")};
    // Shared with the track tables below, so it looks subjects up in g; the group copied for a
    // track has the same subject list. Where nobody sat, averages and rates show as a dash, not as
    // a zero that looks like a result.
    auto rowOf = [&](const ClassFigures& f) {
        const bool sat = f.sat > 0;
        auto shown = [&](const QString& text) { return sat ? text : QStringLiteral("-"); };
        return QStringList{f.cls,
                           g.subjects[f.subject],
                           QString::number(f.sat),
                           shown(two(f.average)),
                           rankText(f.averageRank),
                           f.overAverage ? pct(*f.overAverage) : QStringLiteral("-"),
                           shown(pct(f.excellent)),
                           shown(pct(f.pass)),
                           shown(pct(f.low)),
                           shown(two(f.composite)),
                           rankText(f.compositeRank)};
    };
    for (const ClassFigures& f : compareClasses(g, st)) t.rows << rowOf(f);
    t.notes << rulesNote() << linesNoteOf(g) << statusNoteOf(g) << weightsNote(st);
    addNote(&t, leftOutNote(g));
    addNote(&t, tracksNote(g));
    QList<AnalysisTable> tables{t};
    if (!g.tracks) return tables;

    // A 新高考 exam compares classes within 物理类 and within 历史类 as well: each
    // track's students only, and their 赋分总分 class by class.
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < g.tracks->names.size(); ++k) {
        const QString& track = g.tracks->names[k];
        // A copy in which the marks of students outside the track are blanked to NaN.
        // compareClasses skips these, so averages, rates and ranks are figured within the track,
        // while student and class indexes stay as they are in g.
        YearGroup within = g;
        within.tracks.reset();
        for (std::vector<double>& column : within.scores)
            for (size_t i = 0; i < column.size(); ++i)
                if (g.trackOf(int(i)) != k) column[i] = kNone;
        AnalysisTable part;
        part.title = QStringLiteral("班级对比（%1）").arg(track);
        part.header = t.header;
        // Classes without a student of this track who sat the subject are left out here, unlike in
        // the table of the whole year.
        for (const ClassFigures& f : compareClasses(within, st))
            if (f.sat) part.rows << rowOf(f);
        QList<std::optional<double>> averages;
        QList<int> counts;
        double yearSum = 0;
        int yearCount = 0;
        for (int c = 0; c < g.classes.size(); ++c) {
            double sum = 0;
            int n = 0;
            for (int i : g.members[c]) {
                // The member lists still hold both kinds of students, so the track has to be
                // checked again for the totals.
                if (g.trackOf(i) != k) continue;
                if (const auto total = g.total(i)) {
                    sum += *total;
                    ++n;
                }
            }
            yearSum += sum;
            yearCount += n;
            counts << n;
            // An entry is added for each class, even an empty one, to keep averages, counts and
            // ranks aligned with g.classes.
            averages << (n ? tidy(sum / n) : std::nullopt);
        }
        const QList<int> ranks = ranksOf(averages);
        // Weighted by students: 30 with an average of 600 and 10 with 500 give 575, not 550.
        const double yearAverage = yearCount ? yearSum / yearCount : 0;
        for (int c = 0; c < g.classes.size(); ++c) {
            if (!counts[c]) continue;
            const QString dash = QStringLiteral("-");
            part.rows << QStringList{g.classes[c],
                                     QStringLiteral("赋分总分"),
                                     QString::number(counts[c]),
                                     two(*averages[c]),
                                     rankText(ranks[c]),
                                     yearAverage != 0 ? pct((*averages[c] - yearAverage) / yearAverage) : dash,
                                     dash,
                                     dash,
                                     dash,
                                     dash,
                                     dash};
        }
        part.notes << QStringLiteral("只计%1的学生：各科的平均分、各率与名次在%1的学生中比较；赋分总分一行为各班%1学生的"
                                     "赋分总分平均（缺考而没有赋分总分者不计），超均率对%1全体。")
                          .arg(track);
        tables << part;
    }
    return tables;
}

QList<AnalysisTable> standardTables(const YearGroup& g) {
    // Rows and spreads come back in the order of g.students and g.subjects, so the loops below
    // look them up by the same index.
    const StandardScores scores = standardScores(g);
    AnalysisTable t;
    t.title = QStringLiteral("标准分");
    t.header = QStringList{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级")};
    for (const QString& s : g.subjects) t.header << s + QLatin1Char('T');
    t.header << QStringLiteral("标准分总分") << QStringLiteral("标准分名次");
    // The CSV keeps to the columns a spreadsheet of standard scores is expected to hold.
    t.csvColumns = int(t.header.size());
    // Added after csvColumns was taken, so these two columns show in the text form but are cut
    // from the CSV.
    t.header << QStringLiteral("优势学科") << QStringLiteral("劣势学科");
    for (int i = 0; i < g.students.size(); ++i) {
        const Student& s = g.students[i];
        const StandardRow& r = scores.rows[i];
        QStringList row{s.number, s.name, s.cls};
        for (const auto& v : r.t) row << optText(v);
        row << optText(r.total) << rankText(r.rank) << r.strong.join(QStringLiteral("、")) << r.weak.join(QStringLiteral("、"));
        t.rows << row;
    }
    t.notes << QStringLiteral("T = 50 + 10 × (成绩 - 全年级平均分) ÷ 标准差（标准差以实考人数为分母）；标准分总分为各科 T 之和，"
                              "缺考某科者不计；标准分名次按标准分总分，名次 = 1 + 更高者人数，同分同名次，其后的名次空出（“总分排名”写入成绩册的名次不空出）；优势/劣势学科为 T 高于/低于本人各科平均 T 至少 5 的科目。");
    t.notes << statusNoteOf(g);
    for (int s = 0; s < g.subjects.size(); ++s) {
        const SubjectSpread& sp = scores.spread[s];
        // The same limit standardScores applies, so the note appears for just those subjects whose
        // T column holds only dashes.
        if (sp.sd <= kEps)
            t.notes << QStringLiteral("%1：%2，T 分无定义，记为 -，不计入标准分总分。")
                           .arg(g.subjects[s], sp.sat ? QStringLiteral("全年级成绩相同（标准差为 0）") : QStringLiteral("无人实考"));
    }
    addNote(&t, leftOutNote(g));
    if (g.tracks)
        t.notes << QStringLiteral("新高考：标准分总分只加本人赋分总分所含各科（语文、数学、外语、首选科目原始分与再选科目赋分）的 T，"
                                  "标准分名次在%1内分别排列；没有选的科目不算缺考。")
                       .arg(g.tracks->names.join(QStringLiteral("、")));
    return {t};
}

// Builds the progress, top ten and pass line tables from one call of progressBetween. Returns
// false with a reason in error, and leaves tables untouched, when the two exams share no student.
bool progressTables(const YearGroup& now, const YearGroup& before, const AnalysisSettings& st,
                    QList<AnalysisTable>* tables, QString* error) {
    const Progress p = progressBetween(now, before, st);
    if (p.rows.isEmpty()) {
        *error = QStringLiteral("上次考试的成绩册与本次没有共同的学生（按学号，缺学号时按班级和姓名），无法分析进步：") +
                 QFileInfo(before.books.first().path).fileName();
        return false;
    }
    // A difference needs both values; with either one missing the cell is a dash.
    auto change = [](const std::optional<double>& a, const std::optional<double>& b) {
        return a && b ? signedText(*a - *b) : QStringLiteral("-");
    };
    // Positive when the student moved up: from 40th to 25th gives 15. It is also 0 when either
    // rank is missing, which is why the table checks ranked separately before printing a number.
    auto moved = [](const ProgressRow& r) { return r.rankNow && r.rankBefore ? r.rankBefore - r.rankNow : 0; };
    AnalysisTable all;
    all.title = QStringLiteral("进步分析");
    const QString total = totalHeader(now);
    all.header = QStringList{QStringLiteral("班级"), QStringLiteral("学号"), QStringLiteral("姓名"), total,
                             QStringLiteral("上次") + total, total + QStringLiteral("变化"), rankHeader(now),
                             QStringLiteral("上次名次"), QStringLiteral("名次变化"), QStringLiteral("标准分总分"),
                             QStringLiteral("上次标准分总分"), QStringLiteral("标准分变化"), QStringLiteral("评价")};
    for (const ProgressRow& r : p.rows) {
        const Student& s = now.students[r.now];
        const int m = moved(r);
        const bool ranked = r.rankNow && r.rankBefore;
        all.rows << QStringList{s.cls, s.number, s.name, optText(r.totalNow), optText(r.totalBefore),
                                change(r.totalNow, r.totalBefore), rankText(r.rankNow), rankText(r.rankBefore),
                                ranked ? (m > 0 ? QStringLiteral("+%1").arg(m) : QString::number(m)) : QStringLiteral("-"),
                                optText(r.tNow), optText(r.tBefore), change(r.tNow, r.tBefore),
                                m >= p.places ? QStringLiteral("进步") : m <= -p.places ? QStringLiteral("退步") : QString()};
    }
    all.notes << QStringLiteral("总分为各科之和（缺考任一科者不计）；名次为全年级名次（名次 = 1 + 更高者人数，同分同名次，其后的名次空出（“总分排名”写入成绩册的名次不空出））；名次变化 = 上次名次 - 本次名次，"
                                "上升至少 %1 名为进步，下降至少 %1 名为退步。")
                     .arg(p.places);
    all.notes << statusNoteOf(now);
    QStringList missing;
    for (int i : p.unmatchedNow)
        missing << QStringLiteral("%1 %2 %3").arg(now.students[i].cls, now.students[i].number, now.students[i].name).simplified();
    if (!missing.isEmpty()) all.notes << QStringLiteral("本次有、上次找不到的学生：") + missing.join(QStringLiteral("；"));
    missing.clear();
    for (int j : p.unmatchedBefore)
        missing << QStringLiteral("%1 %2 %3").arg(before.students[j].cls, before.students[j].number, before.students[j].name).simplified();
    if (!missing.isEmpty()) all.notes << QStringLiteral("上次有、本次找不到的学生：") + missing.join(QStringLiteral("；"));
    addNote(&all, leftOutNote(now));
    addNote(&all, tracksNote(now));

    AnalysisTable ten;
    ten.title = QStringLiteral("进退前十");
    ten.header = QStringList{QStringLiteral("班级"), QStringLiteral("类别"), QStringLiteral("序号"), QStringLiteral("学号"),
                             QStringLiteral("姓名"), QStringLiteral("名次变化")};
    // Students who kept their rank, or have none on one side, are dropped here, so the lists below
    // hold real moves only. Rows are grouped by the student's current class.
    QList<QList<ProgressRow>> byClass(now.classes.size());
    for (const ProgressRow& r : p.rows)
        if (moved(r) != 0) byClass[now.students[r.now].group] << r;
    for (int c = 0; c < now.classes.size(); ++c) {
        const QString& cls = now.classes[c];
        QList<ProgressRow>& rows = byClass[c];
        // The biggest rise comes first and the biggest fall last, so one sorted list serves both
        // calls below, read from opposite ends.
        std::stable_sort(rows.begin(), rows.end(), [&](const ProgressRow& a, const ProgressRow& b) { return moved(a) > moved(b); });
        auto list = [&](const QString& kind, auto begin, auto end, bool up) {
            int n = 0;
            for (auto it = begin; it != end && n < 10; ++it) {
                const int m = moved(*it);
                // Rises and falls share the list, so the walk stops at the first move in the other
                // direction. A class where three students rose gets three rows, not ten.
                if (up ? m <= 0 : m >= 0) break;
                const Student& s = now.students[it->now];
                ten.rows << QStringList{cls, kind, QString::number(++n), s.number, s.name,
                                        m > 0 ? QStringLiteral("+%1").arg(m) : QString::number(m)};
            }
        };
        list(QStringLiteral("进步"), rows.cbegin(), rows.cend(), true);
        list(QStringLiteral("退步"), rows.crbegin(), rows.crend(), false);
    }
    ten.notes << QStringLiteral("每班名次上升、下降最多的各至多十人；同样变化者按成绩册顺序。");

    AnalysisTable cross;
    cross.title = QStringLiteral("及格线变化");
    cross.header = QStringList{QStringLiteral("班级"), QStringLiteral("科目"), QStringLiteral("升至及格"),
                               QStringLiteral("降至不及格")};
    for (const Crossing& c : p.crossings)
        cross.rows << QStringList{c.cls, now.subjects[c.subject], QString::number(c.up), QString::number(c.down)};
    cross.notes << QStringLiteral("两次都实考的学生中，上次不及格本次及格、上次及格本次不及格的人数。");
    *tables = {all, ten, cross};
    return true;
}

// Returns the head counts first and then the detailed list, both made from the same entries.
QList<AnalysisTable> watchTables(const YearGroup& g, const AnalysisSettings& st, const QString& onlyClass) {
    const QList<std::optional<double>> t = totals(g);
    const QList<int> ranks = g.ranks(t);
    const QList<WatchEntry> entries = watchLists(g, st, onlyClass);

    // How many students each list holds, per class: what a teacher reads first.
    const QStringList classes = onlyClass.isEmpty() ? g.classes : QStringList{onlyClass};
    AnalysisTable counts;
    counts.title = QStringLiteral("重点学生人数");
    counts.header = QStringList{QStringLiteral("类别")} + classes;
    // A column for the whole year would only repeat the single class when there is just one.
    if (classes.size() > 1) counts.header << QStringLiteral("全年级");
    // Adds a row with the number of students whose entries pass the test, class by class.
    auto countRow = [&](const QString& label, const std::function<bool(const WatchEntry&)>& pick) {
        QStringList row{label};
        // Sets of students rather than counters, since a student near the line in three subjects
        // has three entries but is one person.
        QList<QSet<int>> seen(classes.size());
        QSet<int> all;
        for (const WatchEntry& e : entries) {
            if (!pick(e)) continue;
            // The class is sure to be found when onlyClass is given, because watchLists was called
            // with it and returned entries of that class alone.
            seen[classes.indexOf(g.students[e.student].cls)].insert(e.student);
            all.insert(e.student);
        }
        for (const QSet<int>& c : seen) row << QString::number(c.size());
        if (classes.size() > 1) row << QString::number(all.size());
        counts.rows << row;
    };
    const QString near = QStringLiteral("临界生");
    countRow(QStringLiteral("临界生（人）"), [&](const WatchEntry& e) { return e.list == near; });
    for (int subject = 0; subject < g.subjects.size(); ++subject)
        countRow(QStringLiteral("  其中 %1").arg(g.subjects[subject]),
                 [&](const WatchEntry& e) { return e.list == near && e.subject == subject; });
    countRow(QStringLiteral("学困生"), [](const WatchEntry& e) { return e.list == QStringLiteral("学困生"); });
    countRow(QStringLiteral("优秀生"), [](const WatchEntry& e) { return e.list == QStringLiteral("优秀生"); });
    counts.notes << QStringLiteral("临界生按科计：一名学生在几科临界，就在这几科各计一次，“临界生（人）”每人只计一次。");

    AnalysisTable table;
    table.title = QStringLiteral("重点学生");
    table.header = QStringList{QStringLiteral("班级"), QStringLiteral("类别"), QStringLiteral("科目"), QStringLiteral("学号"),
                               QStringLiteral("姓名"), totalHeader(g), rankHeader(g), QStringLiteral("说明")};
    // Ranks and totals were taken from the complete group, so they show year places even if one
    // class is listed.
    for (const WatchEntry& e : entries) {
        const Student& s = g.students[e.student];
        table.rows << QStringList{s.cls, e.list, e.subject < 0 ? QStringLiteral("-") : g.subjects[e.subject], s.number, s.name,
                                  optText(t[e.student]), rankText(ranks[e.student]), e.concerns.join(QStringLiteral("；"))};
    }
    table.notes << QStringLiteral("临界生：某科成绩低于该科及格线或优秀线，且差距不超过该科满分的 %1，按科列出；"
                                  "学困生：两科及以上不及格，或总分在全年级后 %2；优秀生：总分在全年级前 %3（人数向上取整）。")
                       .arg(share(st.marginShare), share(st.bottomShare), share(st.topShare));
    if (!onlyClass.isEmpty())
        table.notes << QStringLiteral("只列出 %1 的学生；总分后、总分前与年级名次按全年级。").arg(onlyClass);
    table.notes << linesNoteOf(g) << statusNoteOf(g);
    addNote(&table, leftOutNote(g));
    addNote(&table, tracksNote(g));
    return {counts, table};
}

// Writes a paragraph for each subject, then one for each class. before may be null; the sentences
// that compare with the earlier exam are then left out. Otherwise its subjects must have been
// matched with those of g beforehand.
QString draftText(const YearGroup& g, const AnalysisSettings& st, const YearGroup* before) {
    const QList<ClassFigures> figures = compareClasses(g, st);
    QList<ClassFigures> earlier;
    Progress progress;
    if (before) {
        earlier = compareClasses(*before, st);
        progress = progressBetween(g, *before, st);
    }
    // Finds the same class and subject in the earlier exam. Classes are matched by name and
    // subjects by index. Null means the class is new or nobody sat the subject then, and no
    // comparison is written.
    auto earlierOf = [&](const ClassFigures& f) -> const ClassFigures* {
        for (const ClassFigures& e : earlier) {
            if (e.cls == f.cls && e.subject == f.subject && e.sat) return &e;
        }
        return nullptr;
    };
    QString out = QStringLiteral("质量分析") + kEol + kEol;
    for (int subject = 0; subject < g.subjects.size(); ++subject) {
        QList<ClassFigures> sat;
        for (const ClassFigures& f : figures) {
            // Classes where nobody sat would have no figures to be highest or lowest with.
            if (f.subject == subject && f.sat) sat << f;
        }
        QString p = g.subjects[subject] + QStringLiteral("：");
        if (sat.isEmpty()) {
            out += p + QStringLiteral("无人实考。") + kEol;
            continue;
        }
        // Lists each class that fits, so classes sharing a rank are named together.
        auto names = [&](auto pick) {
            QStringList n;
            for (const ClassFigures& f : sat) {
                if (pick(f)) n << f.cls;
            }
            return n.join(QStringLiteral("、"));
        };
        // With one class, the highest and the lowest would be the same, so its figures are simply
        // stated.
        if (sat.size() == 1) {
            p += QStringLiteral("%1平均分 %2，及格率 %3%，优秀率 %4%。")
                     .arg(sat[0].cls, two(sat[0].average), pct(sat[0].pass), pct(sat[0].excellent));
        } else {
            // Plain names rather than structured bindings: the lambdas below capture them.
            const auto byAverage = std::minmax_element(sat.begin(), sat.end(), [](const ClassFigures& a, const ClassFigures& b) {
                // The comparison is turned round: a larger rank number sorts as smaller. The first
                // result is therefore the lowest class and the second the highest. Going by rank
                // instead of by average keeps this in line with the ties that names shows.
                return a.averageRank > b.averageRank;
            });
            const auto byPass = std::minmax_element(sat.begin(), sat.end(), [](const ClassFigures& a, const ClassFigures& b) {
                return a.passRank > b.passRank;
            });
            const auto lo = byAverage.first, hi = byAverage.second;
            const auto plo = byPass.first, phi = byPass.second;
            p += QStringLiteral("平均分最高的是%1（%2），最低的是%3（%4）；及格率最高的是%5（%6%），最低的是%7（%8%）；综合名次第 1 的是%9。")
                     .arg(names([&](const ClassFigures& f) { return f.averageRank == 1; }), two(hi->average),
                          names([&](const ClassFigures& f) { return f.averageRank == lo->averageRank; }), two(lo->average),
                          names([&](const ClassFigures& f) { return f.passRank == 1; }), pct(phi->pass),
                          names([&](const ClassFigures& f) { return f.passRank == plo->passRank; }), pct(plo->pass),
                          names([&](const ClassFigures& f) { return f.compositeRank == 1; }));
        }
        out += p + kEol;
    }
    out += kEol;
    for (const QString& cls : g.classes) {
        QStringList first, below, fell, rose, crossed;
        for (const ClassFigures& f : figures) {
            if (f.cls != cls || !f.sat) continue;
            const QString subject = g.subjects[f.subject];
            // Coming first means nothing when there is only one class.
            if (f.compositeRank == 1 && g.classes.size() > 1) first << subject;
            // The sign is read from the printed figure, so the sentence follows what the reader
            // sees.
            if (f.overAverage && pct(*f.overAverage).startsWith(QLatin1Char('-')))
                below << QStringLiteral("%1（%2%）").arg(subject, pct(*f.overAverage));
            if (const ClassFigures* e = earlierOf(f)) {
                // Compared as printed, so a change too small to show in two decimals is not
                // reported as a rise or a fall.
                if (pct(f.pass) != pct(e->pass))
                    (f.pass < e->pass ? fell : rose)
                        << QStringLiteral("%1（%2% → %3%）").arg(subject, pct(e->pass), pct(f.pass));
            }
        }
        // Empty when there is no earlier exam. Crossings with nobody going up or down are passed
        // over.
        for (const Crossing& c : progress.crossings) {
            if (c.cls != cls || (!c.up && !c.down)) continue;
            crossed << QStringLiteral("%1 %2 人升至及格、%3 人降至不及格").arg(g.subjects[c.subject]).arg(c.up).arg(c.down);
        }
        QString p = cls + QStringLiteral("：");
        if (g.classes.size() > 1)
            p += first.isEmpty() ? QStringLiteral("没有综合名次第 1 的科目；")
                                 : QStringLiteral("综合名次第 1 的科目有%1；").arg(first.join(QStringLiteral("、")));
        p += below.isEmpty() ? QStringLiteral("各科平均分均不低于年级平均。")
                             : QStringLiteral("平均分低于年级平均的科目（超均率）有%1。").arg(below.join(QStringLiteral("、")));
        if (before) {
            if (!rose.isEmpty()) p += QStringLiteral("与上次相比，及格率上升的科目有%1。").arg(rose.join(QStringLiteral("、")));
            if (!fell.isEmpty()) p += QStringLiteral("及格率下降的科目有%1。").arg(fell.join(QStringLiteral("、")));
            if (!crossed.isEmpty()) p += QStringLiteral("跨越及格线：%1。").arg(crossed.join(QStringLiteral("；")));
        }
        out += p + kEol;
    }
    return out;
}

// Lays the table out in columns: title, header, rows, then the notes below a blank line. Widths
// are measured over the header and the rows before anything is written.
QString tableText(const AnalysisTable& t) {
    QList<int> widths;
    // Measured in display columns, not characters, because a Chinese character takes two columns
    // and counting characters would push the columns out of line.
    for (const QString& h : t.header) widths << displayWidth(h);
    for (const QStringList& row : t.rows) {
        for (int i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
    }
    auto line = [&](const QStringList& cells) {
        QString out;
        for (int i = 0; i < cells.size(); ++i)
            out += cells[i] + QString(widths.value(i) - displayWidth(cells[i]) + 2, QLatin1Char(' '));
        while (out.endsWith(QLatin1Char(' '))) out.chop(1);
        return out + kEol;
    };
    QString out = t.title + kEol + kEol + line(t.header);
    for (const QStringList& row : t.rows) out += line(row);
    if (!t.notes.isEmpty()) out += kEol;
    for (const QString& n : t.notes) out += QStringLiteral("说明：") + n + kEol;
    return out;
}

// Holds the header and the rows only; title and notes are left out, as they don't fit the columns.
// The bytes are UTF-8 without a byte order mark.
QByteArray tableCsv(const AnalysisTable& t) {
    // A csvColumns of 0 means no limit was set, so the full header width is used.
    const int columns = t.csvColumns > 0 ? t.csvColumns : int(t.header.size());
    auto line = [&](const QStringList& cells) {
        QStringList quoted;
        for (const QString& c : cells.mid(0, columns)) {
            if (c.contains(QLatin1Char(',')) || c.contains(QLatin1Char('"')) || c.contains(QLatin1Char('\n')) ||
                c.contains(QLatin1Char('\r'))) {
                QString q = c;
                // Inner quotes are doubled and the cell is wrapped, so a"b is written as "a""b".
                // Other cells with a comma or line break are wrapped as well, since either would
                // split the row.
                quoted << QLatin1Char('"') + q.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            } else {
                quoted << c;
            }
        }
        return quoted.join(QLatin1Char(',')) + kEol;
    };
    QString out = line(t.header);
    for (const QStringList& row : t.rows) out += line(row);
    return out.toUtf8();
}

// Loads this exam's books and, if given, the earlier ones, and leaves both groups ready for
// comparison. Without earlier books before stays untouched. prepare is optional and is run on each
// group loaded.
bool loadForAnalysis(const QStringList& books, const QStringList& earlier, YearGroup* now, YearGroup* before,
                     QString* error, const std::function<void(YearGroup*)>& prepare) {
    if (!loadYearGroup(books, now, error)) return false;
    // Done before matchSubjects, so prepare sees the subjects of the exam before they are cut to
    // the common ones.
    if (prepare) prepare(now);
    if (earlier.isEmpty()) return true;
    for (const QString& path : earlier) {
        for (const GroupBook& b : now->books) {
            // Canonical paths see through relative paths and links, so the same book is caught
            // even when it is spelled in two ways.
            if (QFileInfo(path).canonicalFilePath() == QFileInfo(b.path).canonicalFilePath()) {
                *error = path + QStringLiteral(": 同一成绩册给了两次（既是本次也是上次考试）");
                return false;
            }
        }
    }
    if (!loadYearGroup(earlier, before, error)) return false;
    if (prepare) prepare(before);
    return matchSubjects(now, before, error);
}

// Cuts both exams to the subjects they share. If there are none it returns false with both lists
// in the message, and neither group is changed.
bool matchSubjects(YearGroup* now, YearGroup* before, QString* error) {
    QStringList common;
    for (const QString& s : now->subjects) {
        if (before->subjects.contains(s)) common << s;
    }
    if (common.isEmpty()) {
        *error = QStringLiteral("两次考试没有共同的科目，无法比较：本次 %1，上次 %2")
                     .arg(now->subjects.join(QStringLiteral("、")), before->subjects.join(QStringLiteral("、")));
        return false;
    }
    // Both calls get the same list, in the order of now, because progressBetween and draftText use
    // one subject index for the two exams.
    keepSubjects(now, common);
    keepSubjects(before, common);
    return true;
}

}  // namespace velmora

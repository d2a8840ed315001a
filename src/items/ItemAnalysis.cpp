/*
 * Turns a table of scores, one row per student and one column per question, into the statistics of
 * a paper. add and addRow append a student to flat vectors that the accessors index without
 * checks, so every vector has to grow by one full row at a time. analyseItems finds the means in a
 * first pass and centred sums in a second, and derives the figures for the paper, its questions,
 * options, classes and knowledge points from them. The lost-question functions work apart from
 * that, on class means of their own.
 */
#include "items/ItemAnalysis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace velmora::items {

namespace {

const QString kTooFewStudents = QStringLiteral("学生少于 2 人");
const QString kTooFewQuestions = QStringLiteral("题目少于 2 道");

// Slots after the letters A to D in the arrays of OptionCounts, so they have to stay below
// kOptionColumns.
constexpr int kBlank = 4, kSeveral = 5;

// Rates are compared with their printed two places in mind: 0.2 is 0.2, not 0.19999.
constexpr double kSlack = 1e-9;

}  // namespace

// Checks every score before the first push_back, so a refused student leaves the data as it was.
// The questions have to be in place before the first student, since the row width comes from them.
bool ItemData::add(const StudentItems& items, int cls, const QString& name) {
    const int k = questionCount();
    if (int(items.scores.size()) != k) return false;
    for (const auto& s : items.scores)
        if (!s) return false;
    for (int q = 0; q < k; ++q) {
        scores.push_back(*items.scores[q]);
        // A null response, or one past the end of a short list, means that only the score is
        // known. An empty response that is not null is an unanswered question and still goes
        // through choiceBits.
        const QString response = q < items.responses.size() ? items.responses[q] : QString();
        choices.push_back(!questions[q].isChoice() || response.isNull() ? kUnknownChoice
                                                                        : uint8_t(choiceBits(response)));
    }
    classOf.push_back(cls);
    names.append(name);
    ++students;
    return true;
}

// Both arrays must hold questionCount() entries. The choices are copied as they are, so the caller
// has already put kUnknownChoice where the letters are not known.
bool ItemData::addRow(const double* row, const uint8_t* rowChoices, int cls, const QString& name) {
    const int k = questionCount();
    for (int q = 0; q < k; ++q)
        if (std::isnan(row[q])) return false;
    scores.insert(scores.end(), row, row + k);
    choices.insert(choices.end(), rowChoices, rowChoices + k);
    classOf.push_back(cls);
    names.append(name);
    ++students;
    return true;
}

void extremeGroups(const std::vector<double>& totals, std::vector<int>* top, std::vector<int>* bottom) {
    top->clear();
    bottom->clear();
    const int n = int(totals.size());
    // 27 % rounded half up, in whole numbers so that 50 students give 14, not 13.
    const int g = (27 * n + 50) / 100;
    // Only fewer than two students give an empty group: n = 1 gives 77 / 100 = 0, n = 2 gives 104
    // / 100 = 1. The caller can therefore divide by the group sizes from two students on.
    if (g == 0) return;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Stable, so tied students keep their row order and the groups come out the same on each run.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return totals[a] > totals[b]; });
    // Totals 90, 90, 70, 60 give g = 1, and the tie at 90 widens the top group to two while the
    // bottom one stays at one. If all totals are equal, both groups hold everyone.
    int topEnd = g;
    while (topEnd < n && totals[order[topEnd]] == totals[order[g - 1]]) ++topEnd;
    int bottomStart = n - g;
    while (bottomStart > 0 && totals[order[bottomStart - 1]] == totals[order[n - g]]) --bottomStart;
    top->assign(order.begin(), order.begin() + topEnd);
    bottom->assign(order.begin() + bottomStart, order.end());
}

// Each question needs full marks above 0, because the difficulty and the rates divide by them.
// Figures that the data cannot support carry a reason instead of a number.
ItemAnalysis analyseItems(const ItemData& data) {
    ItemAnalysis out;
    const int n = data.students, k = data.questionCount();
    PaperFigures& paper = out.paper;
    paper.students = n;
    for (const Question& q : data.questions) paper.fullMarks += q.fullMarks;

    // means holds plain sums until the first pass is over and is divided by n afterwards.
    std::vector<double> totals(n, 0.0), means(k, 0.0);
    for (int s = 0; s < n; ++s) {
        const double* row = &data.scores[size_t(s) * k];
        double t = 0;
        for (int q = 0; q < k; ++q) {
            t += row[q];
            means[q] += row[q];
        }
        totals[s] = t;
    }
    double totalMean = 0;
    for (double t : totals) totalMean += t;
    if (n > 0) {
        totalMean /= n;
        for (double& m : means) m /= n;
    }
    // Centred sums in a second pass: a year group's sums of squares lose no digits.
    std::vector<double> itemSq(k, 0.0), itemCov(k, 0.0);
    double totalSq = 0;
    std::vector<int> zeros(k, 0), fulls(k, 0);
    for (int s = 0; s < n; ++s) {
        const double* row = &data.scores[size_t(s) * k];
        const double dt = totals[s] - totalMean;
        totalSq += dt * dt;
        for (int q = 0; q < k; ++q) {
            const double d = row[q] - means[q];
            itemSq[q] += d * d;
            // Taken against the total with the question still in it; the question's own share is
            // removed further down, where the correlation is worked out.
            itemCov[q] += d * dt;
            zeros[q] += row[q] == 0;
            // A score above the full marks also counts as full.
            fulls[q] += row[q] >= data.questions[q].fullMarks;
        }
    }
    // With fewer than two students the divisor is 1, which only avoids dividing by zero, as the
    // centred sums are 0 then.
    const double denominator = n > 1 ? n - 1 : 1;
    const double totalVar = totalSq / denominator;
    double itemVarSum = 0;
    for (int q = 0; q < k; ++q) itemVarSum += itemSq[q] / denominator;

    paper.mean = totalMean;
    paper.sd = n > 1 ? std::sqrt(totalVar) : 0;
    paper.difficulty = paper.fullMarks > 0 ? totalMean / paper.fullMarks : 0;
    // The checks come before the formula because it divides by k - 1 and by the variance of the
    // totals. Ten questions whose variances add up to 12, with a total variance of 40, give 10 / 9
    // * (1 - 0.3) = 0.78.
    if (n < 2) paper.alpha = Figure::none(kTooFewStudents);
    else if (k < 2) paper.alpha = Figure::none(kTooFewQuestions);
    else if (totalVar <= 0) paper.alpha = Figure::none(QStringLiteral("总分全部相同"));
    else paper.alpha.value = double(k) / (k - 1) * (1 - itemVarSum / totalVar);
    // Rounding can lift an alpha of 1 slightly higher, and the max keeps the root from becoming
    // NaN. An sd of 10 with an alpha of 0.84 gives 4.
    if (paper.alpha.value)
        paper.sem.value = paper.sd * std::sqrt(std::max(0.0, 1 - *paper.alpha.value));
    else
        paper.sem = Figure::none(paper.alpha.why);
    // A total of 60 out of 100 falls in slot 6. Full marks would give slot 10 and are clamped into
    // slot 9, and kSlack keeps a total on a boundary from slipping into the slot below.
    paper.distribution = QList<int>(10, 0);
    if (paper.fullMarks > 0)
        for (double t : totals)
            ++paper.distribution[std::clamp(int(std::floor(t * 10 / paper.fullMarks + kSlack)), 0, 9)];

    std::vector<int> top, bottom;
    // The groups are formed once, by the total, and serve every question's discrimination and
    // option counts.
    extremeGroups(totals, &top, &bottom);
    paper.topSize = int(top.size());
    paper.bottomSize = int(bottom.size());

    for (int q = 0; q < k; ++q) {
        const Question& question = data.questions[q];
        ItemFigures f;
        f.fullMarks = question.fullMarks;
        f.mean = means[q];
        f.difficulty = means[q] / question.fullMarks;
        f.zeroRate = n ? double(zeros[q]) / n : 0;
        f.fullRate = n ? double(fulls[q]) / n : 0;
        if (n < 2) {
            f.discrimination = f.correlation = f.alphaWithout = Figure::none(kTooFewStudents);
        } else {
            double high = 0, low = 0;
            for (int s : top) high += data.score(s, q);
            for (int s : bottom) low += data.score(s, q);
            // The gap between the two groups' mean scores as a share of the full marks: means of 8
            // and 4 on a 10-mark question give 0.4.
            f.discrimination.value = (high / double(top.size()) - low / double(bottom.size())) / question.fullMarks;
            const double var = itemSq[q] / denominator;
            // Variance of the total without this question, obtained from the sums at hand instead
            // of another pass. A total variance of 40, a question variance of 4 and a covariance
            // of 7 give 40 + 4 - 14 = 30.
            const double restVar = totalVar + var - 2 * itemCov[q] / denominator;
            // The covariance with the rest is the covariance with the total minus the question's
            // own variance. With the numbers above, (7 - 4) / sqrt(4 * 30) = 0.27. The rest
            // variance comes from a subtraction and may miss zero by a hair, hence the small
            // threshold.
            if (k < 2) f.correlation = Figure::none(kTooFewQuestions);
            else if (var <= 0) f.correlation = Figure::none(QStringLiteral("得分全部相同"));
            else if (restVar <= kSlack * kSlack) f.correlation = Figure::none(QStringLiteral("其余题总分全部相同"));
            else f.correlation.value = (itemCov[q] / denominator - var) / std::sqrt(var * restVar);
            // Alpha over the remaining k - 1 questions, which divides by k - 2 and so needs at
            // least three to start with. In the same example, 9 / 8 * (1 - 8 / 30) = 0.83, higher
            // than 0.78 with the question kept.
            if (k < 3) f.alphaWithout = Figure::none(QStringLiteral("删除后题目少于 2 道"));
            else if (restVar <= kSlack * kSlack) f.alphaWithout = Figure::none(QStringLiteral("其余题总分全部相同"));
            else f.alphaWithout.value = double(k - 1) / (k - 2) * (1 - (itemVarSum - var) / restVar);
        }
        // A value exactly on a limit is not flagged, and a figure without a value raises no flag.
        if (f.discrimination.value && *f.discrimination.value < 0.20 - kSlack) f.flags << QStringLiteral("区分度低");
        if (f.difficulty > 0.90 + kSlack) f.flags << QStringLiteral("过易");
        if (f.difficulty < 0.30 - kSlack) f.flags << QStringLiteral("过难");
        if (f.correlation.value && *f.correlation.value < 0) f.flags << QStringLiteral("与其余题负相关");
        // Appended before the options are counted, because the check of the key below adds its
        // flag to out.items[q].
        out.items.append(f);

        if (!question.isChoice()) continue;
        OptionCounts counts;
        counts.question = q;
        // Adds one student to a row of counts, or returns false when the letters are unknown. A
        // multiple choice answered AC adds to both A and C, so its columns can add up to more than
        // the number of students.
        auto tally = [&](int* into, int s) {
            const uint8_t bits = data.choice(s, q);
            if (bits == ItemData::kUnknownChoice) return false;
            if (bits == 0) ++into[kBlank];
            else if (question.kind == QuestionKind::Single && std::popcount(unsigned(bits)) > 1) ++into[kSeveral];
            else
                for (int letter = 0; letter < 4; ++letter)
                    if (bits & (1u << letter)) ++into[letter];
            return true;
        };
        for (int s = 0; s < n; ++s)
            if (!tally(counts.all, s)) ++counts.unknown;
        // The result is ignored here because the pass over all students has already counted the
        // unknown ones.
        for (int s : top) tally(counts.top, s);
        for (int s : bottom) tally(counts.bottom, s);
        if (question.kind == QuestionKind::Single) {
            // A key of no letter (none given) compares with nothing.
            const int key = std::countr_zero(choiceBits(question.key));
            // countr_zero of 0 is the width of the type, at least 8, so the key < 4 test ends the
            // loop when there is no key.
            for (int letter = 0; letter < 4 && key < 4; ++letter)
                if (letter != key && counts.top[letter] > counts.top[key])
                    out.items[q].flags << QStringLiteral("高分组选%1多于答案").arg(QChar(u'A' + letter));
        }
        out.options.append(counts);
    }

    // Per class: sizes and means; per knowledge point and level: the share of the marks won.
    const int classes = int(data.classes.size());
    out.classSizes = QList<int>(classes, 0);
    out.classMeans = QList<double>(classes, 0.0);
    for (int s = 0; s < n; ++s) {
        ++out.classSizes[data.classOf[s]];
        out.classMeans[data.classOf[s]] += totals[s];
    }
    for (int c = 0; c < classes; ++c)
        if (out.classSizes[c]) out.classMeans[c] /= out.classSizes[c];
    // An empty class gets no rate but keeps its place, so classRates lines up with data.classes. A
    // class of 40 that won 300 marks on questions worth 10 has 300 / 400 = 0.75. The year's rate
    // divides all marks won by all available, so larger classes weigh more.
    auto rates = [&](const QString& name, const std::vector<int>& questions) {
        PointRate rate;
        rate.point = name;
        std::vector<double> won(classes, 0.0);
        for (int q : questions) {
            rate.fullMarks += data.questions[q].fullMarks;
            for (int s = 0; s < n; ++s) won[data.classOf[s]] += data.score(s, q);
        }
        double all = 0;
        for (int c = 0; c < classes; ++c) {
            all += won[c];
            if (out.classSizes[c]) rate.classRates.append(won[c] / (out.classSizes[c] * rate.fullMarks));
            else rate.classRates.append(std::nullopt);
        }
        rate.yearRate = n ? all / (n * rate.fullMarks) : 0;
        return rate;
    };
    // A question with several points counts with its full marks under each of them.
    QStringList pointNames;
    for (const Question& q : data.questions)
        for (const QString& p : q.points)
            if (!pointNames.contains(p)) pointNames.append(p);
    for (const QString& p : pointNames) {
        std::vector<int> qs;
        for (int q = 0; q < k; ++q)
            if (data.questions[q].points.contains(p)) qs.push_back(q);
        out.points.append(rates(p, qs));
    }
    // Follows the order of abilityLevels() and leaves out levels without a question.
    for (const QString& level : abilityLevels()) {
        std::vector<int> qs;
        for (int q = 0; q < k; ++q)
            if (data.questions[q].level == level) qs.push_back(q);
        if (!qs.empty()) out.levels.append(rates(level, qs));
    }
    return out;
}

namespace {

// Each class's mean per question: classes x questions.
std::vector<double> classQuestionMeans(const ItemData& data) {
    const int k = data.questionCount(), classes = int(data.classes.size());
    std::vector<double> sum(size_t(classes) * k, 0.0);
    std::vector<int> members(classes, 0);
    for (int s = 0; s < data.students; ++s) {
        const int c = data.classOf[s];
        ++members[c];
        for (int q = 0; q < k; ++q) sum[size_t(c) * k + q] += data.score(s, q);
    }
    // The members[c] test skips an empty class, whose means stay 0.
    for (int c = 0; c < classes; ++c)
        for (int q = 0; q < k && members[c]; ++q) sum[size_t(c) * k + q] /= members[c];
    return sum;
}

// classMeans points at one class's row of questionCount() means. Gaps are compared as shares of
// the full marks: 2 marks lost out of 4 rank before 3 out of 10. Equal gaps stay in paper order.
QList<LostQuestion> lostAgainst(const ItemData& data, int student, const double* classMeans, int count) {
    const int k = data.questionCount();
    QList<LostQuestion> lost;
    for (int q = 0; q < k; ++q) {
        const double mean = classMeans[q], mine = data.score(student, q);
        if ((mean - mine) / data.questions[q].fullMarks > kSlack) lost.append({q, mine, mean});
    }
    std::stable_sort(lost.begin(), lost.end(), [&](const LostQuestion& a, const LostQuestion& b) {
        return (a.classMean - a.score) / data.questions[a.question].fullMarks >
               (b.classMean - b.score) / data.questions[b.question].fullMarks;
    });
    if (lost.size() > count) lost.resize(count);
    return lost;
}

}  // namespace

// Works out the means of every class on each call; for many students, lostQuestionsOfAll does that
// once.
QList<LostQuestion> lostQuestions(const ItemData& data, int student, int count) {
    const std::vector<double> means = classQuestionMeans(data);
    return lostAgainst(data, student, &means[size_t(data.classOf[student]) * data.questionCount()], count);
}

QList<QList<LostQuestion>> lostQuestionsOfAll(const ItemData& data, int count) {
    const std::vector<double> means = classQuestionMeans(data);
    QList<QList<LostQuestion>> all;
    all.reserve(data.students);
    for (int s = 0; s < data.students; ++s)
        all.append(lostAgainst(data, s, &means[size_t(data.classOf[s]) * data.questionCount()], count));
    return all;
}

}  // namespace velmora::items

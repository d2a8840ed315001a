#include <benchmark/benchmark.h>
#include <QTemporaryDir>

#include "BenchBooks.h"
#include "assign/AssignGroup.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;

namespace {

// A senior year group in one book: 物理类 and 历史类 mixed, each student with the
// 首选 and two 再选 marks of a combination and the other electives empty.
QString makeSeniorBook(const QTemporaryDir& dir, int students) {
    const QStringList subjects{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语"),
                               QStringLiteral("物理"), QStringLiteral("历史"), QStringLiteral("化学"),
                               QStringLiteral("生物"), QStringLiteral("政治"), QStringLiteral("地理")};
    const QString path = dir.filePath(QStringLiteral("高二.vmb"));
    createBook(path, subjectsFields(subjects), nullptr);
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    Transaction tx(*db);
    Stmt insert(*db, QStringLiteral("INSERT INTO 地址薄 (学号, 班级, 姓名, 语文, 数学, 英语, 物理, 历史, 化学, 生物, 政治, 地理) "
                                    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (int i = 0; i < students; ++i) {
        insert.reset();
        insert.bindText(1, QString::number(100000 + i));
        insert.bindText(2, QStringLiteral("班%1").arg(i / 50));
        insert.bindText(3, QStringLiteral("学生%1").arg(i));
        for (int c = 0; c < 3; ++c) insert.bindInt(4 + c, 60 + (i * 7 + c * 13) % 91);
        const bool physics = i % 3 != 0;
        insert.bindInt(physics ? 7 : 8, (i * 11) % 101);
        insert.bindNull(physics ? 8 : 7);
        const int* pair = pairs[i % 6];
        for (int e = 0; e < 4; ++e) {
            if (e == pair[0] || e == pair[1]) insert.bindInt(9 + e, (i * 17 + e * 29) % 101);
            else insert.bindNull(9 + e);
        }
        insert.run();
    }
    if (!tx.commit()) qFatal("the bench book was not written");
    return path;
}

// Reading the year group, working out every 选科组合, assigning the four 再选
// subjects and ranking within each track: what velmora-report --assign does
// before it writes.
void BM_AssignYearGroup(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = makeSeniorBook(dir, int(state.range(0)));
    for (auto _ : state) {
        ChoiceGroup group;
        AssignOutcome outcome;
        QString error;
        if (!loadChoiceGroup({path}, &group, &error) || !assignGroup(group, {}, &outcome, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(outcome.students.data());
    }
}

}  // namespace

BENCHMARK(BM_AssignYearGroup)->Arg(1500)->Arg(bench::benchStudents() >= 100000 ? 300000 : 3000)->Unit(benchmark::kMillisecond);

#include "BenchBooks.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "shell/AppState.h"
#include "shell/OpenBook.h"

namespace velmora::bench {

namespace {

const QStringList kSubjects{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("外语"),
                            QStringLiteral("政治"), QStringLiteral("历史"), QStringLiteral("地理"),
                            QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物")};

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString makeBook(const QString& name, bool allSubjects, bool reversed) {
    const QString path = folder().filePath(name);
    const QList<FieldDef> fields = allSubjects ? subjectsFields(kSubjects) : singleSubjectFields();
    createBook(path, fields, nullptr);
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    Transaction tx(*db);
    QStringList columns{QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名"), QStringLiteral("正式否")};
    const QStringList marks = allSubjects ? kSubjects
                                          : QStringList{QStringLiteral("平时1"), QStringLiteral("平时2"),
                                                        QStringLiteral("平时3"), QStringLiteral("平时4"),
                                                        QStringLiteral("中期"), QStringLiteral("期末")};
    columns += marks;
    QStringList quoted, placeholders;
    for (const QString& c : columns) {
        quoted << quoteIdentifier(c);
        placeholders << QStringLiteral("?");
    }
    Stmt insert(*db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(quoteIdentifier(kGradeTable), quoted.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))));
    const int n = benchStudents();
    for (int k = 0; k < n; ++k) {
        const int i = reversed ? n - 1 - k : k;
        insert.reset();
        insert.bindText(1, QString::number(30000 + i));
        insert.bindText(2, QStringLiteral("三%1").arg(i / 50 + 1));
        insert.bindText(3, QStringLiteral("学生%1").arg(i));
        insert.bindText(4, QStringLiteral("正式"));
        for (int m = 0; m < marks.size(); ++m) insert.bindInt(5 + m, (i * 37 + m * 11 + (reversed ? 5 : 0)) % 101);
        insert.run();
    }
    tx.commit();
    return path;
}

}  // namespace

int benchStudents() {
    const char* env = std::getenv("VELMORA_BENCH_STUDENTS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 30000;
}

QString benchBook(bool allSubjects) {
    static const QString all = makeBook(QStringLiteral("all.vmb"), true, false);
    static const QString single = makeBook(QStringLiteral("single.vmb"), false, false);
    return allSubjects ? all : single;
}

QString benchSourceBook() {
    static const QString source = makeBook(QStringLiteral("source.vmb"), true, true);
    return source;
}

void timeOpening(benchmark::State& state, const QString& path) {
    for (auto _ : state) {
        AppState app;
        openBook(app, path, nullptr);
        benchmark::DoNotOptimize(app.studentCount);
    }
}

}  // namespace velmora::bench

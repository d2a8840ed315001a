/*
 * Builds the gradebook files the benchmarks run on, and times opening one. The books share one
 * temporary directory and are filled row by row through a prepared insert. Each path is held in a
 * function-local static, so the first call pays for the writing and later calls only return the
 * path. Marks and names are computed from the student's index, so runs of the same size get the
 * same data.
 */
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
    // Created on first use; the directory and the books in it are removed when the static is
    // destroyed at normal exit.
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
        // Reversing changes the insertion order, not the set of numbers: with n = 30000 the first
        // row gets number 59999 instead of 30000.
        const int i = reversed ? n - 1 - k : k;
        insert.reset();
        insert.bindText(1, QString::number(30000 + i));
        insert.bindText(2, QStringLiteral("三%1").arg(i / 50 + 1));
        insert.bindText(3, QStringLiteral("学生%1").arg(i));
        insert.bindText(4, QStringLiteral("正式"));
        // Parameters 1 to 4 are the fixed columns, so mark m binds at 5 + m, the order in which
        // marks was appended to columns. Marks stay within 0 to 100: student 2 gets (74 + 11) %
        // 101 = 85 for m = 1, and 90 in the reversed book.
        for (int m = 0; m < marks.size(); ++m) insert.bindInt(5 + m, (i * 37 + m * 11 + (reversed ? 5 : 0)) % 101);
        insert.run();
    }
    if (!tx.commit()) qFatal("the bench book was not written");
    return path;
}

// Names as a year group has them: common surnames, given names of one or two
// characters, so that initials such as "zs" find a few hundred students.
QString benchName(int i) {
    static const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞宇浩然子涵梓轩欣怡雨泽");
    QString name = surnames[i % surnames.size()];
    // The given character advances only after a full pass through the surnames, so surname and
    // first given character do not repeat in step.
    name += given[(i / surnames.size()) % given.size()];
    // Two students in three get a second given character: student 0 is 王伟, student 1 is 李伟勇, from
    // index (7 + 3) = 10.
    if (i % 3) name += given[(i * 7 + 3) % given.size()];
    return name;
}

QString makeSearchBook(const QString& path, int n) {
    createBook(path, singleSubjectFields(), nullptr);
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    Transaction tx(*db);
    Stmt insert(*db, QStringLiteral("INSERT INTO \"地址薄\" (学号, 班级, 姓名) VALUES (?, ?, ?)"));
    for (int i = 0; i < n; ++i) {
        insert.reset();
        insert.bindText(1, QString::number(30000 + i));
        insert.bindText(2, QStringLiteral("三%1").arg(i / 50 + 1));
        insert.bindText(3, benchName(i));
        insert.run();
    }
    return path;
}

}  // namespace

int benchStudents() {
    const char* env = std::getenv("VELMORA_BENCH_STUDENTS");
    // atoi gives 0 for text that does not start with a number, so such a value falls back to
    // 30,000, as do zero and negative ones.
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 30000;
}

QString benchBook(bool allSubjects) {
    // Both statics are initialised on the first call, so asking for either book writes both. Call
    // this outside timed code.
    static const QString all = makeBook(QStringLiteral("all.vmb"), true, false);
    static const QString single = makeBook(QStringLiteral("single.vmb"), false, false);
    return allSubjects ? all : single;
}

QString searchBook() {
    static const QString book = makeSearchBook(folder().filePath(QStringLiteral("search.vmb")), benchStudents());
    return book;
}

QString benchSourceBook() {
    static const QString source = makeBook(QStringLiteral("source.vmb"), true, true);
    return source;
}

void timeOpening(benchmark::State& state, const QString& path) {
    for (auto _ : state) {
        // A new AppState for each iteration, so its construction and destruction are part of the
        // measured time.
        AppState app;
        openBook(app, path, nullptr);
        benchmark::DoNotOptimize(app.studentCount);
    }
}

}  // namespace velmora::bench

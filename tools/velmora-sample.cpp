// Writes a sample grade book full of plausible students and marks, for trying the
// program and for benchmarks. The same arguments always give the same book: the
// marks come from std::mt19937 through integer-only drawing code of our own, since
// the standard distributions may differ between library versions.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>

#include "core/CommandLine.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;

namespace {

// Students are dealt into classes in order, so only the last class can be short: 120 students make
// classes of 50, 50 and 20. Seat numbers stay within the two digits studentNumber() pads to.
constexpr int kStudentsPerClass = 50;
// Beyond a class-sized book a slip of the keyboard can cost minutes and a large
// file, so books past kMaxStudents must be asked for with --large.
constexpr int kMaxStudents = 100000;
constexpr int kMaxLargeStudents = 1000000;
constexpr std::uint32_t kDefaultSeed = 20240901;

// The order matters: personName() finds the compound surnames as the last four entries, so a new
// single-character surname must go in before them.
const char16_t* const kSurnames[] = {
    u"王", u"李", u"张", u"刘", u"陈", u"杨", u"黄",   u"赵",   u"吴",   u"周",  u"徐",
    u"孙", u"马", u"朱", u"胡", u"郭", u"何", u"高",   u"林",   u"罗",   u"郑",  u"梁",
    u"谢", u"宋", u"唐", u"许", u"韩", u"冯", u"邓",   u"曹",   u"彭",   u"曾",  u"肖",
    u"田", u"董", u"袁", u"潘", u"于", u"蒋", u"蔡",   u"余",   u"杜",   u"叶",  u"程",
    u"苏", u"魏", u"吕", u"丁", u"任", u"沈", u"姚",   u"卢",   u"姜",   u"崔",  u"钟",
    u"谭", u"陆", u"汪", u"范", u"金", u"石", u"廖",   u"贾",   u"夏",   u"韦",  u"付",
    u"方", u"白", u"邹", u"孟", u"熊", u"秦", u"欧阳", u"司马", u"诸葛", u"上官"};

// Characters that appear more than once are drawn more often. Each must fit one UTF-16 unit,
// because personName() picks by unit and would split a surrogate pair.
const char16_t kGivenCharacters[] =
    u"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红建文辉力明永健世广志义兴良海山"
    u"仁波宁贵福生龙元全国胜学祥才发武新利清飞彬富顺信子杰涛昌成康星光天达安岩中茂进林有坚和"
    u"彪博诚先敬震振壮会思群豪心邦承乐绍功松善厚庆磊民友裕河哲江超浩亮政谦亨奇固之轮翰朗伯宏"
    u"言若鸣朋斌梁栋维启克伦翔旭鹏泽晨辰士以建家致树炎德行时泰盛雄琛钧冠策腾楠榕风航弘秀娟英"
    u"慧巧美娜静淑惠珠翠雅芝玉萍红娥玲芬芳燕彩春菊兰凤洁梅琳素云莲真环雪荣爱妹霞香月莺媛艳瑞"
    u"凡佳嘉琼勤珍贞莉桂娣叶璧璐娅琦晶妍茜秋珊莎锦黛青倩婷姣婉娴瑾颖露瑶怡婵雁蓓纨仪荷丹蓉眉"
    u"君琴蕊薇菁梦岚苑婕馨瑗琰韵融园艺咏卿聪澜纯毓悦昭冰爽琬茗羽希宁欣飘育滢馥筠柔竹霭凝晓欢"
    u"霄枫芸菲寒伊亚宜可姬舒影荔枝丽阳妮宝贝初程梵罡恒鸿桦骅剑娇纪宽苛灵玛媚琪晴容睿烁堂唯威"
    u"韦雯苇萱阅彦宇雨洋忠宗曼紫逸贤蝶菡绿蓝儿翠烟";

const char16_t* const kSubjects[] = {u"语文", u"数学", u"外语", u"政治", u"历史",
                                     u"地理", u"物理", u"化学", u"生物"};
// These become column names in the INSERT, so the table built from singleSubjectFields() has to
// contain them.
const char16_t* const kSingleMarks[] = {u"平时1", u"平时2", u"平时3", u"平时4", u"中期", u"期末"};
const char16_t* const kNotFormal[] = {u"借读", u"旁听", u"试读", u"否"};

// Draws whole numbers from mt19937 without the standard distributions.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}

    // Uniform in [0, n), by rejection so that no value is favoured.
    std::uint32_t below(std::uint32_t n) {
        // Unsigned wrap-around makes 0u - n equal 2^32 - n, which has the same remainder. For n =
        // 1000 the threshold is 296: draws 0 to 295 are thrown away, and the 4294967000 left
        // divide evenly by 1000. n must not be 0.
        const std::uint32_t threshold = (0u - n) % n;  // 2^32 mod n
        std::uint32_t x;
        do x = std::uint32_t(engine_());
        while (x < threshold);
        return x % n;
    }
    // Both ends are included, and high must not be less than low: between(-15, 15) is below(31) -
    // 15.
    int between(int low, int high) { return low + int(below(std::uint32_t(high - low + 1))); }
    // True with the given chance in thousandths.
    bool chance(int perMille) { return int(below(1000)) < perMille; }

private:
    // Each draw advances this state, so the order and number of draws are part of the result.
    // Adding or moving one changes everything drawn after it, and a Draw passed by value would
    // repeat numbers.
    std::mt19937 engine_;
};

QString chineseNumber(int n) {  // 1 to 9999, as written in class names
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    static const QString units[] = {QString(), QStringLiteral("十"), QStringLiteral("百"),
                                    QStringLiteral("千")};
    // 10 to 19 drop the leading 一 (12 is 十二), but only when they stand alone: 112 goes through the
    // loop and becomes 一百一十二.
    if (n >= 10 && n < 20)
        return QStringLiteral("十") + (n % 10 ? QString(digits[n % 10]) : QString());
    QString out;
    bool zeroPending = false;
    for (int place = 3; place >= 0; --place) {
        int power = 1;
        for (int i = 0; i < place; ++i) power *= 10;
        const int d = (n / power) % 10;
        if (d == 0) {
            // A zero is only remembered here and written when a later digit follows. So leading
            // and trailing zeros vanish and a run of them gives one 零: 1005 is 一千零五, 110 is 一百一十.
            zeroPending = !out.isEmpty();
            continue;
        }
        if (zeroPending) out += digits[0];
        zeroPending = false;
        out += digits[d] + units[place];
    }
    return out;
}

QString className(int classIndex) {
    // Past 9999 classes the Chinese numeral would not fit 班级's eight characters.
    if (classIndex > 9999) return QStringLiteral("三") + QString::number(classIndex);
    // The longest numeral, such as 九千九百九十九 for 9999, has seven characters, which with the prefix
    // makes exactly eight.
    return QStringLiteral("三") + chineseNumber(classIndex);
}

// The widths are minimums: class 1 seat 7 gives 30107, class 100 seat 1 gives 310001. Since the
// seat always fills just the last two digits, numbers stay unique however long the class part
// grows.
QString studentNumber(int classIndex, int seat) {
    return QStringLiteral("3%1%2")
        .arg(classIndex, 2, 10, QLatin1Char('0'))
        .arg(seat, 2, 10, QLatin1Char('0'));
}

QString personName(Draw& draw) {
    const int surnames = int(std::size(kSurnames));
    // Compound surnames stand at the end of the table and are rare.
    const int pick =
        draw.chance(20) ? draw.between(surnames - 4, surnames - 1) : draw.between(0, surnames - 5);
    QString name = QString::fromUtf16(kSurnames[pick]);
    static const QString given = QString::fromUtf16(kGivenCharacters);
    const int length = draw.chance(300) ? 1 : 2;
    // The characters are drawn independently, so one may be doubled and whole names may recur; it
    // is the student number that tells students apart.
    for (int i = 0; i < length; ++i) name += given[draw.between(0, int(given.size()) - 1)];
    return name;
}

// A mark around the student's level; a few cells are empty or -1 (absent).
QVariant mark(Draw& draw, int level) {
    if (draw.chance(30)) return QVariant();
    if (draw.chance(10)) return -1;
    // With the levels of 45 to 95 that writeStudents() passes, the sum runs from 30 to 110, so in
    // practice only the upper limit cuts in: 95 + 10 becomes 100.
    return std::clamp(level + draw.between(-15, 15), 0, 100);
}

// About 94% are 正式. Of the other 6%, four in ten are left empty and the rest are spread evenly
// over kNotFormal.
QVariant formalFlag(Draw& draw) {
    if (!draw.chance(60)) return QStringLiteral("正式");
    if (draw.chance(400)) return QVariant();
    return QString::fromUtf16(kNotFormal[draw.below(std::size(kNotFormal))]);
}

// readOptions() overwrites every field on success, so the defaults that count are the strings in
// declareOptions(); keep both in step.
struct Options {
    bool single = true;
    int students = 50;
    std::uint32_t seed = kDefaultSeed;
    QString path;
};

void declareOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("kind"),
                      QStringLiteral("single: one subject (default); all: 语文 数学 外语 政治 历史 地理 物理 化学 生物."),
                      QStringLiteral("single|all"), QStringLiteral("single")});
    parser.addOption({QStringLiteral("students"),
                      QStringLiteral("Number of students, 0 to %1 (default 50, %2 per class).")
                          .arg(kMaxStudents)
                          .arg(kStudentsPerClass),
                      QStringLiteral("N"), QStringLiteral("50")});
    parser.addOption({QStringLiteral("large"),
                      QStringLiteral("Allow up to %1 students (a whole region's year group, for benchmarks).")
                          .arg(kMaxLargeStudents)});
    parser.addOption({QStringLiteral("seed"),
                      QStringLiteral("Unsigned 32-bit seed of the marks and names (default %1).").arg(kDefaultSeed),
                      QStringLiteral("S"), QString::number(kDefaultSeed)});
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("The book to write; it is written only when PATH does not exist yet."));
}

// Empty when the command line fits; otherwise the reason.
QString readOptions(const QCommandLineParser& parser, Options* options) {
    const QString kind = parser.value(QStringLiteral("kind"));
    if (kind != QStringLiteral("single") && kind != QStringLiteral("all"))
        return QStringLiteral("--kind takes single or all, not \"%1\"").arg(kind);
    options->single = kind == QStringLiteral("single");
    bool ok = false;
    // toInt() yields 0 for text that is no number, which would pass the range check, so ok has to
    // be tested too.
    options->students = parser.value(QStringLiteral("students")).toInt(&ok);
    const int most = parser.isSet(QStringLiteral("large")) ? kMaxLargeStudents : kMaxStudents;
    if (!ok || options->students < 0 || options->students > most)
        return QStringLiteral("--students takes a whole number from 0 to %1%2")
            .arg(most)
            .arg(most < kMaxLargeStudents ? QStringLiteral(" (up to %1 with --large)").arg(kMaxLargeStudents) : QString());
    // toUInt() clears ok for negative numbers and for those above 4294967295.
    options->seed = parser.value(QStringLiteral("seed")).toUInt(&ok);
    if (!ok) return QStringLiteral("--seed takes an unsigned 32-bit number");
    const QStringList paths = parser.positionalArguments();
    if (paths.size() != 1 || paths.first().isEmpty()) return QStringLiteral("give exactly one PATH");
    options->path = paths.first();
    return {};
}

// For the all-subjects book both main() and writeStudents() take their names from here, so the
// table and the INSERT agree.
QStringList markColumns(bool single) {
    QStringList columns;
    if (single)
        for (const char16_t* name : kSingleMarks) columns << QString::fromUtf16(name);
    else
        for (const char16_t* name : kSubjects) columns << QString::fromUtf16(name);
    return columns;
}

bool writeStudents(const Options& options, QString* error) {
    auto db = Db::open(options.path, Db::Mode::ReadWrite, error);
    if (!db) return false;
    // The order of this list sets the order of the placeholders; the bind calls in the loop below
    // must follow it exactly.
    QStringList columns = {QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名")};
    const QStringList marks = markColumns(options.single);
    columns << marks << QStringLiteral("正式否");
    QStringList quoted, places;
    for (const QString& c : columns) {
        quoted << quoteIdentifier(c);
        places << QStringLiteral("?");
    }
    // Declared before the statement, so on an early return the statement is destroyed first, then
    // the transaction, then the database.
    Transaction transaction(*db);
    Stmt insert(*db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(quoteIdentifier(kGradeTable), quoted.join(QLatin1Char(',')),
                              places.join(QLatin1Char(','))));
    if (!insert.ok()) {
        *error = insert.error();
        return false;
    }
    // One generator serves the whole book, student after student. With the same seed and kind, a
    // larger book therefore begins with the same students as a smaller one.
    Draw draw(options.seed);
    QString currentClass;
    for (int i = 0; i < options.students; ++i) {
        // Index 49 is class 1, seat 50; index 50 is class 2, seat 1.
        const int classIndex = i / kStudentsPerClass + 1;
        if (i % kStudentsPerClass == 0) currentClass = className(classIndex);
        // Drawn once per student, so that all of a student's marks lie around the same level.
        const int level = draw.between(45, 95);
        int p = 1;
        insert.bindText(p++, studentNumber(classIndex, i % kStudentsPerClass + 1));
        insert.bindText(p++, currentClass);
        insert.bindText(p++, personName(draw));
        for (qsizetype m = 0; m < marks.size(); ++m) insert.bind(p++, mark(draw, level));
        insert.bind(p++, formalFlag(draw));
        if (!insert.run()) {
            *error = insert.error();
            return false;
        }
        // The prepared statement is reused for the next student. Every parameter is bound again
        // each round, so no value carries over from the row before.
        insert.reset();
    }
    return transaction.commit(error);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CommandLine commandLine(QStringLiteral("velmora-sample"),
                            QStringLiteral("Writes a sample grade book of plausible students and marks, for\n"
                                           "trying Velmora. The same options always give the same book."));
    declareOptions(commandLine.parser());
    if (const auto done = commandLine.parse(QCoreApplication::arguments())) return *done;
    Options options;
    if (const QString why = readOptions(commandLine.parser(), &options); !why.isEmpty())
        return commandLine.usageError(why);
    // Only for messages; the file itself is opened and removed through options.path.
    const QString shown = QDir::toNativeSeparators(options.path);
    QString error;
    bool exists = false;
    const QList<FieldDef> fields =
        options.single ? singleSubjectFields() : subjectsFields(markColumns(false));
    if (!createBook(options.path, fields, &error, &exists)) {
        if (exists)
            std::fprintf(stderr, "velmora-sample: %s exists already; it is left as it is\n",
                         qPrintable(shown));
        else
            std::fprintf(stderr, "velmora-sample: cannot create %s: %s\n", qPrintable(shown),
                         qPrintable(error));
        return 1;
    }
    // Reached only after createBook() succeeded, so the removal below cannot hit a book that was
    // there before. By then writeStudents() has returned and its local database object is gone.
    if (!writeStudents(options, &error)) {
        QFile::remove(options.path);  // a half-filled sample is of no use
        std::fprintf(stderr, "velmora-sample: cannot write the students into %s: %s\n",
                     qPrintable(shown), qPrintable(error));
        return 1;
    }
    std::printf("%s: %s book with %d students\n", qPrintable(shown),
                options.single ? "single-subject" : "all-subjects", options.students);
    return 0;
}

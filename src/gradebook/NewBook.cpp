/*
 * Supplies the subject lists for new all-subjects books, checks a list a teacher has composed, and
 * works out the book's file name. The choices and templates are built once, on first use, and
 * handed out by reference for the life of the process. checkSubjectList stops at the first problem
 * it meets and returns the sentence to show. The name helpers work on text alone and do not touch
 * the disk.
 */
#include "gradebook/NewBook.h"

#include "gradebook/Schema.h"

namespace velmora {

namespace {

QStringList names(std::initializer_list<const char16_t*> list) {
    QStringList out;
    for (const char16_t* name : list) out << QString::fromUtf16(name);
    return out;
}

// Characters a column name may not hold. The sorted record source writes the name
// between brackets, and Jet, where books may come from or go to, refuses . ! `
// [ ] and control characters in names.
QString forbiddenCharacter(const QString& name) {
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("控制字符（如换行、制表符）");
        if (QStringLiteral(".!`[]").contains(c)) return QStringLiteral("“%1”").arg(c);
    }
    return QString();
}

}  // namespace

const QStringList& subjectChoices() {
    static const QStringList choices =
        names({u"政治",   u"语文",  u"数学",  u"外语",  u"英语",  u"物理",  u"化学",  u"代数",
               u"几何",   u"语文A", u"数学A", u"外语A", u"语文B", u"数学B", u"外语B", u"英语A",
               u"英语B",  u"历史",  u"地理",  u"思品",  u"综合",  u"生物",  u"科学",  u"自然",
               u"计算机", u"信息",  u"艺术",  u"体育",  u"音乐",  u"美术",  u"劳技",  u"实践"});
    return choices;
}

const QList<BookTemplate>& bookTemplates() {
    static const QList<BookTemplate> templates = [] {
        // The first two templates share this list. The third has the same nine subjects but puts
        // 物理, 化学 and 生物 before 政治, so it needs a list of its own.
        const QStringList senior = names(
            {u"语文", u"数学", u"外语", u"政治", u"历史", u"地理", u"物理", u"化学", u"生物"});
        return QList<BookTemplate>{
            {QStringLiteral("高一各科成绩册"), senior},
            {QStringLiteral("高二各科成绩册"), senior},
            {QStringLiteral("高三各科成绩册"), names({u"语文", u"数学", u"外语", u"物理", u"化学",
                                                      u"生物", u"政治", u"历史", u"地理"})},
            {QStringLiteral("初一各科成绩册"),
             names({u"语文", u"数学", u"外语", u"政治", u"历史", u"地理", u"生物"})},
            {QStringLiteral("初二各科成绩册"),
             names({u"语文", u"数学", u"外语", u"政治", u"历史", u"地理", u"物理", u"生物"})},
            {QStringLiteral("初三各科成绩册"),
             names({u"政治", u"语文", u"代数", u"几何", u"物理", u"化学", u"外语", u"历史"})},
            {QStringLiteral("小学各科成绩册"),
             names({u"语文", u"数学", u"英语", u"科学", u"思品", u"音乐", u"体育", u"美术"})},
        };
    }();
    return templates;
}

// An empty list passes, so a caller that needs at least one subject must check that itself. The
// count is tested first: 23 subjects go on to the checks by name, 24 are refused at once.
QString checkSubjectList(const QStringList& subjects) {
    if (subjects.size() > kMaxSubjects)
        return QStringLiteral(
                   "科目太多：一个各科成绩册最多只能有%1个科目，现在列表中有%2个。请删除一些科目。")
            .arg(kMaxSubjects)
            .arg(subjects.size());
    for (int i = 0; i < subjects.size(); ++i) {
        const QString& name = subjects[i];
        if (name.trimmed().isEmpty())
            return QStringLiteral("科目列表的第%1项是空的。请选中它并删除，或者改填科目名称。")
                .arg(i + 1);
        // Tested before the outer spaces because trimmed() also strips line breaks and tabs: 语文
        // followed by a line break is reported as holding a control character, not a space.
        const QString bad = forbiddenCharacter(name);
        if (!bad.isEmpty())
            return QStringLiteral(
                       "科目“%1”中含有不能用在列名中的字符：%2。请删除它，改用别的名称。")
                .arg(name, bad);
        if (name != name.trimmed())
            return QStringLiteral("科目“%1”的前面或后面有空格。请删除它，重新添加不带空格的名称。")
                .arg(name);
        // The length is in UTF-16 units. Both values go into one arg call, which fills the places
        // in a single pass; with chained calls, a % and digit inside the name could be taken for a
        // place to fill.
        if (name.size() > kMaxSubjectNameLength)
            return QStringLiteral("科目“%1”太长：科目名称最多只能有%2个字。")
                .arg(name, QString::number(kMaxSubjectNameLength));
        for (const QString& fixed : fixedColumnNames()) {
            if (name.compare(fixed, Qt::CaseInsensitive) == 0)
                return QStringLiteral("“%1”是成绩册固定的列名，不能用作科目。请从列表中删除它。")
                    .arg(name);
        }
        // Looking only at earlier entries reports each pair once, lower position first: in 语文, 数学,
        // 语文 the match comes at i = 2, j = 0 and names items 1 and 3.
        for (int j = 0; j < i; ++j) {
            // Column names are told apart without regard to case.
            if (name.compare(subjects[j], Qt::CaseInsensitive) == 0)
                return QStringLiteral(
                           "科目“%1”在列表中出现了两次（第%2项和第%3项）。请删除重复的科目。")
                    .arg(name, QString::number(j + 1), QString::number(i + 1));
        }
    }
    // A book whose fifth column is 平时1 is taken for a single-subject book.
    if (!subjects.isEmpty() && subjects.first() == QStringLiteral("平时1"))
        return QStringLiteral(
            "“平时1”不能作为第一个科目：这样的成绩册打开时会被当作单科成绩册。请换一个位置或名称"
            "。");
    return QString();
}

// Another extension is kept, not replaced: 三一班.xls becomes 三一班.xls.vmb.
QString finalBookPath(const QString& dialogName) {
    return dialogName.endsWith(QStringLiteral(".vmb"), Qt::CaseSensitive)
               ? dialogName
               : dialogName + QStringLiteral(".vmb");
}

QString fileNamePart(const QString& dialogName) {
    // lastIndexOf gives -1 for a separator that is absent, so a bare name is cut at 0 and returned
    // whole. In a/b\c.vmb the separators are at 1 and 3, and the text from 4 on is c.vmb. A name
    // ending in a separator gives an empty text.
    const qsizetype cut = std::max(dialogName.lastIndexOf(QLatin1Char('/')),
                                   dialogName.lastIndexOf(QLatin1Char('\\')));
    return dialogName.mid(cut + 1);
}

}  // namespace velmora

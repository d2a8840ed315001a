#include "import/Mapping.h"

#include <QRegularExpression>

#include "gradebook/NewBook.h"

namespace velmora::import {
namespace {

QString compact(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (!c.isSpace()) out += c;
    return out;
}

const QStringList& extraSubjects()
{
    static const QStringList list = {
        QStringLiteral("道德与法治"), QStringLiteral("道法"), QStringLiteral("技术"), QStringLiteral("通用技术"),
        QStringLiteral("信息技术"), QStringLiteral("日语"), QStringLiteral("俄语"), QStringLiteral("文综"),
        QStringLiteral("理综"), QStringLiteral("心理"), QStringLiteral("书法"), QStringLiteral("品德")};
    return list;
}

// Names that the same subject goes by on different platforms.
QStringList aliasesOf(const QString& subject)
{
    static const QList<QStringList> groups = {
        {QStringLiteral("外语"), QStringLiteral("英语")},
        {QStringLiteral("政治"), QStringLiteral("道德与法治"), QStringLiteral("道法"), QStringLiteral("思品")},
        {QStringLiteral("信息"), QStringLiteral("信息技术"), QStringLiteral("计算机")}};
    for (const QStringList& group : groups)
        if (group.contains(subject)) return group;
    return {subject};
}

const QStringList& numberHeaders()
{
    static const QStringList list = {QStringLiteral("学号"), QStringLiteral("考号"), QStringLiteral("准考证号"),
                                     QStringLiteral("考生号"), QStringLiteral("准考证")};
    return list;
}

bool isClassHeader(const QString& h)
{
    return h == QStringLiteral("班级") || h == QStringLiteral("班别") || h == QStringLiteral("班") ||
           h == QStringLiteral("行政班") || h == QStringLiteral("班级名称");
}

bool isQuestion(const QString& h)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(第?\\d+(\\.\\d+)?题?|[TtQq]\\d+.*|\\d+[（(]\\d+[)）]|.*小题.*|.*[选填解]择?空?答?题.*|.*题型.*)$"));
    return pattern.match(h).hasMatch();
}

// Words of a second header row under a merged subject cell.
bool isSubHeader(const QString& h)
{
    static const QStringList words = {QStringLiteral("得分"), QStringLiteral("分数"), QStringLiteral("成绩"),
                                      QStringLiteral("原始分"), QStringLiteral("赋分"), QStringLiteral("班次"),
                                      QStringLiteral("校次"), QStringLiteral("排名"), QStringLiteral("名次"),
                                      QStringLiteral("班级排名"), QStringLiteral("年级排名"), QStringLiteral("等级"),
                                      QStringLiteral("进退步"), QStringLiteral("客观分"), QStringLiteral("主观分")};
    return words.contains(h);
}

bool isScoreWord(const QString& h)
{
    return h == QStringLiteral("得分") || h == QStringLiteral("分数") || h == QStringLiteral("成绩") ||
           h == QStringLiteral("原始分") || h == QStringLiteral("卷面分");
}

// The text above the header, where a platform puts the exam and list title.
QString titleText(const Sheet& sheet, int headerRow)
{
    QString text = sheet.name;
    for (int r = 0; r < headerRow && r < sheet.rows.size(); ++r) text += QLatin1Char(' ') + sheet.rows[r].join(QLatin1Char(' '));
    return compact(text);
}

// Columns of a table about a class or a paper rather than about students.
bool isStatisticsHeader(const QString& h)
{
    static const QStringList words = {QStringLiteral("得分率"), QStringLiteral("难度"), QStringLiteral("区分度"),
                                      QStringLiteral("标准差"), QStringLiteral("及格率"), QStringLiteral("优秀率"),
                                      QStringLiteral("人数")};
    for (const QString& word : words)
        if (h.contains(word)) return true;
    return false;
}

QString sheetKind(const QString& title, const QStringList& headers)
{
    struct Kind {
        QStringList words;
        const char16_t* what;
    };
    static const QList<Kind> kinds = {
        {{QStringLiteral("临界")}, u"临界生名单"},
        {{QStringLiteral("优秀生"), QStringLiteral("学困生"), QStringLiteral("尖子生"), QStringLiteral("后进生"),
          QStringLiteral("潜能生")},
         u"优秀生/学困生名单"},
        {{QStringLiteral("缺考")}, u"缺考学生名单"},
        {{QStringLiteral("需关注"), QStringLiteral("关注学生")}, u"需关注学生名单"},
        {{QStringLiteral("分数段"), QStringLiteral("分布"), QStringLiteral("一分一段")}, u"成绩分布表"},
        {{QStringLiteral("对比"), QStringLiteral("比较")}, u"班级对比表"},
    };
    for (const Kind& kind : kinds)
        for (const QString& word : kind.words)
            if (title.contains(word)) return QString::fromUtf16(kind.what);
    for (const QString& h : headers)
        if (isStatisticsHeader(h)) return QStringLiteral("统计表（有“%1”列）").arg(h);
    return {};
}

Role identityRole(const QString& h)
{
    if (numberHeaders().contains(h)) return Role::Number;
    if (h == QStringLiteral("姓名") || h == QStringLiteral("学生姓名") || h == QStringLiteral("考生姓名")) return Role::Name;
    if (isClassHeader(h)) return Role::Class;
    return Role::Ignore;
}

int headerScore(const QStringList& row)
{
    int score = 0;
    for (const QString& cell : row) {
        const QString h = compact(cell);
        bool number = false;
        h.toDouble(&number);
        if (h.isEmpty() || number) continue;  // data, or a question number that says little
        if (identityRole(h) != Role::Ignore) score += 2;
        else if (!subjectOf(h).isEmpty() || isNonSubject(h) || isStatisticsHeader(h)) score += 1;
    }
    return score;
}

QString cell(const Sheet& sheet, int row, int column)
{
    if (row < 0 || row >= sheet.rows.size() || column >= sheet.rows[row].size()) return {};
    return compact(sheet.rows[row][column]);
}

QString markTarget(const QString& subject, const BookColumns& book)
{
    if (book.newBook) return subject;
    for (const QString& name : aliasesOf(subject))
        if (book.marks.contains(name)) return name;
    return {};
}

}  // namespace

QString subjectOf(const QString& header)
{
    QString h = compact(header);
    static const QRegularExpression brackets(QStringLiteral("[（(【\\[].*?[）)】\\]]"));
    h.remove(brackets);
    for (const char16_t* suffix : {u"原始成绩", u"原始分", u"卷面分", u"成绩", u"分数", u"得分", u"分"}) {
        const QString s = QString::fromUtf16(suffix);
        if (h.size() > s.size() && h.endsWith(s)) {
            h.chop(s.size());
            break;
        }
    }
    if (subjectChoices().contains(h) || extraSubjects().contains(h)) return h;
    return {};
}

bool isNonSubject(const QString& header)
{
    static const QStringList words = {QStringLiteral("总分"), QStringLiteral("赋分"), QStringLiteral("校次"),
                                      QStringLiteral("班次"), QStringLiteral("排名"), QStringLiteral("名次"),
                                      QStringLiteral("进退"), QStringLiteral("客观"), QStringLiteral("主观"),
                                      QStringLiteral("等级"), QStringLiteral("位次"), QStringLiteral("选科"),
                                      QStringLiteral("平均"), QStringLiteral("标准分")};
    const QString h = compact(header);
    for (const QString& word : words)
        if (h.contains(word)) return true;
    return isQuestion(h);
}

SheetLayout analyseSheet(const Sheet& sheet, const BookColumns& book, int headerRow)
{
    SheetLayout layout;
    layout.sheet = sheet.name;
    if (headerRow < 0) {
        int best = 0;
        for (int r = 0; r < qMin<qsizetype>(sheet.rows.size(), 30); ++r) {
            const int score = headerScore(sheet.rows[r]);
            if (score > best) {
                best = score;
                headerRow = r;
            }
            if (score >= 4) break;  // an identity column and more: the first such row is the header
        }
    }
    if (headerRow < 0 || headerRow >= sheet.rows.size()) {
        layout.refusal = QStringLiteral("工作表“%1”的表头里没有可用的列（学号、考号、姓名或科目）").arg(sheet.name);
        return layout;
    }
    layout.headerRow = headerRow;
    layout.firstDataRow = headerRow + 1;

    const int width = int(sheet.rows[headerRow].size());
    QStringList headers;
    for (int c = 0; c < width; ++c) headers.append(cell(sheet, headerRow, c));
    // A second header row under merged subject cells (语文 over 得分 | 班次).
    int subCells = 0;
    for (int c = 0; c < width; ++c) subCells += isSubHeader(cell(sheet, headerRow + 1, c)) ? 1 : 0;
    if (subCells >= 2) {
        layout.firstDataRow = headerRow + 2;
        QString above;  // the upper cell a merged run starts with, before its second row is added
        for (int c = 0; c < width; ++c) {
            if (headers[c].isEmpty() && c > 0) headers[c] = above;  // merged cells .xls does not mark
            above = headers[c];
            const QString sub = cell(sheet, headerRow + 1, c);
            if (!sub.isEmpty() && sub != headers[c] && !isScoreWord(sub)) headers[c] += sub;
        }
    }

    layout.refusal = sheetKind(titleText(sheet, headerRow), headers);
    if (!layout.refusal.isEmpty()) {
        layout.refusal = QStringLiteral("工作表“%1”是%2，不是学生成绩表，不能导入").arg(sheet.name, layout.refusal);
        return layout;
    }

    const QString title = titleText(sheet, headerRow);
    QStringList named;
    for (const QString& s : subjectChoices() + extraSubjects())
        if (title.contains(s) && !named.contains(s)) named.append(s);
    // 语文A contains 语文: keep the longest names only.
    QStringList longest;
    for (const QString& s : named) {
        bool inner = false;
        for (const QString& other : named) inner = inner || (other != s && other.contains(s));
        if (!inner) longest.append(s);
    }
    if (longest.size() == 1) layout.subject = longest.first();

    bool haveNumber = false, haveMark = false;
    for (int c = 0; c < width; ++c) {
        SourceColumn column;
        column.header = headers[c];
        const QString& h = headers[c];
        const Role identity = identityRole(h);
        if (h.isEmpty()) {
            column.note = QStringLiteral("空表头");
        } else if (identity == Role::Number && haveNumber) {
            column.note = QStringLiteral("已有号码列");
        } else if (identity != Role::Ignore) {
            column.role = identity;
            haveNumber = haveNumber || identity == Role::Number;
        } else if (book.singleSubject && book.marks.contains(h)) {
            column.role = Role::Mark;
            column.target = h;
        } else if (isNonSubject(h)) {
            column.note = QStringLiteral("不是科目");
        } else if (const QString subject = subjectOf(h); !subject.isEmpty()) {
            column.target = book.singleSubject ? QString() : markTarget(subject, book);
            column.role = column.target.isEmpty() ? Role::Ignore : Role::Mark;
            column.note = column.target.isEmpty() ? QStringLiteral("成绩册没有此列") : QString();
        } else {
            column.note = QStringLiteral("未知列");
        }
        haveMark = haveMark || column.role == Role::Mark;
        layout.columns.append(column);
    }
    // A sheet of one subject (its name or title says which) keeps that subject's
    // mark in a 得分 or 总分 column; per-question columns beside it stay out.
    if (!haveMark && !layout.subject.isEmpty() && !book.singleSubject) {
        const QString target = markTarget(layout.subject, book);
        for (const char16_t* word : {u"得分", u"成绩", u"分数", u"原始分", u"卷面分", u"总分"}) {
            const qsizetype at = headers.indexOf(QString::fromUtf16(word));
            if (at < 0 || target.isEmpty()) continue;
            layout.columns[at].role = Role::Mark;
            layout.columns[at].target = target;
            layout.columns[at].note.clear();
            break;
        }
    }
    bool identityFound = false;
    for (const SourceColumn& column : layout.columns)
        identityFound = identityFound || column.role == Role::Number || column.role == Role::Name;
    if (!identityFound)
        layout.refusal = QStringLiteral("工作表“%1”的表头里没有学号、考号或姓名列，无法对上学生").arg(sheet.name);
    return layout;
}

QStringList applyMapping(SheetLayout* layout, const QHash<QString, QString>& map, const BookColumns& book)
{
    QStringList unknown;
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool found = false;
        for (SourceColumn& column : layout->columns) {
            if (column.header != it.key()) continue;
            found = true;
            const QString target = it.value().trimmed();
            column.target.clear();
            column.note.clear();
            if (target.isEmpty() || target == QLatin1String("-")) {
                column.role = Role::Ignore;
                column.note = QStringLiteral("不导入");
            } else if (target == QStringLiteral("学号")) {
                column.role = Role::Number;
            } else if (target == QStringLiteral("班级")) {
                column.role = Role::Class;
            } else if (target == QStringLiteral("姓名")) {
                column.role = Role::Name;
            } else {
                column.role = Role::Mark;
                column.target = target;
            }
        }
        if (!found) unknown.append(it.key());
        else if (const QString target = it.value().trimmed();
                 !(book.newBook && !book.singleSubject) && !target.isEmpty() && target != QLatin1String("-") && identityRole(target) == Role::Ignore &&
                 !book.marks.contains(target))
            unknown.append(it.value());
    }
    // One identity column of each kind: a mapped one replaces the one found.
    for (Role role : {Role::Number, Role::Class, Role::Name}) {
        int chosen = -1;
        for (int c = 0; c < layout->columns.size(); ++c) {
            if (layout->columns[c].role != role) continue;
            const bool mapped = map.contains(layout->columns[c].header);
            if (chosen < 0 || mapped) {
                if (chosen >= 0) {
                    layout->columns[chosen].role = Role::Ignore;
                    layout->columns[chosen].note = QStringLiteral("已有同类列");
                }
                chosen = c;
            } else {
                layout->columns[c].role = Role::Ignore;
                layout->columns[c].note = QStringLiteral("已有同类列");
            }
        }
    }
    return unknown;
}

}  // namespace velmora::import

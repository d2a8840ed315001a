#include "exchange/HandOver.h"

#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"

namespace velmora {

namespace {

const QString kXls = QStringLiteral(".xls");

// The record source, if text is one of the two forms the grade book program writes.
bool readRecordSource(const QString& text, HandOver* out) {
    if (text == kGradeTable) {
        out->sortColumn.clear();
        out->descending = false;
        return true;
    }
    // The column is whatever stands between the opening bracket and the
    // direction; rebuilding the text from it must give the same text back.
    for (bool descending : {false, true}) {
        const QString shell = RecordSet::sortedSourceText(QString(), descending);
        const qsizetype open = shell.indexOf(QLatin1Char('[')) + 1;
        const QString prefix = shell.left(open);
        const QString suffix = shell.mid(open);
        if (text.size() <= shell.size() || !text.startsWith(prefix) || !text.endsWith(suffix))
            continue;
        const QString column = text.mid(open, text.size() - shell.size());
        if (RecordSet::sortedSourceText(column, descending) != text) continue;
        out->sortColumn = column;
        out->descending = descending;
        return true;
    }
    return false;
}

}  // namespace

bool parseHandOver(QString text, HandOver* out, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
    if (text.isEmpty()) return fail(QStringLiteral("没有收到导出信息：剪贴板中没有文字。"));

    // The paths are not escaped. A spreadsheet path always ends in ".xls" (or ".xlsx"), so
    // the first "|" after such an ending is the separator.
    qsizetype bar = -1;
    for (qsizetype at = text.indexOf(QLatin1Char('|')); at >= 0;
         at = text.indexOf(QLatin1Char('|'), at + 1)) {
        const QString before = text.left(at);
        if (before.endsWith(kXls, Qt::CaseInsensitive) || before.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
            bar = at;
            break;
        }
    }
    if (bar < 0) {
        if (!text.contains(QLatin1Char('|')))
            return fail(
                QStringLiteral("导出信息不完整：缺少电子表格文件与成绩册之间的分隔符“|”。"));
        return fail(QStringLiteral("导出信息有误：电子表格文件名应以 .xls 结尾。"));
    }
    const QString target = text.left(bar);
    const QString rest = text.mid(bar + 1);

    // Likewise a book path may hold "#": the separator is the first "#" followed
    // by a record source.
    const qsizetype firstHash = rest.indexOf(QLatin1Char('#'));
    if (firstHash < 0)
        return fail(QStringLiteral("导出信息不完整：缺少成绩册与记录源之间的分隔符“#”。"));
    HandOver result;
    for (qsizetype at = firstHash; at >= 0; at = rest.indexOf(QLatin1Char('#'), at + 1)) {
        if (!readRecordSource(rest.mid(at + 1), &result)) continue;
        result.target = target;
        result.book = rest.left(at);
        if (result.book.isEmpty()) return fail(QStringLiteral("导出信息有误：没有成绩册文件名。"));
        if (target.size() <= kXls.size())
            return fail(QStringLiteral("导出信息有误：没有电子表格文件名。"));
        *out = result;
        return true;
    }
    return fail(QStringLiteral(
                    "导出信息有误：不认识的记录源“%1”。只能导出整个成绩册，或按一列排序的成绩册。")
                    .arg(rest.mid(firstHash + 1)));
}

}  // namespace velmora

namespace velmora {

QString spreadsheetFileName(const QString& chosen) {
    if (chosen.endsWith(QStringLiteral(".xls"))) return chosen;
    QString name = chosen;
    if (name.size() >= 4 && name.at(name.size() - 4) == QLatin1Char('.')) name.chop(4);
    return name + QStringLiteral(".xls");
}

QString exportFileName(const QString& chosen) {
    return chosen.endsWith(QStringLiteral(".xlsx")) ? chosen : spreadsheetFileName(chosen);
}

QString handOverText(const QString& target, const QString& book, const QString& recordSource) {
    return target + QLatin1Char('|') + book + QLatin1Char('#') + recordSource;
}

}  // namespace velmora

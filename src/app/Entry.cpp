/*
 * Reads student numbers and finds students by them. numberValue is the one test of what counts as
 * a number: findStudent applies it to the typed text and to each stored number it meets, so both
 * sides are compared as doubles and not as text. searchMissText puts the outcome of that search
 * into words and needs the same records in the same order, because the outcome holds a row
 * position.
 */
#include "app/Entry.h"

#include <QLocale>
#include <cmath>

#include "core/Numbers.h"
#include "gradebook/RecordSet.h"

namespace velmora {

namespace {

const QString kNumberColumn = QStringLiteral("学号");

}  // namespace

bool numberValue(const QString& text, double* value) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    QLocale c = QLocale::c();
    // The C locale keeps the decimal point the same on every machine, and rejecting group
    // separators refuses "1,234" instead of reading it as 1234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(v)) return false;
    *value = v == 0.0 ? 0.0 : v;  // -0 is the same number as 0
    return true;
}

StudentSearch findStudent(const RecordSet& records, const QString& typed, bool passOverOddNumbers) {
    using Outcome = StudentSearch::Outcome;
    double wanted = 0;
    if (!numberValue(typed, &wanted)) return {Outcome::NotANumber, -1};
    if (records.recordCount() == 0) return {Outcome::Empty, -1};
    const int field = records.fieldIndex(kNumberColumn);
    for (int row = 0; row < records.recordCount(); ++row) {
        const QString number = records.textAt(row, field);
        if (number.isEmpty()) continue;
        double value = 0;
        if (!numberValue(number, &value)) {
            if (passOverOddNumbers) continue;
            return {Outcome::Stopped, row};
        }
        if (value == wanted) return {Outcome::Found, row};
    }
    return {Outcome::NotFound, records.recordCount()};
}

QString searchMissText(const RecordSet& records, const StudentSearch& search, const QString& typed) {
    if (search.outcome != StudentSearch::Outcome::Stopped)
        return QStringLiteral("没有学号为 %1 的学生。").arg(typed.trimmed());
    return QStringLiteral("查找停在学号“%1”上：它不是数字（可在“设置”菜单中选择“录入时跳过非数字学号”）。")
        .arg(records.textAt(search.row, records.fieldIndex(kNumberColumn)));
}

QString nextStudentNumber(const QString& current) {
    const double next = leadingNumber(current) + 1.0;
    // Below this bound a whole double is exact and fits long long. Larger or fractional results
    // take the other branch, so 3010.5 gives 3011.5.
    if (std::fabs(next) < 9.0e15 && next == std::floor(next))
        return decimalText(static_cast<long long>(next));
    return QString::number(next, 'f', QLocale::FloatingPointShortest);
}

}  // namespace velmora

/*
 * Works out where each role sits in a grade table and what its columns accept. of() finds number,
 * class and name by heading and the other roles mostly by position, using isSubjectColumn() to
 * collect the marks. check() turns an input into a 32-bit whole number, a text or null, or refuses
 * it with a sentence, using characterCount() for the length limit.
 */
#include "gradebook/BookLayout.h"

#include "core/Numbers.h"

namespace velmora {

// The comparison is exact, so an unknown heading counts as a subject, even that of the last column
// when it is not 正式否.
bool isSubjectColumn(const QString& name) {
    static const QStringList notSubjects{
        QStringLiteral("学号"), QStringLiteral("Au_ID"),    QStringLiteral("考号"),
        QStringLiteral("姓名"), QStringLiteral("班级"),     QStringLiteral("总分"),
        QStringLiteral("名次"), QStringLiteral("不及科目"), QStringLiteral("正式否")};
    return !notSubjects.contains(name);
}

qsizetype characterCount(const QString& text) {
    qsizetype n = text.size();
    // QString counts UTF-16 units, and a character beyond the basic plane takes two: one such
    // character and an "a" have size 3, less one low surrogate, which makes 2.
    for (QChar c : text)
        if (c.isLowSurrogate()) --n;
    return n;
}

BookLayout BookLayout::of(const QList<FieldDef>& fields) {
    BookLayout l;
    l.fields = fields;
    l.number = l.indexOf(QStringLiteral("学号"));
    l.className = l.indexOf(QStringLiteral("班级"));
    l.name = l.indexOf(QStringLiteral("姓名"));
    l.formal = l.count() > 0 ? l.count() - 1 : -1;
    // The computed columns of an all-subjects book stand just before 正式否.
    const int n = l.count();
    // Only 总分 is checked by name; the two after it are taken by place. With 12 columns, total is
    // 8, rank 9, fails 10 and formal 11.
    if (n >= 8 && fields[n - 4].name == QStringLiteral("总分")) {
        l.total = n - 4;
        l.rank = n - 3;
        l.fails = n - 2;
    }
    for (int i = 0; i < n; ++i)
        if (isSubjectColumn(fields[i].name)) l.marks << i;
    if (n > 0) l.kind = n > 4 && fields[4].name == QStringLiteral("平时1") ? 1 : 6;
    // The last place used is 11, so 12 columns are needed. A shorter book keeps kind 1 with these
    // places at -1, so test the place as well as the kind.
    if (l.kind == 1 && n >= 12) {
        l.firstRegular = 4;
        l.average = 8;
        l.midTerm = 9;
        l.finalExam = 10;
        l.overall = 11;
    }
    return l;
}

int BookLayout::indexOf(const QString& name) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == name) return i;
    return -1;
}

int BookLayout::shownLength(int field) const {
    // A whole number of 32 bits takes at most 11 characters.
    return fields[field].integer ? 11 : std::max(1, fields[field].textSize);
}

// field must be in range and out not null. On a refusal *out is left as it was.
bool BookLayout::check(int field, const QVariant& in, QVariant* out, QString* error) const {
    const FieldDef& f = fields[field];
    auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (f.autoNumber) return refuse(QStringLiteral("列 %1 是自动编号，不能修改").arg(f.name));
    if (!in.isValid() || in.isNull()) {
        *out = QVariant();
        return true;
    }
    const int type = in.typeId();
    if (f.integer) {
        // A number beyond 32 bits is refused before any cast: casting 1e20 to a
        // whole number type is undefined.
        auto whole = [&](double number) {
            int32_t fits = 0;
            if (!toInt32(number, &fits))
                return refuse(QStringLiteral("%1 超出了列 %2 的范围（-2147483648 到 2147483647）")
                                  .arg(in.toString().left(40), f.name));
            *out = QVariant(static_cast<qlonglong>(fits));
            return true;
        };
        if (type == QMetaType::Double || type == QMetaType::Float) return whole(in.toDouble());
        // A type not listed, such as UInt, is read through its text form below. The step through
        // double is exact for 32-bit numbers.
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Short)
            return whole(double(in.toLongLong()));
        const QString text = in.toString().trimmed();
        if (text.isEmpty()) {
            *out = QVariant();
            return true;
        }
        if (const std::optional<double> number = typedMarkNumber(text)) return whole(*number);
        return refuse(QStringLiteral("“%1”列只能填写整数，不能填写“%2”").arg(f.name, in.toString().left(40)));
    }
    // Unlike numbers, text is not trimmed: a single space is stored, and only an empty string
    // becomes null.
    const QString text = in.toString();
    if (text.isEmpty()) {
        *out = QVariant();
        return true;
    }
    // A size of 0 sets no limit.
    if (f.textSize > 0 && characterCount(text) > f.textSize)
        return refuse(QStringLiteral("“%1”列最多只能填写%2个字，“%3”太长了")
                          .arg(f.name, QString::number(f.textSize), text.left(40)));
    *out = QVariant(text);
    return true;
}

}  // namespace velmora

#pragma once

#include <QStringList>
#include <QVariantMap>

// The columns of a senior year group's book and a student row of it: marks in
// the order of kSeniorSubjects, a null QVariant leaving the cell empty.
namespace velmora::test {

inline const QStringList kSeniorSubjects{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语"),
                                         QStringLiteral("物理"), QStringLiteral("历史"), QStringLiteral("化学"),
                                         QStringLiteral("生物"), QStringLiteral("政治"), QStringLiteral("地理")};

inline QVariantMap seniorStudent(const QString& number, const QString& name, const QList<QVariant>& marks) {
    QVariantMap row{{QStringLiteral("学号"), number}, {QStringLiteral("姓名"), name}};
    for (int i = 0; i < kSeniorSubjects.size() && i < marks.size(); ++i)
        if (!marks[i].isNull()) row.insert(kSeniorSubjects[i], marks[i]);
    return row;
}

}  // namespace velmora::test

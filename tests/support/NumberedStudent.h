#pragma once

#include <QVariantMap>

namespace velmora::test {

// One student of class 三一 by number and name, as a row for makeSingleBook.
inline QVariantMap numberedStudent(const QString& number, const QString& name) {
    return {{QStringLiteral("学号"), number}, {QStringLiteral("姓名"), name}, {QStringLiteral("班级"), QStringLiteral("三一")}};
}

}  // namespace velmora::test

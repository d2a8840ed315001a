#pragma once

#include <gtest/gtest.h>
#include <QDate>
#include <QVariantMap>

#include "TestBooks.h"
#include "gradebook/RecordSet.h"
#include "stats/ReportTable.h"
#include "stats/Settings.h"

namespace velmora::test {

inline const QDate kToday(2007, 5, 7);  // reports print it as 07/05/07

// One student row: name, class, and column values (a null QVariant leaves a cell empty).
inline QVariantMap student(const QString& name, const QString& className,
                           const QVariantMap& values = {}) {
    QVariantMap row = values;
    if (!name.isNull()) row.insert(QStringLiteral("姓名"), name);
    if (!className.isNull()) row.insert(QStringLiteral("班级"), className);
    return row;
}

// A book written in a temporary folder and bound as the open book.
struct OpenedBook {
    TempFolder dir;
    QString path;
    RecordSet rs;

    void bind(bool readOnly = false) {
        QString error;
        ASSERT_TRUE(rs.bind(path, &error, readOnly)) << error.toStdString();
    }
};

// A report column as a list of its cells, rows first to last (inclusive).
inline QStringList columnCells(const ReportTable& table, int column, int first, int last) {
    QStringList out;
    for (int r = first; r <= last; ++r) out << table.cell(r, column);
    return out;
}

}  // namespace velmora::test

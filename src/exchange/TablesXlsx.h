#pragma once

#include <QList>
#include <QString>

#include "analysis/Analyses.h"

namespace velmora {

// The analysis tables as one .xlsx: a sheet per table named by its title, the
// header row frozen, figures as numbers shown as the table shows them (85.50,
// +3), identity columns (学号, 姓名, 班级 ...) as text, the notes under the table,
// and the 质量分析 text, when there is one, on a last sheet. Replaces a file
// already at path only when it is complete.
bool writeTablesXlsx(const QString& path, const QList<AnalysisTable>& tables, const QString& draft, QString* error);

// An analysis window's 保存, the kind chosen by path's extension: .xlsx every table (with draft),
// .csv the table shown (current), anything else the window's text as given.
bool saveTables(const QString& path, const QList<AnalysisTable>& tables, int current, const QByteArray& text,
                const QString& draft, QString* error);

}  // namespace velmora

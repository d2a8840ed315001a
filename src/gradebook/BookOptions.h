#pragma once

#include <QString>
#include <QVariant>

namespace velmora {

class Db;

// A book's own choices that the classic tables have no place for, made on first
// use:  velmora_options (name, value)
inline const QString kOptionsTable = QStringLiteral("velmora_options");

// 自动更新总分和名次: a changed mark recomputes the totals, ranks and failed counts.
inline const QString kAutoTotalsOption = QStringLiteral("auto_totals");
// The settings the last 总分排名 ran with, which that recomputing uses.
inline const QString kRankSettingsOption = QStringLiteral("rank_settings");
// Keyboard entry passes over records whose student number is not a number.
inline const QString kPassOverOddNumbersOption = QStringLiteral("entry_pass_over_odd_numbers");

// The stored value, or fallback when there is none (or the book cannot say).
QVariant bookOption(const Db& db, const QString& name, const QVariant& fallback = {});
bool setBookOption(Db& db, const QString& name, const QVariant& value, QString* error = nullptr);

}  // namespace velmora

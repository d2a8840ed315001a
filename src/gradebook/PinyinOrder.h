#pragma once

#include <QString>

namespace velmora {

class Db;

// The name under which a connection orders text in pinyin (ORDER BY x COLLATE pinyin).
inline const QString kPinyinCollation = QStringLiteral("pinyin");

// Teaches the connection the pinyin order (see pinyinCollator). Idempotent.
bool addPinyinCollation(Db& db, QString* error = nullptr);

}  // namespace velmora

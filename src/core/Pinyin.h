#pragma once

#include <QCollator>
#include <QString>

namespace velmora {

// The first letters of a text's pinyin, lower case: "张三" gives "zs", "李A娜"
// gives "lan". Latin letters and digits stand for themselves; anything else
// (blanks, marks) is left out. A character with several readings gets the one
// ICU's transliteration gives.
QString pinyinInitials(const QString& text);

// Chinese ordered as a Chinese dictionary orders it, by pinyin (ICU's collation
// for Chinese); numbers inside names compare as numbers.
QCollator pinyinCollator();

}  // namespace velmora

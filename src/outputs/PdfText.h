#pragma once

#include <QByteArray>

namespace velmora {

// A PDF font's ToUnicode map (a CMap) with the characters a reader copies and
// searches put right: a CJK font draws 高 and the Kangxi radical ⾼ with one glyph,
// and a writer that picks the lowest code for each glyph maps the glyph to the
// radical, so "高二" is found as "⾼⼆". Each such code becomes the ideograph it
// stands for; every other line of the map is kept as it is.
QByteArray ideographsInToUnicodeMap(const QByteArray& cmap);

}  // namespace velmora

#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace velmora {

// The number at the start of a text, read the way every box, clipboard line and
// report cell of the program is read: blanks, tabs and line feeds are ignored
// wherever they stand before or inside the number; an optional sign, digits with
// an optional point and an optional exponent follow; anything else ends it; a text
// that does not start with a number gives 0.
double leadingNumber(const QString& text);

// Whether the text starts with a number in the sense of leadingNumber (so that
// "abc" and "" can be told apart from "0").
bool startsWithNumber(const QString& text);

// A mark as a teacher types it into a cell, a box or a pasted block: the text
// without the blanks around it, read in the C locale (never the machine's);
// nothing when it is no number. Infinity and NaN come back as read, for each
// caller to refuse in its own words.
std::optional<double> typedMarkNumber(const QString& text);

// A computed value stored into a whole-number column or setting: nearest whole
// number, a half going to the even neighbour (84.5 -> 84, 85.5 -> 86).
double roundHalfEven(double value);

// roundHalfEven, then checked against the range of a 32-bit column or 16-bit
// setting. Returns false when the value does not fit.
bool toInt32(double value, int32_t* out);
bool toInt16(double value, int16_t* out);

// A cell of a foreign file that holds only a number typed in full-width characters
// (a Chinese input method in full-width mode: ９５, ８７．５, －３, ＋１２), as the
// same number in plain ASCII; any other text, and a number mixed with words, as it is.
QString halfWidthNumber(const QString& text);

// A whole number written in plain decimal (no grouping, never the machine's locale).
QString decimalText(long long value);

}  // namespace velmora

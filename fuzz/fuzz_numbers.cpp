// The number reading every box, clipboard line and report cell goes through.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "FuzzText.h"
#include "core/Numbers.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString t = fuzz::text(data, size);
    const double value = leadingNumber(t);
    if (!startsWithNumber(t) && value != 0) std::abort();  // no number reads as 0
    const double whole = roundHalfEven(value);
    if (std::isfinite(value) && (whole != std::floor(whole) || std::fabs(whole - value) > 0.5)) std::abort();
    int32_t i32 = 0;
    int16_t i16 = 0;
    if (toInt32(value, &i32) && double(i32) != whole) std::abort();
    if (toInt16(value, &i16) && double(i16) != whole) std::abort();
    // Plain decimal reads back as the same whole number.
    if (std::isfinite(value) && std::fabs(value) < 9e15) {
        const long long n = static_cast<long long>(whole);
        if (leadingNumber(decimalText(n)) != double(n)) std::abort();
    }
    // A full-width number in a foreign cell comes out as plain ASCII that reads as
    // a number, and folding it again changes nothing.
    const QString folded = halfWidthNumber(t);
    if (folded != t && (!startsWithNumber(folded) || halfWidthNumber(folded) != folded ||
                        std::any_of(folded.begin(), folded.end(), [](QChar c) { return c.unicode() > 127; })))
        std::abort();
    return 0;
}

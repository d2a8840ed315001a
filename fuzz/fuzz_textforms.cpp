// The text forms of numbers, dates and widths the reports are made of.
#include <QDate>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "FuzzText.h"
#include "core/Numbers.h"
#include "stats/TextForms.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Eight bytes are needed for the double, and the same guard covers the reads of data[0] to
    // data[4]; shorter inputs run only the text checks below.
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        for (Precision p : {Precision::Single, Precision::Double}) {
            const QString spaced = spacedNumberText(value, p);
            const QString plain = numberText(value, p);
            // A finite value in the double form reads back within its 15 digits.
            if (p == Precision::Double && std::isfinite(value) && std::fabs(value) > 1e-290 &&
                std::fabs(value) < 1e290) {
                // The allowance grows with the value: 1000 may read back at most 1e-11 off.
                for (const QString& s : {spaced, plain})
                    if (std::fabs(leadingNumber(s) - value) > std::fabs(value) * 1e-14) std::abort();
            }
        }
        percentText(value);
        // Three bytes give day numbers from 0 to 16777215.
        const QDate day = QDate::fromJulianDay(qint64(data[0]) << 16 | qint64(data[1]) << 8 | data[2]);
        if (day.isValid() && dateText(day).size() != 8) std::abort();
        cellPadding(int(int8_t(data[3])), int(int8_t(data[4])));
    }
    const QString t = fuzz::text(data, size);
    const int width = displayWidth(t);
    if (width < 0 || width > 2 * t.size()) std::abort();
    // A text that isn't empty must leave something in GBK, so characters without a mapping may not
    // simply vanish.
    if (t.isEmpty() != toGbk(t).isEmpty()) std::abort();
    return 0;
}

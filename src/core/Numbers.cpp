/*
 * Turns text into numbers and fits computed numbers into whole-number storage. leadingNumber and
 * startsWithNumber share one scanner, numberPrefix, so they agree on what counts as a number;
 * typedMarkNumber is stricter and takes the whole trimmed text or nothing. toInt32 and toInt16
 * both round through roundHalfEven before they test the range. Nothing here keeps state between
 * calls.
 */
#include "core/Numbers.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace velmora {

namespace {

bool skipped(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// The characters of the leading number with the skipped characters taken out;
// empty when the text does not start with a number.
std::string numberPrefix(const QString& text) {
    // Blanks are dropped first, so "1 2.5" scans as 12.5. The first character outside ASCII ends
    // the text, so full-width digits count only after halfWidthNumber has converted them.
    std::string compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (skipped(c)) continue;
        if (c.unicode() > 127) break;
        compact.push_back(static_cast<char>(c.unicode()));
    }
    size_t i = 0;
    const size_t n = compact.size();
    std::string out;
    if (i < n && (compact[i] == '+' || compact[i] == '-')) out.push_back(compact[i++]);
    bool digits = false;
    while (i < n && std::isdigit(static_cast<unsigned char>(compact[i]))) {
        out.push_back(compact[i++]);
        digits = true;
    }
    if (i < n && compact[i] == '.') {
        out.push_back(compact[i++]);
        while (i < n && std::isdigit(static_cast<unsigned char>(compact[i]))) {
            out.push_back(compact[i++]);
            digits = true;
        }
    }
    // A sign or a point alone is no number, but "5." and ".5" are: a digit on either side of the
    // point is enough.
    if (!digits) return {};
    // The exponent is built apart and added only when it has a digit, so "3e+" reads as 3. A d is
    // rewritten as e for strtod: "2d3" gives 2000.
    if (i < n && (compact[i] == 'e' || compact[i] == 'E' || compact[i] == 'd' || compact[i] == 'D')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < n && (compact[j] == '+' || compact[j] == '-')) exponent.push_back(compact[j++]);
        bool expDigits = false;
        while (j < n && std::isdigit(static_cast<unsigned char>(compact[j]))) {
            exponent.push_back(compact[j++]);
            expDigits = true;
        }
        if (expDigits) out += exponent;
    }
    return out;
}

}  // namespace

double leadingNumber(const QString& text) {
    const std::string prefix = numberPrefix(text);
    if (prefix.empty()) return 0.0;
    const double value = std::strtod(prefix.c_str(), nullptr);
    // A number too large for a double, such as 1e999, comes back from strtod as infinity and reads
    // as 0.
    return std::isfinite(value) ? value : 0.0;
}

bool startsWithNumber(const QString& text) { return !numberPrefix(text).empty(); }

double roundHalfEven(double value) {
    // nearbyint follows the current rounding mode, which is round-to-nearest-even
    // unless someone changed it; do it by hand so no global state matters.
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5) return floor;
    if (diff > 0.5) return floor + 1.0;
    // An exact half: 84.5 has the even floor 84 and stays there, 85.5 has 85 and goes up to 86,
    // -2.5 has -3 and goes up to -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::optional<double> typedMarkNumber(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return value;
}

bool toInt32(double value, int32_t* out) {
    const double r = roundHalfEven(value);
    // The range is tested after rounding: 2147483647.4 still fits, 2147483647.5 does not. NaN and
    // infinity pass through the rounding unfinite and are refused here; *out is then left
    // untouched.
    if (!std::isfinite(r) || r < -2147483648.0 || r > 2147483647.0) return false;
    *out = static_cast<int32_t>(r);
    return true;
}

bool toInt16(double value, int16_t* out) {
    const double r = roundHalfEven(value);
    if (!std::isfinite(r) || r < -32768.0 || r > 32767.0) return false;
    *out = static_cast<int16_t>(r);
    return true;
}

QString halfWidthNumber(const QString& text) {
    const auto fullWidth = [](QChar c) { return c.unicode() >= 0xFF0B && c.unicode() <= 0xFF19; };
    if (std::none_of(text.begin(), text.end(), fullWidth)) return text;
    const QString trimmed = text.trimmed();  // the ideographic blank too
    QString ascii;
    ascii.reserve(trimmed.size());
    for (QChar c : trimmed) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19) ascii.append(QChar(u'0' + (u - 0xFF10)));
        else if (u == 0xFF0E) ascii.append(QLatin1Char('.'));
        else if (u == 0xFF0D) ascii.append(QLatin1Char('-'));
        else if (u == 0xFF0B) ascii.append(QLatin1Char('+'));
        else if (u < 128) ascii.append(c);
        else return text;
    }
    // A sign, digits, and at most one point among or after them: nothing else.
    qsizetype i = ascii.startsWith(QLatin1Char('-')) || ascii.startsWith(QLatin1Char('+')) ? 1 : 0;
    bool digits = false, point = false;
    for (; i < ascii.size(); ++i) {
        const QChar c = ascii.at(i);
        if (c.isDigit()) digits = true;
        else if (c == QLatin1Char('.') && !point) point = true;
        else return text;
    }
    return digits ? ascii : text;
}

QString decimalText(long long value) { return QString::number(value); }

}  // namespace velmora

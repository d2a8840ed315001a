#include "stats/TextForms.h"

#include <QStringView>

#include <iconv.h>
#include <cerrno>

namespace velmora {

namespace {

// One converter for the thread's lifetime: opening one per character would load
// the conversion module again and again while a report is laid out.
class GbkEncoder {
public:
    GbkEncoder() : cd_(iconv_open("GBK", "UTF-8")) {}
    ~GbkEncoder() {
        if (valid()) iconv_close(cd_);
    }
    GbkEncoder(const GbkEncoder&) = delete;
    GbkEncoder& operator=(const GbkEncoder&) = delete;

    // The GBK bytes of one code point, or empty when GBK has no such character.
    QByteArray encode(char32_t codePoint) {
        if (codePoint < 0x80) return QByteArray(1, static_cast<char>(codePoint));
        if (!valid()) return {};
        QByteArray utf8 = QString::fromUcs4(&codePoint, 1).toUtf8();
        char out[8];
        char* in = utf8.data();
        size_t inLeft = static_cast<size_t>(utf8.size());
        char* outPtr = out;
        size_t outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<size_t>(-1) || inLeft != 0) return {};
        // Some converters count an approximated character as non-reversible
        // instead of failing; such a character is not in GBK either.
        if (rc != 0) return {};
        return QByteArray(out, static_cast<qsizetype>(outPtr - out));
    }

private:
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

GbkEncoder& encoder() {
    thread_local GbkEncoder instance;
    return instance;
}

bool isLoneSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

template <typename Visit>
void forEachCodePoint(const QString& text, Visit visit) {
    for (char32_t c : QStringView(text).toUcs4()) visit(c);
}

}  // namespace

int displayWidth(const QString& text) {
    int width = 0;
    forEachCodePoint(text, [&width](char32_t c) {
        if (c < 0x80 || isLoneSurrogate(c)) {
            ++width;
            return;
        }
        const QByteArray bytes = encoder().encode(c);
        width += bytes.isEmpty() ? 1 : static_cast<int>(bytes.size());
    });
    return width;
}

QByteArray toGbk(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    forEachCodePoint(text, [&out](char32_t c) {
        const QByteArray bytes = isLoneSurrogate(c) ? QByteArray() : encoder().encode(c);
        out += bytes.isEmpty() ? QByteArray("?") : bytes;
    });
    return out;
}

QByteArray savedReportBytes(const QString& text) { return toGbk(text) + QByteArrayLiteral("\r\n"); }

}  // namespace velmora

#include <gtest/gtest.h>

#include "outputs/PdfText.h"

using namespace velmora;

// The map as a PDF writer leaves it: 文 and 高 taken for the radicals ⽂ (2F42) and ⾼ (2FBC).
TEST(PdfText, RadicalsInTheTextMapBecomeTheIdeographsDrawn) {
    const QByteArray cmap =
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        "3 beginbfrange\n"
        "<0000> <0000> <0000>\n"
        "<0001> <0004> [<0061> <2F42> <8BED> <2FBC> ]\n"
        "<0005> <0006> <2F00>\n"
        "<0007> <0009> <0030>\n"
        "endbfrange\n"
        "2 beginbfchar\n<000A> <2F63>\n<000B> <D840DC00>\nendbfchar\n"
        "endcmap\n";
    const QByteArray expected =
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        "3 beginbfrange\n"
        "<0000> <0000> <0000>\n"
        "<0001> <0004> [<0061> <6587> <8BED> <9AD8> ]\n"
        "<0005> <0006> [<4E00> <4E28> ]\n"  // consecutive radicals are not consecutive ideographs
        "<0007> <0009> <0030>\n"
        "endbfrange\n"
        "2 beginbfchar\n<000A> <751F>\n<000B> <D840DC00>\nendbfchar\n"
        "endcmap\n";
    EXPECT_EQ(ideographsInToUnicodeMap(cmap).toStdString(), expected.toStdString());
    const QByteArray plain = "1 beginbfrange\n<0001> <0002> [<4E00> <0031> ]\nendbfrange\n";
    EXPECT_EQ(ideographsInToUnicodeMap(plain), plain);
}

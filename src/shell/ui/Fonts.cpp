/*
 * Builds the program's Chinese fonts from ordered family lists: Qt takes the first family that is
 * installed, so the order inside a list decides the look on each system. The public functions
 * differ only in their list, except that the report font adds a style hint.
 */
#include "shell/ui/Fonts.h"

#include <QStringList>

namespace velmora {

namespace {

QFont withFamilies(const QStringList& families, double pointSize, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace

QFont songFont(double pointSize, bool bold) {
    return withFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                         QStringLiteral("Noto Sans CJK SC")},
                        pointSize, bold);
}

QFont zhongSongFont(double pointSize, bool bold) {
    return withFamilies({QStringLiteral("华文中宋"), QStringLiteral("STZhongsong"), QStringLiteral("Noto Serif CJK SC"),
                         QStringLiteral("Noto Sans CJK SC")},
                        pointSize, bold);
}

QFont reportFont(double pointSize) {
    QFont font = withFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans Mono CJK SC"),
                               QStringLiteral("Noto Sans Mono CJK SC Regular")},
                              pointSize, false);
    // Steers Qt towards a fixed-pitch substitute when it finds none of the listed families.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

}  // namespace velmora

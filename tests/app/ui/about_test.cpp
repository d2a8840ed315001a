#include <gtest/gtest.h>
#include <QLabel>
#include <QStandardPaths>

#include "app/ui/AboutBox.h"
#include "app/ui/StartPicture.h"
#include "core/Version.h"

using namespace velmora;

// Beside the described title and description: what IT staff ask a teacher for.
TEST(AboutBox, NamesTheVersionLicenceAndDataFolder) {
    AboutBox about;
    auto text = [&](const char* name) {
        auto* label = about.findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("(missing)");
    };
    EXPECT_EQ(text("lblTitle"), QStringLiteral("Velmora"));
    EXPECT_EQ(text("lblVersion"), QStringLiteral("版本：") + QStringLiteral(VELMORA_VERSION));
    EXPECT_TRUE(text("lblLicense").contains(QStringLiteral("GPL-3.0-or-later")));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(text("lblDataFolder"), QStringLiteral("数据文件夹：") + data);
}

// The window icon is the desktop's icon: every size the build drew from the SVG.
TEST(WindowIcon, HoldsTheSizesDrawnFromTheSvg) {
    const QList<QSize> sizes = StartPicture::icon().availableSizes();
    for (int side : {16, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
}

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include "app/QtTranslations.h"

using namespace velmora;

// The standard buttons of Qt's own dialogs come out in Chinese once the
// translations are loaded.
TEST(QtTranslations, StandardButtonsSpeakChinese) {
    ASSERT_TRUE(installQtTranslations(*qApp));
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open | QDialogButtonBox::Yes);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("打开"));
    EXPECT_NE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Yes"));
    // The other tests of this program see Qt as it starts.
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) delete t;
}

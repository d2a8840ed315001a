#include <gtest/gtest.h>

#include "app/ui/QtDialogs.h"

using namespace velmora;
using namespace Qt::StringLiterals;

// The type chosen in a save dialog decides the file's kind when the name has no extension.
TEST(SaveDialog, TheChosenTypeAddsItsExtension) {
    const struct {
        const char16_t* filter;
        const char16_t* typed;
        const char16_t* saved;
    } cases[] = {
        {u"Excel 工作簿 (*.xlsx)", u"/d/班级对比", u"/d/班级对比.xlsx"},
        {u"文本文件(*.txt)", u"/d/班级对比", u"/d/班级对比.txt"},
        {u"Excel 工作簿(*.xlsx)", u"/d/报告.txt", u"/d/报告.txt"},  // an extension typed is kept
        {u"PNG 图片(*.png)", u"/d.x/图", u"/d.x/图.png"},          // a dot in the folder is not one
        {u"所有文件 (*.*)", u"/d/成绩", u"/d/成绩"},
        {u"所有文件 (*)", u"/d/成绩", u"/d/成绩"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withFilterSuffix(QString::fromUtf16(c.typed), QString::fromUtf16(c.filter)),
                  QString::fromUtf16(c.saved))
            << QString::fromUtf16(c.filter).toStdString();
}

/*
 * Builds the whole dialog in its constructor: the labels and the button are created first, then
 * stacked in a layout, and the fixed size is worked out last from the filled layout. The widgets
 * are children of the dialog, so Qt deletes them with it.
 */
#include "app/ui/AboutBox.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "core/Version.h"
#include "shell/ui/Fonts.h"

namespace velmora {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("cjfrmAbout"));
    setWindowTitle(QStringLiteral("Velmora"));
    // Modeless, so a caller that uses show() leaves the other windows usable.
    setModal(false);
    auto* title = new QLabel(QStringLiteral("Velmora"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(songFont(21.75, true));
    title->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128);"));
    auto* description = new QLabel(
        QStringLiteral("Velmora 是教师记录学生成绩的成绩册。任课教师、班主任、教研组和年级组之间可以方便地"
                       "传递、汇总和分析成绩；试卷不必按顺序，输入学号即可快速录入成绩；平均分、总评分、"
                       "分数段、名次和不及格科目数一算即得；单科和各科成绩可作全面的统计分析；成绩册可导出到"
                       "电子表格；多个班级、多个科目的统计可以合计和分组小计；统计结果可保存为文字处理文档，"
                       "便于编辑和打印。"),
        this);
    description->setObjectName(QStringLiteral("lblDescription"));
    // Wrapping also makes the label report a height for a given width, which the size at the end
    // is worked out from.
    description->setWordWrap(true);
    description->setStyleSheet(QStringLiteral("color: rgb(32, 32, 32);"));
    description->setFont(songFont(10.5));
    // What IT staff ask for when something goes wrong: which version, under
    // which licence, and where the program keeps the teacher's own data.
    const QString dataFolder =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // Each pair is the label's object name and its text; the order here is the order on screen.
    const QList<std::pair<QString, QString>> facts = {
        {QStringLiteral("lblVersion"), QStringLiteral("版本：%1").arg(QStringLiteral(VELMORA_VERSION))},
        {QStringLiteral("lblLicense"),
         QStringLiteral("许可证：GNU 通用公共许可证第 3 版或更新版本（GPL-3.0-or-later）")},
        {QStringLiteral("lblDataFolder"), QStringLiteral("数据文件夹：%1").arg(dataFolder)},
    };
    // Kept until the layout exists, so the facts can be added below the description.
    QList<QLabel*> factLabels;
    for (const auto& [name, text] : facts) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setWordWrap(true);
        // Lets the version or the folder path be marked with the mouse and copied.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFont(songFont(10.5));
        factLabels << label;
    }
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    // The box has no answer to give, so the button only closes it; the object is deleted then only
    // if WA_DeleteOnClose was set on it.
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(description);
    for (QLabel* label : factLabels) layout->addWidget(label);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // The wrapped paragraphs decide the height; without this the box takes the
    // height of unwrapped lines and the description runs under the title.
    setFixedSize(420, layout->totalHeightForWidth(420));
}

}  // namespace velmora

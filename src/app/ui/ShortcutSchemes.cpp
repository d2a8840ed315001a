// 设置 → 快捷键: the described shortcuts (the default) or the keys most programs use.
#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>
#include <QTimer>

#include "app/RecentBooks.h"
#include "app/ui/DailyCommands.h"
#include "app/ui/MainWindow.h"

namespace velmora {

namespace {

const QString kSchemeKey = QStringLiteral("shortcutScheme");
const QString kCommon = QStringLiteral("common");
const char* const kDescribedKey = "velmoraDescribedShortcut";

// Items found by their object names: an item that does not exist is passed over,
// so the keys reach items added later by name.
struct CommonKey {
    const char* action;
    const char* key;
};
constexpr CommonKey kCommonKeys[] = {
    {"chazhao", "Ctrl+F"},       // 查找
    {"chexiao", "Ctrl+Z"},       // 撤销
    {"chongzuo", "Ctrl+Y"},      // 重做
    {"fuzhi", "Ctrl+C"},         // 复制 (a block of cells)
    {"zhantie", "Ctrl+V"},       // 粘贴
    {"exit", "Ctrl+Q"},          // 退出; Ctrl+X is then free to cut
    {"tjdk", "Ctrl+Shift+D"},    // 单科统计分析 of a single-subject book
    {"tjdk1", "Ctrl+Shift+D"},   // the same analysis; only one of the two menus is ever on
    {"tjgk", "Ctrl+Shift+G"},    // 各科统计分析
};

void applyScheme(MainWindow& window, bool common) {
    for (const CommonKey& k : kCommonKeys) {
        QAction* a = window.action(QLatin1String(k.action));
        if (!a) continue;
        // The key the item was built with is the described one.
        if (!a->property(kDescribedKey).isValid()) a->setProperty(kDescribedKey, a->shortcut());
        a->setShortcut(common ? QKeySequence(QLatin1String(k.key)) : a->property(kDescribedKey).value<QKeySequence>());
    }
}

bool savedCommon() {
    return QSettings(kSettingsOrganization, kSettingsApplication).value(kSchemeKey).toString() == kCommon;
}

}  // namespace

void installShortcutSchemes(MainWindow& window) {
    QMenu* settings = window.menu(QStringLiteral("shezhi"));
    QMenu* keys = settings->addMenu(QStringLiteral("快捷键(&J)"));
    keys->setObjectName(QStringLiteral("kuaijiejian"));
    keys->menuAction()->setObjectName(QStringLiteral("kuaijiejian"));
    auto* group = new QActionGroup(keys);
    QAction* described = keys->addAction(QStringLiteral("原有快捷键（默认）"));
    described->setObjectName(QStringLiteral("kjjYuanyou"));
    described->setToolTip(QStringLiteral("Ctrl+X 退出，Ctrl+D、Ctrl+F 单科统计分析，Ctrl+G 各科统计分析，Ctrl+Shift+F 查找"));
    QAction* common = keys->addAction(QStringLiteral("常用快捷键（Ctrl+F 查找、Ctrl+Z 撤销、Ctrl+C/V 复制粘贴、Ctrl+Q 退出）"));
    common->setObjectName(QStringLiteral("kjjChangyong"));
    common->setToolTip(QStringLiteral("统计分析改为 Ctrl+Shift+D（单科）和 Ctrl+Shift+G（各科）"));
    keys->setToolTipsVisible(true);
    for (QAction* a : {described, common}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    const bool useCommon = savedCommon();
    (useCommon ? common : described)->setChecked(true);
    applyScheme(window, useCommon);
    // Items other files add after this one get the keys as well.
    QTimer::singleShot(0, &window, [&window] { applyScheme(window, savedCommon()); });
    QObject::connect(group, &QActionGroup::triggered, &window, [&window, common](QAction* chosen) {
        const bool on = chosen == common;
        QSettings(kSettingsOrganization, kSettingsApplication).setValue(kSchemeKey, on ? kCommon : QStringLiteral("described"));
        applyScheme(window, on);
    });
}

}  // namespace velmora

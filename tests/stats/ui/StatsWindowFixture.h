#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVariantMap>

#include "MainWindowFixture.h"
#include "reports/ui/ReportWindow.h"
#include "reports/ui/ReportWindows.h"
#include "stats/ui/StatsSettingsDialog.h"

namespace velmora::test {

inline const QStringList kThreeSubjects{QStringLiteral("语文"), QStringLiteral("数学"),
                                        QStringLiteral("外语")};

// One student of a fixture book: name, class and column values.
inline QVariantMap pupil(const QString& name, const QVariantMap& values = {},
                         const QString& klass = QStringLiteral("三一班")) {
    QVariantMap row = values;
    row.insert(QStringLiteral("姓名"), name);
    row.insert(QStringLiteral("班级"), klass);
    return row;
}

// The main window with a fixed today, and the statistics windows at hand.
class StatsWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        state->clock.fix(kToday);
    }

    QString subjectsBook(const QString& name, const QList<QVariantMap>& rows = {},
                         const QStringList& subjects = kThreeSubjects) {
        return makeSubjectsBook(dir.path(name), subjects, rows);
    }
    QString singleBook(const QString& name, const QList<QVariantMap>& rows = {}) {
        return makeSingleBook(dir.path(name), rows);
    }

    // Opens a book; only the prompts after it are kept.
    void open(const QString& path) {
        MainWindowTest::open(path);
        dialogs.clear();
    }

    StatsSettingsDialog* settingsDialog() const { return loadedStatsSettings(*window); }
    // 统计设置 from the menu; the dialog it shows, or nullptr.
    StatsSettingsDialog* showSettings() {
        trigger(u"jgfenshu");
        return settingsDialog();
    }
    // 统计设置 and 确 定 as they stand: the settings made for the open book.
    void confirmSettings() {
        StatsSettingsDialog* dialog = showSettings();
        ASSERT_NE(dialog, nullptr);
        dialog->confirmButton()->click();
    }
    // Unloaded dialogs and closed windows go on the next turn of the event loop.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static QStringList texts(const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    static QList<bool> ticks(const QListWidget* list) {
        QList<bool> out;
        for (int i = 0; i < list->count(); ++i) out << (list->item(i)->checkState() == Qt::Checked);
        return out;
    }

    ReportWindow* form3() const { return window->reports().openForm3(); }

    static inline const QDate kToday{2007, 5, 7};
};

}  // namespace velmora::test

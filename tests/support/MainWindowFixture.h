/*
 * Gives each test its own state and main window, with helpers that work the window through its
 * named actions, menus and grid header. File choices come from the script in `dialogs`, so a test
 * queues its answers before it triggers the action that asks for them.
 */
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <memory>

#include "ScriptedDialogs.h"
#include "TestBooks.h"
#include "shell/AppState.h"
#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"

namespace velmora::test {

// A fresh main window for each test, with scripted dialogs and a recording
// launcher, shown on the offscreen platform.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<AppState>();
        window = std::make_unique<MainWindow>(*state, dialogs, launcher);
        window->show();
    }
    void TearDown() override {
        // The window was built on a reference to the state, so it has to go first.
        window.reset();
        state.reset();
    }

    QAction* action(const char16_t* name) const { return window->action(QString::fromUtf16(name)); }
    void trigger(const char16_t* name) { action(name)->trigger(); }
    void open(const QString& path) {
        // Queued before the trigger, or the file dialog would find no entry and count as
        // cancelled.
        dialogs.choose(path);
        trigger(u"open");
    }
    bool menuEnabled(const char16_t* name) const {
        return window->menu(QString::fromUtf16(name))->menuAction()->isEnabled();
    }
    void clickHeader(int column) { emit window->grid()->headerClicked(column); }
    template <typename T>
    T* find(const char16_t* name) const {
        // findChild() looks only below a widget, so the top-level windows themselves are compared
        // first. A window therefore wins over a child of the same name.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = top->objectName() == QString::fromUtf16(name) ? qobject_cast<T*>(top) : nullptr) return w;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = top->findChild<T*>(QString::fromUtf16(name))) return w;
        return nullptr;
    }

    TempFolder dir;
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
};

}  // namespace velmora::test

/*
 * Opens one named view of the running main window and saves that widget alone as a PNG.
 * saveScreenshot asks showView for the widget, lets pending events run and then grabs it; a null
 * widget ends the call with false. Views other than the window itself and the About box need a
 * book with a mark column, which markColumn picks before the view is opened through the program's
 * own commands.
 */
#include "app/ui/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>

#include "app/ui/EditCommands.h"
#include "app/ui/MainWindow.h"
#include "reports/ui/ReportWindow.h"
#include "reports/ui/ReportWindows.h"
#include "shell/AppState.h"

namespace velmora {

namespace {

// The column a teacher would pick: 期末 of a single-subject book, the first
// subject of an all-subjects book.
int markColumn(const RecordSet& book) {
    const int finals = book.fieldIndex(QStringLiteral("期末"));
    if (finals >= 0) return finals;
    const int name = book.fieldIndex(QStringLiteral("姓名"));
    // The first subject is taken to follow the name: with 姓名 at 3 and 5 fields this gives 4, while
    // with only 4 fields there is no mark column and it gives -1.
    return name >= 0 && name + 1 < book.fieldCount() ? name + 1 : -1;
}

QWidget* showView(MainWindow& window, const QString& view, QString* error) {
    if (view == QStringLiteral("main")) return &window;
    if (view == QStringLiteral("about")) {
        window.showAbout();
        return window.findChild<QWidget*>(QStringLiteral("cjfrmAbout"));
    }
    const AppState& state = window.state();
    const int column = markColumn(state.data1);
    if (state.bookKind == 0 || column < 0) {
        *error = QStringLiteral("the %1 view needs a grade book with marks").arg(view);
        return nullptr;
    }
    window.headerClicked(column);
    if (view == QStringLiteral("maximized")) {
        // The window as a teacher's full screen shows it, entry panel open.
        window.resize(1280, 800);
        window.action(QStringLiteral("luru"))->trigger();
        return &window;
    }
    if (view == QStringLiteral("history")) {
        EditCommands::of(window).showHistory();
        if (auto* history = window.findChild<QWidget*>(QStringLiteral("xiugaijiluWindow"))) return history;
        *error = QStringLiteral("the change history did not open");
        return nullptr;
    }
    if (view == QStringLiteral("entry")) {
        window.action(QStringLiteral("luru"))->trigger();
        if (window.entryFrame()->isVisible()) return &window;
        *error = QStringLiteral("the entry panel did not open");
        return nullptr;
    }
    // A view name not handled above ends up here as the report. The book kind decides which of the
    // two analysis commands is triggered.
    window.action(state.bookKind == 1 ? QStringLiteral("tjdk") : QStringLiteral("tjdk1"))
        ->trigger();
    if (ReportWindow* report = window.reports().openForm3()) return report;
    *error = QStringLiteral("no report was made for this book");
    return nullptr;
}

}  // namespace

const QStringList& screenshotViews() {
    static const QStringList views = {QStringLiteral("main"), QStringLiteral("entry"),
                                      QStringLiteral("report"), QStringLiteral("about"),
                                      QStringLiteral("maximized"), QStringLiteral("history")};
    return views;
}

bool saveScreenshot(MainWindow& window, const QString& view, const QString& path, QString* error) {
    QWidget* shown = showView(window, view, error);
    if (!shown) return false;
    // A window just opened can have layout and paint events waiting; without this the picture
    // could show it half laid out.
    QApplication::processEvents();
    if (shown->grab().save(path, "PNG")) return true;
    *error = QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(path));
    return false;
}

}  // namespace velmora

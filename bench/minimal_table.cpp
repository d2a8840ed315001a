// The floor the main window is measured against: the grade table of a book shown
// in a plain QTableView over Qt SQL (QSqlTableModel, which fetches rows as they
// are scrolled to), pictured like `velmora --screenshot` and closed.
// Usage: minimal_table BOOK SHOT.png
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: minimal_table BOOK SHOT.png\n");
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(arguments[1]);
    if (!db.open()) {
        std::fprintf(stderr, "minimal_table: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    QSqlTableModel model(nullptr, db);
    model.setTable(QStringLiteral("地址薄"));
    if (!model.select()) {
        std::fprintf(stderr, "minimal_table: %s\n", qPrintable(model.lastError().text()));
        return 1;
    }
    QTableView view;
    view.setModel(&model);
    view.resize(743, 483);  // the main window's grid
    view.show();
    QApplication::processEvents();
    return view.grab().save(arguments[2], "PNG") ? 0 : 1;
}

#pragma once

#include <QObject>
#include <functional>

class QAction;
class QLabel;
class QWidget;

namespace velmora {

class MainWindow;

// The main window's everyday editing beside the described one: undo and redo of
// whole operations, the change history (and clearing it), block copy and paste, deleting several
// selected students, fitting the columns, hiding the record number, the window
// that follows its size, and the book's own options (totals kept current,
// keyboard entry passing over odd student numbers).
class EditCommands : public QObject {
    Q_OBJECT
public:
    // Adds the menu items and the window's resizing; call once the menus exist.
    static void install(MainWindow& window);
    static EditCommands& of(MainWindow& window);

    // After a book was opened: the options' check marks follow the book.
    void bookOpened();
    // After marks changed inside an operation: totals and ranks follow when the
    // book asks for it (the writes join that operation).
    void marksChanged();
    // More than one selected student: one question, all removed as one operation.
    // False when the selection holds one student (the described removal runs).
    bool removeSelected();
    // Whether keyboard entry passes over student numbers that are not numbers.
    bool passOverOddNumbers() const;

    void undo() { takeBack(true); }
    void redo() { takeBack(false); }
    void copy();
    void paste();
    void showHistory();
    void fitColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EditCommands(MainWindow& window);
    void addMenuItems();
    void takeBack(bool undo);
    void rereadAt(int row);
    // After a question: the whole change log forgotten, for a book about to be shared.
    void clearHistory(QWidget* parent, const std::function<void()>& refill);
    void applyRecordNumberSwitch();
    void setOption(QAction* action, const QString& name);
    void fitEntryBox(QObject* box);

    MainWindow& window_;
    QWidget* client_;
};

}  // namespace velmora

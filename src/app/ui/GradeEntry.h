#pragma once

#include <QObject>

class QLabel;
class QLineEdit;

namespace velmora {

class MainWindow;

// After a stored entry: the number box proposes the next student number, its
// last digits selected, and takes the focus.
void proposeNextNumber(QLineEdit* number);

// Keyboard grade entry on the main window's entry panel: Enter in the number box
// finds the student, Enter in the mark box stores the mark and proposes the next
// number, a click in the number box re-binds the mark box to the chosen column.
class GradeEntry : public QObject {
    Q_OBJECT
public:
    // The window's controller, made on first use.
    static GradeEntry& of(MainWindow& window);

    void open();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit GradeEntry(MainWindow& window);
    void findStudent();
    void storeMark();
    void rebindMark();
    void showStoredMark();

    MainWindow& window_;
    QLineEdit* numberBox_;
    QLineEdit* markBox_;
    QLabel* storedMark_;
};

}  // namespace velmora

#pragma once

#include <QDialog>
#include <cstdint>

#include "app/Roster.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmora {

class MainWindow;

// The roster wizard `Form10`: after a book is created it offers four ways of
// filling in the students' numbers, classes and names. One button, Command2,
// drives every step; wizardStep says what it does next.
class RosterWizard : public QDialog {
    Q_OBJECT
public:
    // Appending: the book already has students; every way adds after them.
    explicit RosterWizard(MainWindow& window, bool appending = false);

    int16_t wizardStep() const { return wizardStep_; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildFirstPage();
    void buildNumberingPage();
    void buildNamesPage();
    void buildThreeColumnPage();
    QGroupBox* page(const QString& name, const QString& caption);
    QRadioButton* option(QGroupBox* page, const QString& name, const QString& caption,
                         const QString& tip, int left, int top, int width);
    QLineEdit* numberBox(const QString& name, const QString& label, const QString& text, int left,
                         int top);
    void showOnly(QGroupBox* page);
    void choose(int16_t step, const QString& caption);

    void next();
    void showNumberingPage();
    void fillNumbers();
    void checkNamesCopied();
    void pasteCopiedNames();
    void pasteCopiedRoster();
    void importFromBook();

    void typeByHand(int row);

    MainWindow& window_;
    bool appending_ = false;
    int16_t wizardStep_ = 1;
    RosterNumbers numbers_;
    QGroupBox* selFrame_ = nullptr;
    QGroupBox* autoFrame_ = nullptr;
    QGroupBox* nameFrame_ = nullptr;
    QGroupBox* xbxFrame_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QLineEdit* text3_ = nullptr;
    QLineEdit* text4_ = nullptr;
    QLabel* label5_ = nullptr;
    QLabel* label6_ = nullptr;
    QWidget* image2_ = nullptr;
    QPushButton* command2_ = nullptr;
};

// Shows a fresh roster wizard for the book just bound to the main window, or,
// appending, for the open book that already has students.
void showRosterWizard(MainWindow& window, bool appending = false);

}  // namespace velmora

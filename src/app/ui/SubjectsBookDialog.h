#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;

namespace velmora {

class MainWindow;

// The dialog `dorForm2` of 各科成绩册: a ready-made book for a school year, or a
// subject list composed by hand. It stays loaded (hidden) after a creation, so
// showing it again presents the same choices; 取消 unloads it.
class SubjectsBookDialog : public QDialog {
    Q_OBJECT
public:
    explicit SubjectsBookDialog(MainWindow& window);

    QStringList subjectList() const;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QGroupBox* buildTemplateFrame();
    QGroupBox* buildCustomFrame();
    void chooseWay(bool templates);
    void addSubject();
    void removeSubject();
    void create();

    MainWindow& window_;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame2_ = nullptr;
    QComboBox* combo1_ = nullptr;
    QComboBox* combo2_ = nullptr;
    QListWidget* list1_ = nullptr;
};

}  // namespace velmora

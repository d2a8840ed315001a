#pragma once

#include <QDialog>
#include <QList>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velmora {

struct AppState;
class UserDialogs;
class ReportWindows;

// `Form8` 分组小计设置: the user ticks report columns into groups; 确定 replaces the
// report table with one 小计 column per group and shows it in xjForm. The groups
// live only while the dialog is open.
class SubtotalDialog : public QDialog {
    Q_OBJECT
public:
    // A group text holds one digit per column, so only columns 0 to 8 can be offered.
    static constexpr int kGroupableColumns = 9;

    SubtotalDialog(AppState& state, UserDialogs& dialogs, ReportWindows& windows, QWidget* owner);

    void centreOn(const QWidget* owner);

    QListWidget* columnList() const { return list1_; }
    QListWidget* groupList() const { return list2_; }

private:
    void fillColumns();
    void buildGroup();
    void deleteGroup();
    void confirm();

    AppState& state_;
    UserDialogs& dialogs_;
    ReportWindows& windows_;
    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame2_ = nullptr;
    QListWidget* list1_ = nullptr;
    QListWidget* list2_ = nullptr;
    QLabel* moreColumns_ = nullptr;
};

}  // namespace velmora

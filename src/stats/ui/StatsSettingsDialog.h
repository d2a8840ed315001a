#pragma once

#include <QDialog>
#include <QList>
#include <cstdint>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace velmora {

class RecordSet;
struct StatsSettings;
class UserDialogs;

// `cjszForm` 统计设置: the marks, the scope and, for an all-subjects book, the
// subjects of the total and of passing. It is filled once when it is loaded; 确定
// only hides it, so the next showing presents the same choices, and 取消 unloads
// it, so the next showing fills it again from the book that is open then.
class StatsSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // settings: the shared statistics settings it edits; book: the open book.
    StatsSettingsDialog(StatsSettings& settings, RecordSet& book, UserDialogs& dialogs, QWidget* owner);

    // Fills both lists from the open book. False when no book is open: the message
    // has been shown and the dialog is to be unloaded without being shown.
    // bookKind: 1 single-subject, 6 all-subjects.
    bool fill(int16_t bookKind);
    void centreOn(const QWidget* owner);
    // Unloaded dialogs linger until the event loop deletes them; they no longer count.
    bool unloaded() const { return unloaded_; }

    QGroupBox* totalFrame() const { return frame1_; }
    QGroupBox* passFrame() const { return frame2_; }
    QListWidget* totalList() const { return list1_; }
    QListWidget* passList() const { return list2_; }
    QLineEdit* passBox() const { return text1_; }
    QLineEdit* excellentBox() const { return text2_; }
    QRadioButton* allStudentsOption() const { return option1_; }
    QRadioButton* formalStudentsOption() const { return option2_; }
    QPushButton* confirmButton() const { return command1_; }
    QPushButton* cancelButton() const { return command2_; }

    // The close box and Esc unload the dialog as 取消 does.
    void reject() override;

private:
    void build();
    QListWidget* makeSubjectList(QGroupBox* frame);
    void confirm();
    void unload();
    // In a book with 考试设置 the two marks show its lines, read-only.
    void showExamLines(const QStringList& subjects);

    StatsSettings& settings_;
    RecordSet& book_;
    UserDialogs& dialogs_;
    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame2_ = nullptr;
    QListWidget* list1_ = nullptr;
    QListWidget* list2_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    bool unloaded_ = false;
    bool examLines_ = false;
};

// The settings dialog of this window (the main window) while it is loaded (shown or hidden),
// or nullptr.
StatsSettingsDialog* loadedStatsSettings(const QWidget& window);

}  // namespace velmora

#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "collect/CollectBook.h"
#include "collect/Merge.h"

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace velmora {
class UserDialogs;
}

namespace velmora::collect {

// 发出成绩收集表: from which books (the open one, and the rest of its year group
// where the teacher adds them), which subjects, which classes, and the form.
class PacketDialog : public QDialog {
    Q_OBJECT
public:
    // Reads a book the teacher adds; false with a sentence saying why it cannot be.
    using Reader = std::function<bool(const QString& path, BookOutline* out, QString* error)>;
    // books.first() is the open book and stays in the list.
    PacketDialog(QList<BookOutline> books, Reader read, UserDialogs& dialogs, QWidget* parent = nullptr);
    QStringList books() const;
    QStringList subjects() const;
    // Empty when every class is ticked.
    QStringList classes() const;
    bool asWorkbook() const;

    // What 添加成绩册… does with the files chosen (each refused one is explained).
    void addBooks(const QStringList& paths);

private:
    void showBooks();
    void enable();
    QList<BookOutline> books_;
    Reader read_;
    UserDialogs& dialogs_;
    QListWidget* bookList_;
    QPushButton* remove_;
    QListWidget* subjects_;
    QListWidget* classes_;
    QRadioButton* workbook_;
    QPushButton* ok_;
};

// 收回成绩收集表: what the merge will write, and each conflict to decide.
class MergeDialog : public QDialog {
    Q_OBJECT
public:
    explicit MergeDialog(MergePlan plan, QWidget* parent = nullptr);
    // The plan with the teacher's choices.
    const MergePlan& plan() const { return plan_; }
    // Sets every decision (as the two buttons do).
    void chooseAll(Choice choice);

private:
    void showChoices();
    MergePlan plan_;
    QTableWidget* table_;
    QLabel* count_;
};

}  // namespace velmora::collect

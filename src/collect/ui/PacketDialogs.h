#pragma once

#include <QDialog>
#include <QStringList>

#include "collect/Merge.h"

class QLabel;
class QListWidget;
class QRadioButton;
class QTableWidget;

namespace velmora::collect {

// 发出成绩收集表: which subjects, which classes, and the packet's form.
class PacketDialog : public QDialog {
    Q_OBJECT
public:
    PacketDialog(const QStringList& subjects, const QStringList& classes, QWidget* parent = nullptr);
    QStringList subjects() const;
    // Empty when every class is ticked.
    QStringList classes() const;
    bool asWorkbook() const;

private:
    void check();
    QListWidget* subjects_;
    QListWidget* classes_;
    QRadioButton* workbook_;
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

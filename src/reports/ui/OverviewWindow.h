#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace velmora {

class UserDialogs;

// 成绩概况: the report text of the open book, with 保存 (text, GBK, as the other
// reports are saved) and 关闭.
class OverviewWindow : public QWidget {
    Q_OBJECT
public:
    OverviewWindow(const QString& text, UserDialogs& dialogs, QWidget* owner = nullptr);
    QString text() const { return text_; }
    void save();

private:
    QString text_;
    UserDialogs& dialogs_;
    QString lastSaveName_;
};

}  // namespace velmora

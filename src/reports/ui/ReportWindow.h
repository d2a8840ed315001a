#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QAction;
class QPlainTextEdit;
class QToolBar;

namespace velmora {

struct AppState;
class RoomHost;
class UserDialogs;

// The statistics report window `Form3` and the group subtotal window `xjForm`.
enum class ReportWindowKind { Statistics, Subtotals };

// Toolbar button keys.
inline const QString kSaveKey = QStringLiteral("save");
inline const QString kTotalKey = QStringLiteral("heji");
inline const QString kExitKey = QStringLiteral("exit");
inline const QString kClearKey = QStringLiteral("qinchu");
inline const QString kSubtotalKey = QStringLiteral("xiaoji");

// A report window: a toolbar over a read-only text box that shows the report text
// built from the shared report table. Closing it in any way empties that table.
class ReportWindow : public QWidget {
    Q_OBJECT
public:
    ReportWindow(ReportWindowKind kind, RoomHost& host, QWidget* owner);

    ReportWindowKind kind() const { return kind_; }

    // Shows the window without blocking, or brings it forward when it is open.
    void present();
    // Replaces the whole text of the text box.
    void setText(const QString& text);
    QString text() const { return text_; }
    // present() and then setText().
    void showReport(const QString& text);

    // The toolbar button with the given key (nullptr for 小计 in xjForm).
    QAction* button(const QString& key) const { return buttons_.value(key); }
    void setButtonEnabled(const QString& key, bool enabled);
    bool buttonEnabled(const QString& key) const;

    QPlainTextEdit* textBox() const { return text1_; }

signals:
    // The window was closed (it is deleted afterwards); the report table is empty.
    void closed();
    // 小计 was pressed (Form3 only).
    void subtotalRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildToolbar(RoomHost& host);
    QAction* addButton(const QString& caption, const QString& key, const QString& tooltip);
    void save();
    void total();
    void exitWindow();
    void clearReport();
    QString totalsText(bool singleSubject) const;

    ReportWindowKind kind_;
    AppState& state_;
    UserDialogs& dialogs_;
    QToolBar* toolbar_ = nullptr;
    QPlainTextEdit* text1_ = nullptr;
    QHash<QString, QAction*> buttons_;
    QString text_;
    QString lastSaveName_;
};

}  // namespace velmora

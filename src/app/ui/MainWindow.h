#pragma once

#include <QHash>
#include <QMainWindow>

#include "shell/ui/RoomHost.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QGroupBox;

namespace velmora {

struct AppState;
class UserDialogs;
class Launcher;
class DataGrid;
class BoundBox;
class ReportWindows;

// The main window `form1`: menus, the grid over the open book, the entry panel,
// the status bar. It is a dispatcher: each menu item's work lives in its own
// file, and the logic that can live without a window lives in the core.
class MainWindow : public QMainWindow, public RoomHost {
    Q_OBJECT
public:
    MainWindow(AppState& state, UserDialogs& dialogs, Launcher& launcher, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the rooms' windows reach it by.
    QWidget* owner() override { return this; }
    AppState& state() override { return state_; }
    UserDialogs& dialogs() override { return dialogs_; }
    Launcher& launcher() override { return launcher_; }
    QAction* addMenuItem(const QString& menuName, const QString& name, const QString& caption,
                         const QString& shortcut = {}) override {
        return addItem(menu(menuName), name, caption, shortcut);
    }
    QAction* action(const QString& name) const override { return actions_.value(name); }
    QList<int> selectedRows() const override;
    bool passEditGate() override;
    bool showBook(const QString& path) override { return openBookPath(path, true); }
    ReportButtons& addReportButtons(QWidget* window, ReportButtons::Charts charts,
                                    ReportButtons::Source source) override;
    QWidget* chartView(const ChartPlan& plan, QWidget* parent) override;

    // The report windows Form3 and xjForm (made on first use).
    ReportWindows& reports();
    DataGrid* grid() const { return grid_; }
    QMenu* menu(const QString& name) const { return menus_.value(name); }
    QLabel* panel1() const { return panel1_; }
    QLabel* panel2() const { return panel2_; }
    QWidget* startPicture() const { return picture_; }

    // The entry panel and the hidden box of the column import.
    QGroupBox* entryFrame() const { return frame1_; }
    QLineEdit* nameBox() const { return text1_; }
    QLineEdit* numberBox() const { return text2_; }
    QLineEdit* markBox() const { return text3_; }
    QLineEdit* numberKeyBox() const { return text4_; }
    QLabel* columnLabel() const { return label3_; }
    QPushButton* closeEntryButton() const { return command2_; }
    BoundBox& nameBinding() const { return *nameBinding_; }
    BoundBox& markBinding() const { return *markBinding_; }
    BoundBox& numberBinding() const { return *numberBinding_; }

    // Opening (from the command line at start-up, or after the open dialog).
    void openFromCommandLine(const QString& commandLine);
    bool openBookPath(const QString& path, bool fromDialog);

    // Status bar panels.
    void setBookStatus(const QString& path);
    void setStateStatus(bool editable);

    // The editing switch put into its off state (as every opening does).
    void switchEditingOff();
    void setEditing(bool on);
    bool editingOn() const { return editing_; }

    // The book of state() is shown in the window: the menus that need one come on.
    void setBookShown();
    // The one place that decides which menus and commands can be used, from the
    // state alone (a book shown, its kind and password, the editing switch); called
    // after every change of these.
    void updateActions();

    // Grid height in twips: 7245 normally, 6090 while the entry panel is open (at
    // the described window size; a larger window gives the grid the extra room).
    void setGridHeightTwips(int height);

    // A menu item (registered under its name for action()) and a sub-menu.
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut = {});

signals:
    // A book was opened and is shown (path as given).
    void bookOpened(const QString& path);

public slots:
    void openFromDialog();
    void exitProgram();
    void toggleEditing();
    void headerClicked(int column);
    void chooseGridFont();
    void applyStyle(int style);
    void showHelp();
    void showAbout();

    // Menu items whose work lives in other files.
    void newSingleBook();
    void newSubjectsBook();
    void showLogin();
    void showPasswordDialog();
    void startGradeEntry();
    void closeGradeEntry();
    void importColumn();
    void removeStudent();
    void sortAscending();
    void sortDescending();
    void computeAverages();
    void computeOverallMarks();
    void singleSubjectAnalysis();
    void rankByTotals();
    void classAnalysis();
    void showStatsSettings();
    void showExamSettings();
    void showOverview();
    // kind is an AnalysisKind; title names the window and the prompts.
    void showYearGroupAnalysis(int kind, const QString& title);
    // 学生成绩卡 and the grid's row menu that offers it.
    void showStudentCard(int row);
    void showGridMenu(const QPoint& pos);
    // The exams a student card compares with: this exam's books and the earlier ones.
    void linkExams(const QStringList& thisExam, const QStringList& earlier);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void attachExamOverlay();
    void showGradeColumns(bool shown);
    void showAnalysisSettings();
    void buildEntryPanel();
    QMenu* addMenu(QMenu* parent, const QString& name, const QString& caption);
    void afterCellEdit();
    void showEditRefused(const QString& column, const QString& reason);

    AppState& state_;
    UserDialogs& dialogs_;
    Launcher& launcher_;
    QHash<QString, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
    DataGrid* grid_ = nullptr;
    QWidget* picture_ = nullptr;
    QLabel* panel1_ = nullptr;
    QLabel* panel2_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label3_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QLineEdit* text3_ = nullptr;
    QLineEdit* text4_ = nullptr;
    QPushButton* command2_ = nullptr;
    BoundBox* nameBinding_ = nullptr;
    BoundBox* markBinding_ = nullptr;
    BoundBox* numberBinding_ = nullptr;
    QWidget* about_ = nullptr;
    bool bookShown_ = false;
    bool editing_ = false;
};

}  // namespace velmora

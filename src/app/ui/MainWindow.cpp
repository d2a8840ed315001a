/*
 * Builds the grade-book window and routes its commands. The constructor places the grid, the entry
 * panel and the start picture on one central widget, builds the menus, lets other modules install
 * their commands, and then calls updateActions to set what can be used. addMenu and addItem
 * register everything by name, and those names are how menus and actions are found later. A click
 * on a grid header stores the chosen column in the shared AppState and points the mark box at it.
 * An application-wide event filter, removed in the destructor, keeps Ctrl+X for leaving the
 * program.
 */
#include "app/ui/MainWindow.h"
#include "app/ui/ItemCommands.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include "app/ui/BoundBox.h"
#include "app/ui/DataGrid.h"
#include "app/ui/DailyCommands.h"
#include "app/ui/EditCommands.h"
#include "shell/ui/Launcher.h"
#include "app/ui/LegacyBook.h"
#include "app/ui/StartPicture.h"
#include "assign/ui/AssignCommands.h"
#include "collect/ui/CollectMenu.h"
#include "exchange/ui/ExportMenu.h"
#include "import/ui/ImportMenu.h"
#include "outputs/ui/ChartPictures.h"
#include "outputs/ui/OutputCommands.h"
#include "outputs/ui/ReportOutputs.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"

namespace velmora {

namespace {

// Two captions of one action: updateActions shows the one that says what the next click will do,
// so 禁止编辑 appears while editing is on.
const QString kEditOn = QStringLiteral("编辑成绩册(&E)");
const QString kEditOff = QStringLiteral("禁止编辑(&E)");
// The grid's normal size in twips, 1440 to the inch. At 96 dots per inch, 15 twips make a pixel,
// which gives 743 by 483 pixels.
constexpr int kGridWidth = 11145;
constexpr int kGridHeight = 7245;

// Widgets that take their font when their panel is first shown: laying out a
// text box's text reads the font's files, and the entry panel stays closed in
// most sessions.
class FontWhenShown : public QObject {
public:
    // The panel becomes the parent and so deletes this object; the widgets in the list must live
    // as long as the panel can still be shown for the first time.
    FontWhenShown(QWidget* panel, QList<QWidget*> widgets, const QFont& font)
        : QObject(panel), widgets_(std::move(widgets)), font_(font) {
        panel->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // ShowToParent is sent when the panel itself is shown, even if its window is still hidden.
        if (event->type() == QEvent::ShowToParent) {
            for (QWidget* w : widgets_) w->setFont(font_);
            // The filter works once: a font set after the first showing is not overwritten by a
            // later one.
            watched->removeEventFilter(this);
        }
        // False lets the panel go on to handle the event itself.
        return false;
    }

private:
    QList<QWidget*> widgets_;
    QFont font_;
};

}  // namespace

MainWindow::MainWindow(AppState& state, UserDialogs& dialogs, Launcher& launcher, QWidget* parent)
    : QMainWindow(parent), state_(state), dialogs_(dialogs), launcher_(launcher) {
    setObjectName(QStringLiteral("form1"));
    setWindowTitle(kAppTitle);
    setWindowIcon(StartPicture::icon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    auto* client = new QWidget(this);
    // The size is fixed only while the window is being built, so that sizeHint() below works from
    // exactly this area.
    client->setFixedSize(twips(kGridWidth), twips(kGridHeight));
    setCentralWidget(client);

    grid_ = new DataGrid(state_.data1, client);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setGeometry(0, 0, twips(kGridWidth), twips(kGridHeight));
    connect(grid_, &DataGrid::headerClicked, this, &MainWindow::headerClicked);
    // This is tied to the delegate in place now; another delegate set on the view later would not
    // reach afterCellEdit. The view connected to its delegate first, so its own handling of the
    // commit runs before this slot.
    connect(grid_->view()->itemDelegate(), &QAbstractItemDelegate::commitData, this, &MainWindow::afterCellEdit);
    connect(&state_.data1, &RecordSet::editRefused, this, &MainWindow::showEditRefused);
    grid_->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_->view(), &QWidget::customContextMenuRequested, this, &MainWindow::showGridMenu);
    attachExamOverlay();

    buildEntryPanel();

    picture_ = new StartPicture(client);
    picture_->setObjectName(QStringLiteral("Picture1"));
    picture_->setGeometry(0, 0, twips(kGridWidth), twips(kGridHeight));
    // The picture covers the same rectangle as the grid and is raised last, so it hides both the
    // grid and the entry panel until it is taken away.
    picture_->raise();

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    panel1_ = new QLabel(bar);
    panel1_->setObjectName(QStringLiteral("panel1"));
    panel2_ = new QLabel(bar);
    panel2_->setObjectName(QStringLiteral("panel2"));
    panel2_->setMinimumWidth(200);
    bar->addWidget(panel1_, 1);
    bar->addWidget(panel2_, 0);
    setStatusBar(bar);

    // The menus come before the install calls, so that a command looking up a menu or action by
    // name finds it registered.
    buildMenus();
    installFindCommands(*this);
    installRecentBooks(*this);
    installAddStudents(*this);
    installShortcutSchemes(*this);
    addAssignCommands(*this);
    installEncryptCommands(*this);

    // Start-up: the defaults of the statistics, and the menus that need a book off.
    state_.settings.passScore = 60;
    state_.settings.excellentScore = 80;
    state_.settings.countScope = 1;
    // updateActions uses the pointers it looks up without a null check, so each name in it, such
    // as mima or Excel, must be registered before this first call.
    updateActions();

    // It starts at the described size and may grow from there.
    const QSize start = sizeHint();
    // The old fixed size stays as the minimum and only the upper limit is lifted, so the window
    // can grow but the central area cannot shrink below its starting size.
    client->setMinimumSize(client->size());
    client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(start);
    EditCommands::install(*this);
    // Installed on the application rather than on one widget, because the key events to be caught
    // go to whichever widget has the focus, including cell editors created later.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // Taken off first, so events sent during the teardown no longer pass through this window's
    // filter.
    qApp->removeEventFilter(this);
    // A cell still being edited is committed while the grid goes; the window is no
    // longer there to hear it.
    disconnect(grid_->view()->itemDelegate(), nullptr, this, nullptr);
}

// A null parent puts the menu in the menu bar, otherwise it becomes a sub-menu. The menu and its
// menuAction share one name, and updateActions enables a whole menu through that action.
QMenu* MainWindow::addMenu(QMenu* parent, const QString& name, const QString& caption) {
    QMenu* m = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    menus_.insert(name, m);
    return m;
}

// An empty shortcut leaves the item without one. Names must be unique: a second insert under the
// same name replaces the first, and action() would then return only the later item although both
// stay in their menus.
QAction* MainWindow::addItem(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(QKeySequence(shortcut));
        a->setShortcutContext(Qt::WindowShortcut);
    }
    actions_.insert(name, a);
    return a;
}

// Items appear in the order they are added, so moving a line here moves the entry on screen.
// addMenuItem can find a menu only after addMenu has registered it, so each menu is created before
// anything is added to it.
void MainWindow::buildMenus() {
    QMenu* file = addMenu(nullptr, QStringLiteral("file"), QStringLiteral("文件(&F)"));
    QMenu* create = addMenu(file, QStringLiteral("new"), QStringLiteral("新建(&N)"));
    connect(addItem(create, QStringLiteral("newdk"), QStringLiteral("单科成绩册(&D)")), &QAction::triggered, this,
            &MainWindow::newSingleBook);
    connect(addItem(create, QStringLiteral("newgk"), QStringLiteral("各科成绩册(&G)")), &QAction::triggered, this,
            &MainWindow::newSubjectsBook);
    connect(addItem(file, QStringLiteral("open"), QStringLiteral("打开(&O)"), QStringLiteral("Ctrl+O")),
            &QAction::triggered, this, &MainWindow::openFromDialog);
    file->addSeparator();
    addExportCommands(*this);
    addImportCommands(*this);
    connect(addItem(file, QStringLiteral("xiaoti"), QStringLiteral("导入小题分…")), &QAction::triggered, this,
            [this] { importItemSheet(*this); });
    addCollectCommands(*this);
    addOutputCommands(*this);
    connect(addItem(file, QStringLiteral("user"), QStringLiteral("高级登录")), &QAction::triggered, this,
            &MainWindow::showLogin);
    file->addSeparator();
    connect(addItem(file, QStringLiteral("exit"), QStringLiteral("退出(&X)"), QStringLiteral("Ctrl+X")),
            &QAction::triggered, this, &MainWindow::exitProgram);

    QMenu* edit = addMenu(nullptr, QStringLiteral("edit"), QStringLiteral("编辑(&E)"));
    connect(addItem(edit, QStringLiteral("luru"), QStringLiteral("成绩录入(&L)"), QStringLiteral("Ctrl+L")),
            &QAction::triggered, this, &MainWindow::startGradeEntry);
    connect(addItem(edit, QStringLiteral("daoru"), QStringLiteral("成绩导入(&D)"), QStringLiteral("Ctrl+R")),
            &QAction::triggered, this, &MainWindow::importColumn);
    edit->addSeparator();
    connect(addItem(edit, QStringLiteral("bianjichenji"), kEditOn, QStringLiteral("Ctrl+E")), &QAction::triggered,
            this, &MainWindow::toggleEditing);
    QAction* remove = addItem(edit, QStringLiteral("delstudent"), QStringLiteral("删除学生(&F)"));
    connect(remove, &QAction::triggered, this, &MainWindow::removeStudent);
    edit->addSeparator();
    connect(addItem(edit, QStringLiteral("xiaotiluru"), QStringLiteral("小题分录入…")), &QAction::triggered, this,
            [this] { startItemEntry(*this); });
    connect(addItem(edit, QStringLiteral("ximubiao"), QStringLiteral("试题与双向细目表…")), &QAction::triggered, this,
            [this] { editQuestionTable(*this); });

    QMenu* look = addMenu(nullptr, QStringLiteral("look"), QStringLiteral("视图(&S)"));
    connect(addItem(look, QStringLiteral("font"), QStringLiteral("设置字体(&F)")), &QAction::triggered, this,
            &MainWindow::chooseGridFont);
    const QStringList styleNames = {QStringLiteral("fh1"), QStringLiteral("fg2"), QStringLiteral("fg3"),
                                    QStringLiteral("fg4"), QStringLiteral("fg5")};
    // Styles count from 1 while the list counts from 0: i = 0 gives the item fh1, the caption 风格1
    // and applyStyle(1). The lambda copies i, since the loop variable is gone when the item is
    // clicked.
    for (int i = 0; i < styleNames.size(); ++i) {
        connect(addItem(look, styleNames[i], QStringLiteral("风格%1").arg(i + 1)), &QAction::triggered, this,
                [this, i] { applyStyle(i + 1); });
    }
    look->addSeparator();
    QAction* letters = addItem(look, QStringLiteral("dengji"), QStringLiteral("显示等级列(&J)"));
    letters->setCheckable(true);
    // toggled also fires when code changes the check mark, so the columns follow the mark however
    // it is set; triggered would follow only the user.
    connect(letters, &QAction::toggled, this, &MainWindow::showGradeColumns);

    QMenu* stats = addMenu(nullptr, QStringLiteral("tj"), QStringLiteral("统计(&T)"));
    connect(addItem(stats, QStringLiteral("px1"), QStringLiteral("排序（降）")), &QAction::triggered, this,
            &MainWindow::sortDescending);
    connect(addItem(stats, QStringLiteral("pa2"), QStringLiteral("排序（升）")), &QAction::triggered, this,
            &MainWindow::sortAscending);
    stats->addSeparator();
    QMenu* single = addMenu(stats, QStringLiteral("dk"), QStringLiteral("单科成绩(&D)"));
    connect(addItem(single, QStringLiteral("pj"), QStringLiteral("平均分(&P)")), &QAction::triggered, this,
            &MainWindow::computeAverages);
    connect(addItem(single, QStringLiteral("zp"), QStringLiteral("总平分(&Z)")), &QAction::triggered, this,
            &MainWindow::computeOverallMarks);
    connect(addItem(single, QStringLiteral("tjdk"), QStringLiteral("单科统计分析(&F)"), QStringLiteral("Ctrl+D")),
            &QAction::triggered, this, &MainWindow::singleSubjectAnalysis);
    QMenu* all = addMenu(stats, QStringLiteral("gk"), QStringLiteral("各科成绩(&G)"));
    connect(addItem(all, QStringLiteral("zf"), QStringLiteral("总分排名(&M)")), &QAction::triggered, this,
            &MainWindow::rankByTotals);
    connect(addItem(all, QStringLiteral("tjgk"), QStringLiteral("各科统计分析(&G)"), QStringLiteral("Ctrl+G")),
            &QAction::triggered, this, &MainWindow::classAnalysis);
    // Runs the same analysis as tjdk in the menu dk, but needs its own name, or it would replace
    // that entry in actions_. Its shortcut differs too, as one key on two enabled actions would be
    // ambiguous.
    connect(addItem(all, QStringLiteral("tjdk1"), QStringLiteral("单科统计分析(&D)"), QStringLiteral("Ctrl+F")),
            &QAction::triggered, this, &MainWindow::singleSubjectAnalysis);
    stats->addSeparator();
    connect(addItem(stats, QStringLiteral("shijuan"), QStringLiteral("试卷分析…")), &QAction::triggered, this,
            [this] { showItemAnalysis(*this); });
    connect(addItem(stats, QStringLiteral("gaikuang"), QStringLiteral("成绩概况(&K)")), &QAction::triggered, this,
            &MainWindow::showOverview);
    stats->addSeparator();
    // The position in this table is the kind passed to showYearGroupAnalysis, so the rows must
    // keep the order of AnalysisKind, and the loop bound must match their number.
    const std::pair<const char*, const char16_t*> yearGroup[] = {{"banjiduibi", u"班级对比…"}, {"biaozhunfen", u"标准分…"},
                                                                {"jinbu", u"进步分析…"}, {"zhongdian", u"重点学生…"},
                                                                {"zhiliang", u"质量分析…"}};
    for (int kind = 0; kind < 5; ++kind) {
        const QString caption = QString::fromUtf16(yearGroup[kind].second);
        // chopped(1) drops the closing ellipsis for the window title: 班级对比… becomes 班级对比.
        connect(addItem(stats, QLatin1String(yearGroup[kind].first), caption), &QAction::triggered, this,
                [this, kind, caption] { showYearGroupAnalysis(kind, caption.chopped(1)); });
    }

    QMenu* settings = addMenu(nullptr, QStringLiteral("shezhi"), QStringLiteral("设置(&Z)"));
    connect(addItem(settings, QStringLiteral("jgfenshu"), QStringLiteral("统计设置(&T)")), &QAction::triggered, this,
            &MainWindow::showStatsSettings);
    QAction* password = addItem(settings, QStringLiteral("mima"), QStringLiteral("设置密码(&M)"));
    connect(password, &QAction::triggered, this, &MainWindow::showPasswordDialog);
    connect(addItem(settings, QStringLiteral("kaoshi"), QStringLiteral("考试设置(&K)")), &QAction::triggered, this,
            &MainWindow::showExamSettings);
    connect(addItem(settings, QStringLiteral("fenxi"), QStringLiteral("分析设置(&F)…")), &QAction::triggered, this,
            &MainWindow::showAnalysisSettings);

    QMenu* help = addMenu(nullptr, QStringLiteral("bz"), QStringLiteral("帮助(&H)"));
    connect(addItem(help, QStringLiteral("bz1"), QStringLiteral("帮助(&H)")), &QAction::triggered, this,
            &MainWindow::showHelp);
    connect(addItem(help, QStringLiteral("gy"), QStringLiteral("关于(&A)...")), &QAction::triggered, this,
            &MainWindow::showAbout);
}

// Creates the panel hidden. The name, mark and hidden number boxes are bound to the current record
// of data1, while text2_ has no binding and can hold a typed number without touching a record.
void MainWindow::buildEntryPanel() {
    QWidget* client = centralWidget();
    frame1_ = new QGroupBox(client);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setGeometry(twips(840), twips(6120), twips(4335), twips(975));
    constexpr auto place = placeTwips;
    const QFont labelFont = zhongSongFont(15, true);
    const QFont boxFont = songFont(14.25, true);
    label1_ = new QLabel(QStringLiteral("姓  名"), frame1_);
    place(label1_, QStringLiteral("Label1"), 360, 120, 975, 375);
    label2_ = new QLabel(QStringLiteral(" 学号"), frame1_);
    place(label2_, QStringLiteral("Label2"), 1560, 120, 1095, 375);
    label3_ = new QLabel(frame1_);
    // Wider than the panel's other labels so four-character subject names show whole.
    place(label3_, QStringLiteral("Label3"), 3000, 120, 1300, 375);
    for (QLabel* l : {label1_, label2_, label3_}) l->setFont(labelFont);
    text1_ = new QLineEdit(frame1_);
    place(text1_, QStringLiteral("Text1"), 240, 480, 1095, 375);
    text1_->setReadOnly(true);
    text2_ = new QLineEdit(frame1_);
    place(text2_, QStringLiteral("Text2"), 1680, 480, 855, 375);
    text3_ = new QLineEdit(frame1_);
    place(text3_, QStringLiteral("Text3"), 3000, 480, 855, 375);
    for (QLineEdit* t : {text1_, text2_, text3_}) t->setTextMargins(0, 0, 0, 0);
    // No variable is needed, as frame1_ owns the object. The box fonts are therefore not yet set
    // when this function returns.
    new FontWhenShown(frame1_, {text1_, text2_, text3_}, boxFont);
    // The button is a child of the central widget, not of frame1_, so hiding the frame does not
    // hide it; both must be shown and hidden together.
    command2_ = new QPushButton(QStringLiteral("关闭录入"), client);
    place(command2_, QStringLiteral("Command2"), 5280, 6480, 1095, 495);
    // Never placed or shown to the teacher; it exists so that numberBinding_ has a line edit to
    // work on.
    text4_ = new QLineEdit(client);
    text4_->setObjectName(QStringLiteral("Text4"));
    text4_->hide();
    frame1_->hide();
    command2_->hide();
    nameBinding_ = new BoundBox(text1_, state_.data1);
    markBinding_ = new BoundBox(text3_, state_.data1);
    numberBinding_ = new BoundBox(text4_, state_.data1);
    connect(command2_, &QPushButton::clicked, this, &MainWindow::closeGradeEntry);
}

// Takes the normal grid height off the central widget's height and adds the wanted one, so extra
// window height goes to the grid. At 15 twips to the pixel, a central height of 583 and a request
// for 6090 give 583 - 483 + 406 = 506 pixels.
void MainWindow::setGridHeightTwips(int height) {
    grid_->resize(grid_->width(), centralWidget()->height() - twips(kGridHeight) + twips(height));
}

void MainWindow::setBookStatus(const QString& path) { panel1_->setText(QStringLiteral("成绩册：") + path); }

// headerClicked writes to the same panel, so it shows whichever of the two was set last.
void MainWindow::setStateStatus(bool editable) {
    panel2_->setText(QStringLiteral("状态：") + (editable ? QStringLiteral("可编辑") : QStringLiteral("不可编辑")));
}

void MainWindow::headerClicked(int column) {
    state_.selectedColumnIndex = column;
    // The index above is stored in any case, but the name, the label and the mark binding change
    // only for a real column in a book with at least one record. Otherwise the panel repeats the
    // column name chosen before.
    if (state_.data1.recordCount() >= 1 && column >= 0 && column < state_.data1.fieldCount()) {
        state_.selectedColumn = state_.data1.fieldName(column);
        state_.columnChosenInThisBook = true;
        label3_->setText(state_.selectedColumn);
        // From here on the mark box works on the clicked column, so it must change together with
        // the label above it.
        markBinding_->setField(state_.selectedColumn);
    }
    panel2_->setText(QStringLiteral("当前列：") + state_.selectedColumn);
}

void MainWindow::setBookShown() {
    bookShown_ = true;
    updateActions();
}

void MainWindow::updateActions() {
    for (const char16_t* name : {u"edit", u"look", u"tj"})
        menu(QString::fromUtf16(name))->menuAction()->setEnabled(bookShown_);
    // At most one of these two menus is on: kind 1 enables dk, kind 6 enables gk, and any other
    // kind turns both off.
    menu(QStringLiteral("dk"))->menuAction()->setEnabled(state_.bookKind == 1);
    menu(QStringLiteral("gk"))->menuAction()->setEnabled(state_.bookKind == 6);
    action(QStringLiteral("mima"))->setEnabled(bookShown_);
    action(QStringLiteral("Excel"))->setEnabled(bookShown_);
    // Depends on the password alone, so this follows hasPassword and not bookShown_.
    action(QStringLiteral("user"))->setEnabled(state_.hasPassword);
    action(QStringLiteral("bianjichenji"))->setText(editing_ ? kEditOff : kEditOn);
    action(QStringLiteral("delstudent"))->setEnabled(editing_);
}

// Reduces the selected cells to record rows: each row appears once, and rows past the last record
// are dropped. Cells in rows 4, 2 and 4 of a ten-record book give 2, 4; no selection gives an
// empty list.
QList<int> MainWindow::selectedRows() const {
    QList<int> rows;
    const int recordCount = state_.data1.recordCount();
    for (const QModelIndex& index : grid_->view()->selectionModel()->selectedIndexes())
        if (index.row() < recordCount && !rows.contains(index.row())) rows << index.row();
    // The selection model promises no order by row, so the list is sorted before callers see it.
    std::sort(rows.begin(), rows.end());
    return rows;
}

ReportButtons& MainWindow::addReportButtons(QWidget* window, ReportButtons::Charts charts,
                                            ReportButtons::Source source) {
    return *new ReportOutputs(window, dialogs_, std::move(charts), std::move(source));
}

QWidget* MainWindow::chartView(const ChartPlan& plan, QWidget* parent) {
    // The chart view takes ownership of the chart, and the parent owns the view, so callers delete
    // neither.
    auto* view = new QChartView(makeChart(plan), parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

void MainWindow::showStudentCard(int row) { openStudentCard(*this, row); }

void MainWindow::linkExams(const QStringList& thisExam, const QStringList& earlier) {
    linkCardExams(*this, thisExam, earlier);
}

void MainWindow::showGridMenu(const QPoint& pos) {
    QTableView* view = grid_->view();
    // The position comes in viewport coordinates, which is what indexAt expects and why the menu
    // is placed through the viewport below. Outside the cells the row is -1.
    const int row = view->indexAt(pos).row();
    if (row < 0 || row >= state_.data1.recordCount()) return;
    QMenu menu(this);
    QAction* card = menu.addAction(QStringLiteral("学生成绩卡"));
    card->setObjectName(QStringLiteral("studentCardAction"));
    connect(card, &QAction::triggered, this, [this, row] { showStudentCard(row); });
    // exec blocks until a choice is made, so the menu can live on the stack; the lambda holds its
    // own copy of row.
    menu.exec(view->viewport()->mapToGlobal(pos));
}

// The close box takes the same way out as the menu item 退出.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    exitProgram();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+X is 退出, not cut: a line edit (also the grid's cell editor) must not
    // take it for itself.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Returning true stops the override before a text box can claim the key, so it goes on to
        // the shortcut of 退出. The window test limits this to the main window; in other windows
        // Ctrl+X still cuts.
        if (key->key() == Qt::Key_X && key->modifiers() == Qt::ControlModifier && widget &&
            widget->window() == this)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace velmora

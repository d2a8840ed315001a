/*
 * Builds the dialog in which the user picks sheets, header row, column mapping and matching rules,
 * and hands the choices on as ImportOptions. The constructor caches the first rows of each sheet
 * in heads_, and selecting a sheet runs showSheet, which analyses the cached rows and fills the
 * preview and mapping tables. Changes to the header row or a mapping box are stored in headerRows_
 * or map_ and lead back to showSheet, so both tables are rebuilt from that stored state. options()
 * reads the widgets and the two maps; the import itself does not happen here.
 */
#include "import/ui/ImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "import/Rows.h"

namespace velmora::import {
namespace {

// Serves as both the label and the marker: fillMapping compares a box's text with it to recognise
// a column that is left out.
const QString kLeaveOut = QStringLiteral("（不导入）");

// The texts must equal the entries fillMapping offers, because setCurrentText finds an entry by
// its text and a box that is not editable ignores one it does not have.
QString roleTarget(const SourceColumn& column)
{
    switch (column.role) {
    case Role::Number: return QStringLiteral("学号");
    case Role::Class: return QStringLiteral("班级");
    case Role::Name: return QStringLiteral("姓名");
    case Role::Mark: return column.target;
    case Role::Ignore: break;
    }
    return kLeaveOut;
}

}  // namespace

// The source made here lives only until the delegated constructor returns. That is enough, because
// that constructor reads what it needs from the file and keeps no reference to it.
ImportDialog::ImportDialog(const Workbook& workbook, const QString& bookPath, const BookColumns& book, QWidget* parent)
    : ImportDialog(*sheetsOf(workbook), bookPath, book, parent)
{
}

ImportDialog::ImportDialog(SheetSource& file, const QString& bookPath, const BookColumns& book, QWidget* parent)
    : QDialog(parent), bookPath_(bookPath), book_(book)
{
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(QStringLiteral("从表格导入 - %1").arg(QFileInfo(file.path()).fileName()));
    resize(1000, 680);

    sheets_ = new QListWidget(this);
    sheets_->setObjectName(QStringLiteral("sheets"));
    QSet<QString> classes;
    const QStringList names = file.sheetNames();
    for (int i = 0; i < names.size(); ++i) {
        // Only the rows the preview shows are held; the class list reads one column on.
        Sheet head;
        bool more = false;
        QString error;
        // A sheet whose head cannot be read still gets an entry with its name, so an index into
        // heads_ stays equal to the row in sheets_.
        if (!file.head(i, kPreviewRows, &head, &more, &error)) head.name = names[i];
        heads_.append(head);
        auto* item = new QListWidgetItem(names[i], sheets_);
        const SheetLayout layout = analyseSheet(head, book_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A sheet the analysis refuses starts unchecked with the reason as its tooltip, but the
        // user can still check it.
        item->setCheckState(layout.refusal.isEmpty() ? Qt::Checked : Qt::Unchecked);
        if (!layout.refusal.isEmpty()) item->setToolTip(layout.refusal);
        for (int c = 0; c < layout.columns.size(); ++c) {
            if (layout.columns[c].role != Role::Class) continue;
            const std::unique_ptr<RowReader> rows = file.rows(i, &error);
            Row row;
            // Goes through the sheet's rows, as a class may first appear below the preview, and
            // keeps only distinct names. The index test skips title and header rows; the size test
            // is needed because a row can end before column c.
            while (rows && rows->next(&row))
                if (row.index >= layout.firstDataRow && c < row.cells.size())
                    if (const QStringView text = row.cells[c].text.trimmed(); !text.isEmpty()) classes.insert(text.toString());
        }
    }
    headerRow_ = new QSpinBox(this);
    headerRow_->setObjectName(QStringLiteral("headerRow"));
    headerRow_->setPrefix(QStringLiteral("第 "));
    headerRow_->setSuffix(QStringLiteral(" 行"));
    sheetNote_ = new QLabel(this);
    sheetNote_->setWordWrap(true);
    sheetNote_->setStyleSheet(QStringLiteral("color: #a00000"));

    preview_ = new QTableWidget(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mapping_ = new QTableWidget(0, 3, this);
    mapping_->setObjectName(QStringLiteral("mapping"));
    mapping_->setHorizontalHeaderLabels({QStringLiteral("表格中的列"), QStringLiteral("导入到成绩册的列"), QStringLiteral("说明")});
    mapping_->horizontalHeader()->setStretchLastSection(true);
    mapping_->verticalHeader()->hide();
    mapping_->setColumnWidth(0, 130);
    mapping_->setColumnWidth(1, 140);

    key_ = new QComboBox(this);
    key_->setObjectName(QStringLiteral("matchKey"));
    // options() reads this box by position: 0 automatic, 1 number, 2 name. Reordering the entries
    // means changing it too.
    key_->addItems({QStringLiteral("自动"), QStringLiteral("学号（考号）"), QStringLiteral("班级内的姓名")});
    class_ = new QComboBox(this);
    class_->setObjectName(QStringLiteral("classFilter"));
    // Position 0 means no filter, so the class names must be added after it.
    class_->addItem(QStringLiteral("全部班级"));
    QStringList sorted(classes.begin(), classes.end());
    sorted.sort();
    class_->addItems(sorted);
    newStudents_ = new QCheckBox(QStringLiteral("添加成绩册中没有的学生"), this);
    newStudents_->setObjectName(QStringLiteral("newStudents"));

    auto* left = new QWidget(this);
    auto* form = new QFormLayout(left);
    form->addRow(QStringLiteral("工作表"), sheets_);
    form->addRow(QStringLiteral("表头在"), headerRow_);
    form->addRow(sheetNote_);
    form->addRow(QStringLiteral("对应学生按"), key_);
    form->addRow(QStringLiteral("班级"), class_);
    form->addRow(newStudents_);
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(preview_);
    right->addWidget(mapping_);
    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 740});

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("导入…"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("importButton"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);

    // Connected last, because showSheet uses the spin box, the note and both tables. Selecting row
    // 0 below then emits the signal that fills the dialog for the first time.
    connect(sheets_, &QListWidget::currentRowChanged, this, &ImportDialog::showSheet);
    connect(headerRow_, &QSpinBox::valueChanged, this, &ImportDialog::headerMoved);
    sheets_->setCurrentRow(0);
}

void ImportDialog::showSheet(int index)
{
    // The list reports -1 when no row is current.
    if (index < 0 || index >= heads_.size()) return;
    current_ = index;
    const Sheet& sheet = heads_[index];
    // -1 stands for a sheet whose header row the user has not moved.
    SheetLayout layout = analyseSheet(sheet, book_, headerRows_.value(sheet.name, -1));
    // Applied after the analysis, so the user's choices override the detected targets. map_ is
    // keyed by header text, so a choice made on one sheet also holds for the same header on the
    // others.
    applyMapping(&layout, map_, book_);
    {
        // Without the block, setting the range or value could call headerMoved, which would store
        // the detected row as the user's choice and enter showSheet again.
        const QSignalBlocker block(headerRow_);
        // An empty sheet still gets the valid range 1 to 1.
        headerRow_->setRange(1, qMax(1, int(qMin<qsizetype>(sheet.rows.size(), kPreviewRows))));
        headerRow_->setValue(layout.headerRow + 1);
    }
    sheetNote_->setText(layout.refusal);
    fillPreview(sheet, layout);
    fillMapping(layout);
}

void ImportDialog::headerMoved(int oneBased)
{
    // The box counts from 1 and the layout from 0: 第 3 行 is stored as 2.
    headerRows_.insert(heads_[current_].name, oneBased - 1);
    showSheet(current_);
}

void ImportDialog::fillPreview(const Sheet& sheet, const SheetLayout& layout)
{
    const int rows = int(qMin<qsizetype>(sheet.rows.size(), kPreviewRows));
    int columns = 0;
    // Rows differ in length, so the widest one shown sets the column count.
    for (int r = 0; r < rows; ++r) columns = qMax(columns, int(sheet.rows[r].size()));
    preview_->clear();
    preview_->setRowCount(rows);
    preview_->setColumnCount(columns);
    QStringList headers;
    for (int c = 0; c < columns; ++c)
        headers.append(c < layout.columns.size() ? QStringLiteral("%1\n→ %2").arg(layout.columns[c].header, roleTarget(layout.columns[c]))
                                                 : QString());
    preview_->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < sheet.rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(sheet.rows[r][c]);
            // With headerRow 1 and firstDataRow 3, row 0 is grey, rows 1 and 2 are tinted as
            // header, and from row 3 on only ignored columns are grey.
            if (r < layout.headerRow) item->setForeground(Qt::gray);  // title rows, skipped
            else if (r < layout.firstDataRow) item->setBackground(QColor(255, 240, 200));
            else if (c < layout.columns.size() && layout.columns[c].role == Role::Ignore) item->setForeground(Qt::gray);
            preview_->setItem(r, c, item);
        }
    }
    preview_->resizeColumnsToContents();
    // A merged title spans every column; it must not make each column as wide as itself.
    for (int c = 0; c < columns; ++c) preview_->setColumnWidth(c, qMin(preview_->columnWidth(c), 110));
}

void ImportDialog::fillMapping(const SheetLayout& layout)
{
    QStringList choices = {kLeaveOut, QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名")};
    choices += book_.marks;
    mapping_->setRowCount(int(layout.columns.size()));
    for (int c = 0; c < layout.columns.size(); ++c) {
        const SourceColumn& column = layout.columns[c];
        mapping_->setItem(c, 0, new QTableWidgetItem(column.header));
        auto* combo = new QComboBox(mapping_);
        combo->setEditable(book_.newBook && !book_.singleSubject);  // a new book takes any subject name
        QStringList own = choices;
        // A mark column may target a subject the book does not list. It is added to this row's own
        // copy of the choices, so that setCurrentText can select it.
        if (column.role == Role::Mark && !own.contains(column.target)) own.append(column.target);
        combo->addItems(own);
        // Set before the signal is connected, so filling the table records nothing in map_.
        combo->setCurrentText(roleTarget(column));
        mapping_->setCellWidget(c, 1, combo);
        mapping_->setItem(c, 2, new QTableWidgetItem(column.note));
        // The lambda captures this copy, because the layout is gone by the time the user changes
        // the box.
        const QString header = column.header;
        connect(combo, &QComboBox::currentTextChanged, this, [this, header](const QString& text) {
            // Leaving a column out is stored as an empty target, the same form an empty COLUMN
            // takes in the command line's --map.
            map_.insert(header, text == kLeaveOut ? QString() : text);
            // The table is rebuilt, this box with it: not while it is still signalling.
            QMetaObject::invokeMethod(this, [this] { showSheet(current_); }, Qt::QueuedConnection);
        });
        // Choices are stored by header text, which cannot tell columns with blank headers apart.
        if (header.isEmpty()) combo->setEnabled(false);
    }
}

ImportOptions ImportDialog::options() const
{
    ImportOptions options;
    for (int i = 0; i < sheets_->count(); ++i)
        if (sheets_->item(i)->checkState() == Qt::Checked) options.sheets.append(sheets_->item(i)->text());
    // The command line passes an empty list when no --sheet is given, so an empty list cannot mean
    // that nothing is checked. A placeholder name takes its place.
    if (options.sheets.isEmpty()) options.sheets.append(QStringLiteral("（未选工作表）"));
    // Tested by position, so the label for all classes never ends up as a filter.
    options.classFilter = class_->currentIndex() > 0 ? class_->currentText() : QString();
    options.key = key_->currentIndex() == 1 ? MatchKey::Number : key_->currentIndex() == 2 ? MatchKey::Name : MatchKey::Auto;
    options.map = map_;
    options.headerRows = headerRows_;
    options.newStudents = newStudents_->isChecked();
    options.singleSubject = book_.singleSubject;
    return options;
}

}  // namespace velmora::import

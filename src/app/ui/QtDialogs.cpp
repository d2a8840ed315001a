/*
 * Carries out the program's messages, questions, and file, text and font choices with Qt's own
 * dialogs, and sends messages to standard error where no one can answer. Callers pass file filters
 * in the form "description|patterns", which qtFileFilter turns into Qt's form before a file dialog
 * sees them. Saving also uses the chosen filter to complete a name typed without an extension. A
 * cancelled dialog comes back as an empty string, an empty list or std::nullopt, so callers test
 * for that instead of a separate flag.
 */
#include "app/ui/QtDialogs.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cstdio>

namespace velmora {

// Takes the parts in pairs: "Books|*.a;*.b" becomes "Books (*.a *.b)", and further pairs are
// joined with ";;" in the same order. A description that already ends its name with the patterns,
// such as "Books(*.a)|*.a", is used as it is. Text without a "|" is returned unchanged, and a last
// part without a partner is dropped.
QString qtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2) return filter;
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (description.contains(QLatin1Char('(') + patterns + QLatin1Char(')'))
                    ? description
                    : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

// The first pattern decides: "Books (*.a *.b)" gives "a". In "*.*" no letter or digit follows the
// dot, so nothing matches and the result is empty.
QString filterSuffix(const QString& nameFilter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// With the filter "(*.xlsx)", "marks" becomes "marks.xlsx", while "marks.txt" keeps the extension
// the user typed. Applying it twice changes nothing more.
QString withFilterSuffix(const QString& name, const QString& nameFilter) {
    const QString suffix = filterSuffix(nameFilter);
    if (suffix.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
    return name + QLatin1Char('.') + suffix;
}

// Builds the box from the wanted buttons, gives them Chinese labels, and translates Qt's result
// back into an Answer. An icon other than Information and Exclamation shows none.
Answer QtDialogs::message(QWidget* parent, const QString& text, const QString& title, Buttons buttons,
                          Icon icon) {
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(icon == Icon::Information   ? QMessageBox::Information
                : icon == Icon::Exclamation ? QMessageBox::Warning
                                            : QMessageBox::NoIcon);
    switch (buttons) {
        case Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
            break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
            box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
            break;
        case Buttons::YesNoCancel:
            // Esc is 取消: the question can always be left without an answer.
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
            box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
            box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
            break;
    }
    // button() returns null when the box has no such button, as with the two Yes/No kinds.
    if (auto* ok = box.button(QMessageBox::Ok)) ok->setText(QStringLiteral("确定"));
    switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            // A press on 确定 comes back here, since Ok has no case of its own. For the question
            // kinds, any result not handled above counts as No or Cancel, never as Yes.
            return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::Ok;
    }
}

QString QtDialogs::inputBox(QWidget* parent, const QString& prompt, const QString& title,
                            const QString& defaultText) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // Cancelling and accepting an empty text both give an empty string, so a caller testing
    // isEmpty() cannot tell them apart.
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

// Works as inputBox does, but hides the typed text and starts with an empty field.
QString QtDialogs::passwordBox(QWidget* parent, const QString& prompt, const QString& title) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

// The result is empty when the user cancels.
QString QtDialogs::openFileName(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("打开"), QString(), qtFileFilter(filter));
}

// An empty caption falls back to the same title that openFileName uses; cancelling gives an empty
// list.
QStringList QtDialogs::openFileNames(QWidget* parent, const QString& filter, const QString& caption) {
    return QFileDialog::getOpenFileNames(parent, caption.isEmpty() ? QStringLiteral("打开") : caption, QString(),
                                         qtFileFilter(filter));
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& filter, int filterIndex,
                                bool confirmOverwrite, const QString& initialName) {
    // The chosen type decides the file's kind: a name typed without an extension
    // gets the type's own, before the dialog asks about replacing a file.
    class SaveDialog : public QFileDialog {
    public:
        using QFileDialog::QFileDialog;
        void accept() override {
            // The filter is read at the moment of accepting, because the user may switch the type
            // while the dialog is open. A filter that takes any name gives an empty suffix, and
            // then nothing is added.
            setDefaultSuffix(filterSuffix(selectedNameFilter()));
            QFileDialog::accept();
        }
    } dialog(parent, QStringLiteral("另存为"), initialName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(qtFileFilter(filter));
    const QStringList filters = dialog.nameFilters();
    // filterIndex counts from 1: 2 selects filters[1]. A value out of range, 0 included, leaves
    // the dialog's own selection, so the list is never read past its ends.
    if (filterIndex >= 1 && filterIndex <= filters.size()) dialog.selectNameFilter(filters[filterIndex - 1]);
    if (!initialName.isEmpty()) dialog.selectFile(initialName);
    // The option is the negative of the parameter, hence the "!".
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    // A platform dialog does not pass through accept().
    return withFilterSuffix(dialog.selectedFiles().constFirst(), dialog.selectedNameFilter());
}

namespace {

// The font dialog with the effects section: Qt's font chooser plus a colour.
class FontDialog : public QDialog {
public:
    FontDialog(QWidget* parent, const FontChoice& current) : QDialog(parent), color_(current.color) {
        setWindowTitle(QStringLiteral("字体"));
        fonts_ = new QFontDialog(current.font, this);
        // The embedded chooser must lose its own buttons, as this dialog supplies them, and the
        // Qt::Widget flag makes it a part of the layout instead of a separate window.
        fonts_->setOptions(QFontDialog::NoButtons);
        fonts_->setWindowFlags(Qt::Widget);
        auto* colorRow = new QHBoxLayout;
        colorRow->addWidget(new QLabel(QStringLiteral("颜色："), this));
        colorButton_ = new QPushButton(this);
        colorButton_->setFixedWidth(80);
        paintButton();
        connect(colorButton_, &QPushButton::clicked, this, [this] {
            const QColor chosen = QColorDialog::getColor(color_, this, QStringLiteral("颜色"));
            // A cancelled colour dialog returns an invalid colour; the previous one is then kept.
            if (chosen.isValid()) {
                color_ = chosen;
                paintButton();
            }
        });
        colorRow->addWidget(colorButton_);
        colorRow->addStretch();
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(fonts_);
        layout->addLayout(colorRow);
        layout->addWidget(buttons);
    }
    // Reads the chooser's current selection, since the embedded dialog itself is never accepted.
    FontChoice choice() const { return {fonts_->currentFont(), color_}; }

private:
    void paintButton() {
        // The button serves as the colour sample: name() gives the "#rrggbb" form that style
        // sheets take.
        colorButton_->setStyleSheet(QStringLiteral("background-color: %1").arg(color_.name()));
    }
    QFontDialog* fonts_;
    QPushButton* colorButton_;
    QColor color_;
};

}  // namespace

// The dialog lives on the stack, so the choice is copied out before it is destroyed.
std::optional<FontChoice> QtDialogs::chooseFont(QWidget* parent, const FontChoice& current) {
    FontDialog dialog(parent, current);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

// Title and text are written as UTF-8 on one line start, and the answer depends only on which
// buttons were offered.
Answer ConsoleDialogs::message(QWidget*, const QString& text, const QString& title, Buttons buttons, Icon) {
    std::fprintf(stderr, "%s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
    return unansweredAnswer(buttons);
}

}  // namespace velmora

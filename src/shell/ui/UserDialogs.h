#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace velmora {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Exclamation };
enum class Answer { Ok, Cancel, Yes, No };

struct FontChoice {
    QFont font;
    QColor color;
};

// Every message box, question, input box and file or font dialog of the program
// goes through this one interface, so that tests can answer from a script and
// check each prompt's exact text, title, buttons and icon.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // A message without a title carries the application's title.
    virtual Answer message(QWidget* parent, const QString& text, const QString& title,
                           Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;
    // Returns the typed text; a cancelled box gives empty text.
    virtual QString inputBox(QWidget* parent, const QString& prompt, const QString& title,
                             const QString& defaultText) = 0;
    // An input box whose text shows as dots (a password); by default the input box.
    virtual QString passwordBox(QWidget* parent, const QString& prompt, const QString& title) {
        return inputBox(parent, prompt, title, QString());
    }
    // Filters are given the way the program states them: "描述|模式|描述|模式".
    // A cancelled dialog gives an empty name.
    virtual QString openFileName(QWidget* parent, const QString& filter) = 0;
    // Several files at once (a year group's books); by default one, through openFileName.
    // caption says what to choose, in the dialog's title.
    virtual QStringList openFileNames(QWidget* parent, const QString& filter, const QString& /*caption*/ = {}) {
        const QString one = openFileName(parent, filter);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    // filterIndex is 1-based. confirmOverwrite asks before an existing file is
    // replaced. initialName preselects a name (the last one chosen).
    virtual QString saveFileName(QWidget* parent, const QString& filter, int filterIndex = 1,
                                 bool confirmOverwrite = false, const QString& initialName = {}) = 0;
    virtual std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& current) = 0;
};

// What a question answered by nobody gives: OK, Cancel or No.
inline Answer unansweredAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::OkCancel:
            return Answer::Cancel;
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            return Answer::No;
        case Buttons::Ok:
            break;
    }
    return Answer::Ok;
}

// "成绩册文件(*.vmb)|*.vmb|所有文件(*.*)|*.*" as Qt's file dialogs take it.
QString qtFileFilter(const QString& filter);

}  // namespace velmora

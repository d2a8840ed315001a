#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "shell/ui/Launcher.h"
#include "shell/ui/UserDialogs.h"

namespace velmora::test {

// One prompt the program showed, as the user would have seen it.
struct Prompt {
    QString kind;  // "message", "input", "open", "save", "font"
    QString text;  // message text, input prompt, or file filter
    QString title;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    QString defaultText;  // input box default, save dialog initial name
    int filterIndex = 0;
    bool confirmOverwrite = false;
};

// Answers dialogs from a script and records every prompt. An unscripted message
// gets OK / Cancel / No, an unscripted input box or file dialog is cancelled.
class ScriptedDialogs : public UserDialogs {
public:
    void answer(Answer a) { answers_.push_back(a); }
    void type(const QString& text) { inputs_.push_back(text); }
    void choose(const QString& fileName) { files_.push_back(fileName); }
    // Runs when the next message is shown (for example to check the window then).
    void onNextMessage(std::function<void()> f) { hooks_.push_back(std::move(f)); }

    QList<Prompt> prompts;
    const Prompt& last() const { return prompts.constLast(); }
    QStringList messageTexts() const;
    void clear() { prompts.clear(); }

    Answer message(QWidget*, const QString& text, const QString& title, Buttons buttons, Icon icon) override;
    QString inputBox(QWidget*, const QString& prompt, const QString& title, const QString& defaultText) override;
    QString openFileName(QWidget*, const QString& filter) override;
    // The next chosen entry, its names separated by newlines.
    QStringList openFileNames(QWidget*, const QString& filter, const QString& caption = {}) override;
    QString saveFileName(QWidget*, const QString& filter, int filterIndex, bool confirmOverwrite,
                         const QString& initialName) override;
    std::optional<FontChoice> chooseFont(QWidget*, const FontChoice& current) override;
    std::optional<FontChoice> nextFont;

private:
    std::deque<Answer> answers_;
    std::deque<QString> inputs_;
    std::deque<QString> files_;
    std::deque<std::function<void()>> hooks_;
};

// Records the programs started and documents opened instead of starting them.
class RecordingLauncher : public Launcher {
public:
    bool startProgram(const QString& program, const QStringList& arguments) override {
        started << (QStringList{program} + arguments).join(QLatin1Char(' '));
        return startResult;
    }
    bool openDocument(const QString& path) override {
        opened << path;
        return true;
    }
    QStringList started;
    QStringList opened;
    bool startResult = true;
};

}  // namespace velmora::test

/*
 * Plays the user's part without showing a window: each call records a Prompt, then returns the
 * next entry of the matching queue. Opening and saving share one queue of file names, so a test
 * must queue them in the order the program will ask.
 */
#include "ScriptedDialogs.h"

namespace velmora::test {

namespace {

// The next scripted item, or `otherwise` when the script has run out.
template <typename T>
T takeNext(std::deque<T>& script, T otherwise) {
    if (script.empty()) return otherwise;
    T next = std::move(script.front());
    script.pop_front();
    return next;
}

}  // namespace

QStringList ScriptedDialogs::messageTexts() const {
    QStringList out;
    for (const Prompt& p : prompts)
        if (p.kind == QStringLiteral("message")) out << p.text;
    return out;
}

Answer ScriptedDialogs::message(QWidget*, const QString& text, const QString& title, Buttons buttons, Icon icon) {
    prompts.append(Prompt{QStringLiteral("message"), text, title, buttons, icon, {}, 0, false});
    // The prompt is already recorded, so the hook can read it with last(), and an answer the hook
    // queues can still serve this message. The hook leaves the queue before it runs, so a message
    // shown from inside it does not start it again.
    if (!hooks_.empty()) {
        auto hook = std::move(hooks_.front());
        hooks_.pop_front();
        hook();
    }
    return takeNext(answers_, unansweredAnswer(buttons));
}

QString ScriptedDialogs::inputBox(QWidget*, const QString& prompt, const QString& title, const QString& defaultText) {
    prompts.append(Prompt{QStringLiteral("input"), prompt, title, Buttons::OkCancel, Icon::None, defaultText, 0, false});
    return takeNext(inputs_, QString());
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& filter) {
    prompts.append(Prompt{QStringLiteral("open"), filter, {}, Buttons::Ok, Icon::None, {}, 0, false});
    return takeNext(files_, QString());
}

QStringList ScriptedDialogs::openFileNames(QWidget*, const QString& filter, const QString& caption) {
    prompts.append(Prompt{QStringLiteral("open"), filter, caption, Buttons::Ok, Icon::None, {}, 0, false});
    // One queue entry stands for one dialog: "a\nb" gives two names. With nothing queued, skipping
    // the empty part yields an empty list, not a list with one empty name.
    return takeNext(files_, QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString& filter, int filterIndex, bool confirmOverwrite,
                                      const QString& initialName) {
    prompts.append(Prompt{QStringLiteral("save"), filter, {}, Buttons::Ok, Icon::None, initialName, filterIndex,
                          confirmOverwrite});
    return takeNext(files_, QString());
}

std::optional<FontChoice> ScriptedDialogs::chooseFont(QWidget*, const FontChoice&) {
    prompts.append(Prompt{QStringLiteral("font"), {}, {}, Buttons::OkCancel, Icon::None, {}, 0, false});
    auto result = nextFont;
    // A font choice serves once; later calls return nothing until a test sets another.
    nextFont.reset();
    return result;
}

}  // namespace velmora::test

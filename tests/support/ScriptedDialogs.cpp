#include "ScriptedDialogs.h"

namespace velmora::test {

QStringList ScriptedDialogs::messageTexts() const {
    QStringList out;
    for (const Prompt& p : prompts)
        if (p.kind == QStringLiteral("message")) out << p.text;
    return out;
}

Answer ScriptedDialogs::message(QWidget*, const QString& text, const QString& title, Buttons buttons, Icon icon) {
    prompts.append(Prompt{QStringLiteral("message"), text, title, buttons, icon, {}, 0, false});
    if (!hooks_.empty()) {
        auto hook = std::move(hooks_.front());
        hooks_.pop_front();
        hook();
    }
    if (!answers_.empty()) {
        const Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::OkCancel:
            return Answer::Cancel;
        case Buttons::YesNo:
            return Answer::No;
    }
    return Answer::Ok;
}

QString ScriptedDialogs::inputBox(QWidget*, const QString& prompt, const QString& title, const QString& defaultText) {
    prompts.append(Prompt{QStringLiteral("input"), prompt, title, Buttons::OkCancel, Icon::None, defaultText, 0, false});
    if (inputs_.empty()) return QString();
    const QString text = inputs_.front();
    inputs_.pop_front();
    return text;
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& filter) {
    prompts.append(Prompt{QStringLiteral("open"), filter, {}, Buttons::Ok, Icon::None, {}, 0, false});
    if (files_.empty()) return QString();
    const QString name = files_.front();
    files_.pop_front();
    return name;
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString& filter, int filterIndex, bool confirmOverwrite,
                                      const QString& initialName) {
    prompts.append(Prompt{QStringLiteral("save"), filter, {}, Buttons::Ok, Icon::None, initialName, filterIndex,
                          confirmOverwrite});
    if (files_.empty()) return QString();
    const QString name = files_.front();
    files_.pop_front();
    return name;
}

std::optional<FontChoice> ScriptedDialogs::chooseFont(QWidget*, const FontChoice&) {
    prompts.append(Prompt{QStringLiteral("font"), {}, {}, Buttons::OkCancel, Icon::None, {}, 0, false});
    auto result = nextFont;
    nextFont.reset();
    return result;
}

}  // namespace velmora::test

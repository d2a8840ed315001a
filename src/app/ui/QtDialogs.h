#pragma once

#include "shell/ui/UserDialogs.h"

namespace velmora {

// The real dialogs.
class QtDialogs : public UserDialogs {
public:
    Answer message(QWidget* parent, const QString& text, const QString& title, Buttons buttons,
                   Icon icon) override;
    QString passwordBox(QWidget* parent, const QString& prompt, const QString& title) override;
    QString inputBox(QWidget* parent, const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    QString openFileName(QWidget* parent, const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& filter, const QString& caption = {}) override;
    QString saveFileName(QWidget* parent, const QString& filter, int filterIndex, bool confirmOverwrite,
                         const QString& initialName) override;
    std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& current) override;
};

// The extension of a file dialog's name filter ("xlsx" for "Excel 工作簿 (*.xlsx)"),
// empty for one that takes any name.
QString filterSuffix(const QString& nameFilter);
// The name with that extension added when it has none.
QString withFilterSuffix(const QString& name, const QString& nameFilter);

// For runs where nobody can answer (the screenshot mode): every message goes to
// standard error, questions get their negative answer, file dialogs are cancelled.
class ConsoleDialogs : public UserDialogs {
public:
    Answer message(QWidget* parent, const QString& text, const QString& title, Buttons buttons,
                   Icon icon) override;
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(QWidget*, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, int, bool, const QString&) override { return {}; }
    std::optional<FontChoice> chooseFont(QWidget*, const FontChoice&) override { return std::nullopt; }
};

}  // namespace velmora

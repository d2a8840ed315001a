#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Starting a program and opening a document, replaceable in tests.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program by path without waiting for it.
    virtual bool startProgram(const QString& program, const QStringList& arguments = {}) = 0;
    // Opens a document with the desktop's program for it (the help page in the browser).
    virtual bool openDocument(const QString& path) = 0;
};

class DesktopLauncher : public Launcher {
public:
    bool startProgram(const QString& program, const QStringList& arguments) override;
    bool openDocument(const QString& path) override;
};

}  // namespace velmora

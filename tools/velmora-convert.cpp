// Converts grade books written by the Jet-era program (and any other Jet 3 or
// Jet 4 database) into Velmora books, in place, keeping each original beside it.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>

#include "core/CommandLine.h"
#include "gradebook/EncryptedBook.h"
#include "legacy/JetBook.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace velmora;

namespace {

void printLine(FILE* to, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), to);
    std::fflush(to);
}

// libmdb reports some of what it meets in a damaged file on standard output;
// the lines of this program stay the only thing there, the rest goes to stderr.
FILE* reportStream() {
#ifdef Q_OS_UNIX
    const int fd = dup(STDOUT_FILENO);
    if (fd >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
        if (FILE* report = fdopen(fd, "w")) return report;
#endif
    return stdout;
}

// A folder is converted file by file, skipping what is no Jet file and the
// originals kept by an earlier conversion.
QStringList filesOfFolder(const QString& folder) {
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (!isKeptOriginal(info.fileName()) && jetFormat(info.filePath()) != JetFormat::NotJet)
            files << info.filePath();
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-convert"));
    QLocale::setDefault(QLocale::c());

    CommandLine commandLine(QStringLiteral("velmora-convert"),
                            QStringLiteral("把旧格式（Jet 3 / Jet 4）的成绩册转换为 Velmora 成绩册。转换后的成绩册沿用原来的文件名，"
                                           "原文件改名保存在旁边（例如 三一班.旧格式.vmb），不会删除。"));
    QCommandLineParser& parser = commandLine.parser();
    parser.addPositionalArgument(QStringLiteral("BOOK"),
                                 QStringLiteral("要转换的成绩册文件，或包含成绩册的文件夹"),
                                 QStringLiteral("BOOK..."));
    if (const auto status = commandLine.parse(QCoreApplication::arguments())) return *status;
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty()) return commandLine.usageError(QStringLiteral("没有给出要转换的成绩册。"));

    FILE* report = reportStream();
    bool anyFailed = false;
    for (const QString& argument : arguments) {
        const QStringList files =
            QFileInfo(argument).isDir() ? filesOfFolder(argument) : QStringList{argument};
        for (const QString& file : files) {
            const QString shown = QDir::toNativeSeparators(file);
            if (jetFormat(file) == JetFormat::NotJet && QFileInfo(file).isFile()) {
                QFile f(file);
                const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
                const bool velmoraBook = head == QByteArray("SQLite format 3\0", 16) || startsEncryptedBook(head);
                if (velmoraBook) {
                    printLine(report, QStringLiteral("跳过：%1：已经是 Velmora 成绩册").arg(shown));
                    continue;
                }
            }
            JetConversion done;
            QString why;
            if (convertJetFile(file, &done, &why)) {
                printLine(report, QStringLiteral("已转换：%1（%2 个表，%3 行）；原文件保存为 %4")
                                      .arg(shown)
                                      .arg(done.tables)
                                      .arg(done.rows)
                                      .arg(QDir::toNativeSeparators(done.keptOriginal)));
            } else {
                printLine(report, QStringLiteral("失败：%1：%2").arg(shown, why));
                anyFailed = true;
            }
        }
    }
    return anyFailed ? 1 : 0;
}

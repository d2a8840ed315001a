/*
 * Answers help, version and usage errors itself and returns an exit status for them, while
 * std::nullopt from parse() lets the program go on with parser().
 */
#include "core/CommandLine.h"

#include <QCoreApplication>
#include <cstdio>

#include "core/Version.h"

namespace velmora {

namespace {

void write(FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

}  // namespace

CommandLine::CommandLine(const QString& program, const QString& description) : program_(program) {
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    parser_.setApplicationDescription(description);
    parser_.addHelpOption();
    parser_.addVersionOption();
}

std::optional<int> CommandLine::parse(const QStringList& arguments) {
    // QCommandLineParser::parse() only reports a bad line, where process() would print and end the
    // program itself; that leaves the status to the caller. Errors are checked first, so --help
    // beside an unknown option gives the usage error and status 2.
    if (!parser_.parse(arguments)) return usageError(parser_.errorText());
    // --help-all would add Qt's own options, which none of our programs documents.
    if (parser_.isSet(QStringLiteral("help")) || parser_.isSet(QStringLiteral("help-all"))) {
        write(stdout, parser_.helpText());
        return 0;
    }
    if (parser_.isSet(QStringLiteral("version"))) {
        write(stdout, program_ + QStringLiteral(" ") + QCoreApplication::applicationVersion() +
                          QStringLiteral("\n"));
        return 0;
    }
    return std::nullopt;
}

int CommandLine::usageError(const QString& reason) const {
    write(stderr,
          program_ + QStringLiteral(": ") + reason + QStringLiteral("\n\n") + parser_.helpText());
    return kUsageStatus;
}

}  // namespace velmora

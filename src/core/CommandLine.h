#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// The manners every command-line program of ours shares: --help and --version
// answered on standard output with exit status 0, a command line that does not
// fit answered with the reason and the usage on standard error and exit status 2.
class CommandLine {
public:
    CommandLine(const QString& program, const QString& description);

    QCommandLineParser& parser() { return parser_; }
    const QCommandLineParser& parser() const { return parser_; }

    // Parses the whole command line (the program's name first). An exit status
    // when the program is done already (after --help, --version or a usage error).
    std::optional<int> parse(const QStringList& arguments);

    // For a command line that parsed but does not fit: tells why, with the usage.
    int usageError(const QString& reason) const;

    static constexpr int kUsageStatus = 2;

private:
    QString program_;
    QCommandLineParser parser_;
};

}  // namespace velmora

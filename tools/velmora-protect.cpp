// Encrypts grade books with a password to open, removes the encryption, or
// changes the password, book by book, each in one step.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <cstdio>

#include "core/CommandLine.h"
#include "gradebook/EncryptedBook.h"

using namespace velmora;

namespace {

// Flushing after each line keeps results and failures in order when both streams go to the same
// place.
void printLine(FILE* to, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), to);
    std::fflush(to);
}

}  // namespace

// Checks the options first, then reads the passwords, then works through the books. Returns 0 when
// every book was done, and 1 when a password file could not be read or at least one book failed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-protect"));
    QLocale::setDefault(QLocale::c());

    CommandLine commandLine(
        QStringLiteral("velmora-protect"),
        QStringLiteral("给成绩册加上打开密码（加密），去掉加密，或者换一个打开密码。加密后，没有密码的人\n"
                       "读不到成绩册里的任何姓名、学号或成绩；忘了密码就再也打不开，没有任何办法找回。\n"
                       "密码从文件的第一行读，从不写在命令行上。"));
    QCommandLineParser& parser = commandLine.parser();
    const QCommandLineOption encrypt(QStringLiteral("encrypt"), QStringLiteral("用 --password-file 中的密码加密成绩册。"));
    const QCommandLineOption decrypt(QStringLiteral("decrypt"), QStringLiteral("去掉加密（需要 --password-file 中的密码）。"));
    const QCommandLineOption change(QStringLiteral("change"),
                                    QStringLiteral("把打开密码从 --password-file 中的换成 --new-password-file 中的。"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QStringLiteral("存有（现在的）密码的文件，第一行。"),
                                          QStringLiteral("FILE"));
    const QCommandLineOption newPasswordFile(QStringLiteral("new-password-file"),
                                             QStringLiteral("与 --change 同用：存有新密码的文件，第一行。"), QStringLiteral("FILE"));
    parser.addOptions({encrypt, decrypt, change, passwordFile, newPasswordFile});
    parser.addPositionalArgument(QStringLiteral("BOOK"), QStringLiteral("成绩册（.vmb）"), QStringLiteral("BOOK..."));
    if (const auto status = commandLine.parse(QCoreApplication::arguments())) return *status;

    // Each option counts as 0 or 1, so none at all gives 0 and --encrypt with --decrypt gives 2;
    // both are refused. The last branch of the loop below can therefore only mean --change.
    const int actions = int(parser.isSet(encrypt)) + int(parser.isSet(decrypt)) + int(parser.isSet(change));
    if (actions != 1) return commandLine.usageError(QStringLiteral("给出 --encrypt、--decrypt 或 --change 中的一个"));
    if (parser.value(passwordFile).isEmpty())
        return commandLine.usageError(QStringLiteral("需要 --password-file：密码从文件中读，不写在命令行上"));
    // True when just one of the two is given: --change without a new password file, or such a file
    // with --encrypt or --decrypt.
    if (parser.isSet(change) != !parser.value(newPasswordFile).isEmpty())
        return commandLine.usageError(QStringLiteral("--new-password-file 与 --change 同用，而且 --change 需要它"));
    const QStringList books = parser.positionalArguments();
    if (books.isEmpty()) return commandLine.usageError(QStringLiteral("没有给出成绩册"));

    QString error;
    QString password;
    QString newPassword;
    // Both files are read before the first book is touched, so an unreadable one leaves every book
    // as it was. The second is read only for --change.
    if (!readPasswordFile(parser.value(passwordFile), &password, &error) ||
        (parser.isSet(change) && !readPasswordFile(parser.value(newPasswordFile), &newPassword, &error))) {
        printLine(stderr, error);
        return 1;
    }
    // Decrypting and changing are not passed the present password below, so its file has to be
    // named before the loop starts.
    usePasswordFile(parser.value(passwordFile));

    bool anyFailed = false;
    // A failure does not stop the run: if the second of three books fails, the third is still
    // tried and the exit code is 1.
    for (const QString& book : books) {
        const QString shown = QDir::toNativeSeparators(book);
        bool done = false;
        QString what;
        if (parser.isSet(encrypt)) {
            done = encryptBook(book, password, &error);
            what = QStringLiteral("已加密");
        } else if (parser.isSet(decrypt)) {
            done = decryptBook(book, &error);
            what = QStringLiteral("已去掉加密");
        } else {
            done = changeBookPassword(book, newPassword, &error);
            what = QStringLiteral("已换密码");
        }
        if (done) {
            printLine(stdout, QStringLiteral("%1：%2").arg(what, shown));
        } else {
            // Passing both texts to one arg() call fills them in a single pass, so a file name
            // that contains %2 is printed as it stands.
            printLine(stderr, QStringLiteral("失败：%1：%2").arg(shown, error));
            anyFailed = true;
        }
    }
    return anyFailed ? 1 : 0;
}

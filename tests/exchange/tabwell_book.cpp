// Makes an empty grade book with the program's own layout, for the script that
// runs tabwell: tabwell_book PATH single | tabwell_book PATH subjects [SUBJECT...]
#include <QCoreApplication>
#include <cstdio>

#include "gradebook/Schema.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 ||
        (args[2] != QStringLiteral("single") && args[2] != QStringLiteral("subjects"))) {
        std::fputs("usage: tabwell_book PATH single|subjects [SUBJECT...]\n", stderr);
        return 2;
    }
    const auto fields = args[2] == QStringLiteral("single") ? velmora::singleSubjectFields()
                                                            : velmora::subjectsFields(args.mid(3));
    QString error;
    if (!velmora::createBook(args[1], fields, &error)) {
        std::fputs(qPrintable(error + QLatin1Char('\n')), stderr);
        return 1;
    }
    return 0;
}

// crashwriter: performs one bulk write on a book, the way the program's own
// handler would, so that the crash test can kill it in the middle. Everything
// the operation needs is read first; "ready" on standard output marks the
// moment the write begins, "done" the moment it returned.
//
//   crashwriter paste-roster BOOK TEXTFILE      three tab-separated columns a line
//   crashwriter paste-names BOOK TEXTFILE       one name a line, from the first student
//   crashwriter fill-numbers BOOK START COUNT CLASS
//   crashwriter import-roster BOOK SOURCE
//   crashwriter import-column BOOK SOURCE COLUMN
//   crashwriter averages BOOK
//   crashwriter overall-marks BOOK              40 % mid-term, 60 % final
//   crashwriter ranking BOOK                    every subject counts and must pass
//   crashwriter password BOOK NEWPASSWORD       the book's flags stay
//   crashwriter export HANDOVER                 what tabwell does with the text
//   crashwriter --password-file FILE OPERATION ...   the same on an encrypted book
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <cstdio>
#include <functional>
#include <memory>

#include "shell/AppState.h"
#include "app/Averages.h"
#include "app/ColumnImport.h"
#include "app/Roster.h"
#include "exchange/Export.h"
#include "gradebook/EncryptedBook.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "stats/Ranking.h"
#include "stats/SubjectSettings.h"

using namespace velmora;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "crashwriter: %s\n", why.toUtf8().constData());
    return 1;
}

void say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The write itself: true when it reported success.
using Write = std::function<bool(QString* error)>;

// Prepares the named operation; an empty Write when the arguments do not fit.
Write prepare(const QStringList& a, AppState& state, std::unique_ptr<RecordSet>& source,
              QString* error) {
    const QString op = a.value(0);
    if (op == QStringLiteral("export")) {
        if (a.size() != 2) return {};
        return [text = a[1]](QString* why) { return exportHandOver(text, why); };
    }
    if (a.size() < 2) return {};
    const QString book = a[1];
    if (op == QStringLiteral("password")) {
        // The digest's work factor is the same whatever the book; a small one puts
        // the kills where the book is written rather than into the hashing.
        static ScopedPasswordIterations fast(1000);
        ProtectionRecord record;
        if (a.size() != 3 || !readProtectionRecord(book, &record, error)) return {};
        return [book, password = a[2], record](QString* why) {
            return writeProtection(book, password, record.etext, record.otext, why);
        };
    }
    RecordSet& rs = state.data1;
    if (!rs.bind(book, error)) return {};
    rs.moveFirst();
    if (op == QStringLiteral("paste-roster") && a.size() == 3) {
        const QString text = readText(a[2]);
        return [&rs, text](QString* why) {
            const RosterPaste pasted = pasteRoster(rs, text);
            *why = pasted.error;
            return !pasted.stopped;
        };
    }
    if (op == QStringLiteral("paste-names") && a.size() == 3) {
        const QString text = readText(a[2]);
        return [&rs, text](QString* why) { return pasteNames(rs, text, why); };
    }
    if (op == QStringLiteral("fill-numbers") && a.size() == 5) {
        const RosterNumbers numbers{a[2].toInt(), a[3].toInt(), a[4], 1};
        return [&rs, numbers](QString* why) { return fillNumbersAndClass(rs, numbers, why); };
    }
    if (op == QStringLiteral("import-roster") && a.size() == 3) {
        return [&rs, from = a[2]](QString* why) {
            *why = importRoster(rs, from).problem;
            return why->isEmpty();
        };
    }
    if (op == QStringLiteral("import-column") && a.size() == 4) {
        source = std::make_unique<RecordSet>();
        if (!source->bind(a[2], error, /*readOnly=*/true)) return {};
        auto lookup = std::make_shared<ImportSource>(*source, a[3]);
        return [&rs, lookup, column = a[3]](QString* why) {
            const ImportResult imported = importColumn(rs, column, *lookup);
            *why = imported.error;
            return imported.completed;
        };
    }
    if (op == QStringLiteral("averages") && a.size() == 2) {
        return [&rs](QString* why) {
            const PassResult r = computeRegularAverages(rs);
            *why = r.error;
            return r.completed;
        };
    }
    if (op == QStringLiteral("overall-marks") && a.size() == 2) {
        return [&rs](QString* why) {
            const PassResult r = computeOverallMarks(rs, OverallWeights{0, 40, 60});
            *why = r.error;
            return r.completed;
        };
    }
    if (op == QStringLiteral("ranking") && a.size() == 2) {
        const SettingsFill fill = fillStatsSettings(rs, 6, state.settings);
        if (fill.kind != SettingsFill::Kind::Filled) {
            *error = fill.message.text;
            return {};
        }
        const QList<bool> all(fill.subjects.size(), true);
        confirmStatsSettings(all, all, QStringLiteral("60"), QStringLiteral("80"), state.settings);
        return [&state](QString* why) {
            const RankResult ranked = totalAndRank(state.data1, state.settings);
            *why = ranked.message.text;
            return ranked.done();
        };
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    AppState state;
    std::unique_ptr<RecordSet> source;
    QString error;
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QStringLiteral("--password-file") && arguments.size() > 2) {
        usePasswordFile(arguments[1]);
        arguments = arguments.mid(2);
    }
    const Write write = prepare(arguments, state, source, &error);
    if (!write) return fail(error.isEmpty() ? QStringLiteral("unknown operation or arguments") : error);
    say("ready");
    if (!write(&error)) return fail(error);
    say("done");
    return 0;
}

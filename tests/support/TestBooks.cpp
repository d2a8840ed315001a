/*
 * Builds grade books for the tests and reads them back through the program's own Db and Stmt. The
 * makers create the file and then hand the rows to appendRows(). Errors are reported as test
 * failures and not returned, so a maker gives back its path even when something went wrong.
 */
#include "TestBooks.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include "gradebook/EditingLock.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora::test {

QString makeSingleBook(const QString& path, const QList<QVariantMap>& rows) {
    QString error;
    EXPECT_TRUE(createBook(path, singleSubjectFields(), &error)) << error.toStdString();
    appendRows(path, rows);
    return path;
}

QString makeSubjectsBook(const QString& path, const QStringList& subjects, const QList<QVariantMap>& rows) {
    QString error;
    EXPECT_TRUE(createBook(path, subjectsFields(subjects), &error)) << error.toStdString();
    appendRows(path, rows);
    return path;
}

void appendRows(const QString& path, const QList<QVariantMap>& rows) {
    if (rows.isEmpty()) return;
    QString error;
    auto db = Db::open(path, Db::Mode::ReadWrite, &error);
    ASSERT_TRUE(db) << error.toStdString();
    // All rows go in as one transaction. A row that fails is reported, but the loop goes on and
    // the others are still committed.
    db->exec(QStringLiteral("BEGIN"));
    for (const QVariantMap& row : rows) {
        QStringList columns, marks;
        // A QVariantMap iterates in key order, so this loop and the binding loop below meet the
        // columns in the same order. Two columns give "?,?", bound as 1 and 2.
        for (auto it = row.begin(); it != row.end(); ++it) {
            columns << quoteIdentifier(it.key());
            marks << QStringLiteral("?");
        }
        // SQLite accepts no empty column list, so a row without values needs its own form.
        Stmt insert(*db, columns.isEmpty()
                             ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(kGradeTable))
                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quoteIdentifier(kGradeTable), columns.join(QLatin1Char(',')),
                                        marks.join(QLatin1Char(','))));
        int i = 1;
        for (auto it = row.begin(); it != row.end(); ++it) insert.bind(i++, it.value());
        EXPECT_TRUE(insert.run()) << insert.error().toStdString();
    }
    db->exec(QStringLiteral("COMMIT"));
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QStringList columnText(const QString& path, const QString& column) {
    QString error;
    auto db = Db::open(path, Db::Mode::ReadOnly, &error);
    EXPECT_TRUE(db) << error.toStdString();
    QStringList out;
    // ASSERT_TRUE cannot be used in a function that returns a value, hence the separate return.
    if (!db) return out;
    Stmt select(*db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                         .arg(quoteIdentifier(column), quoteIdentifier(kGradeTable)));
    while (select.next()) out << (select.isNull(0) ? QString() : select.value(0).toString());
    // next() also ends the loop on an error, so a broken read must be told from the end of the
    // table.
    EXPECT_FALSE(select.failed()) << select.error().toStdString();
    return out;
}

void execSql(const QString& path, const QString& sql) {
    // As another program would, past the editing lock of this one.
    const bool wasUnlocked = bookUnlocked(path);
    unlockBook(path);
    // Runs on every way out, including a failed ASSERT. Being declared before `db`, it locks the
    // book only after `db` is destroyed, and a book that was unlocked before stays so.
    const auto relock = qScopeGuard([&] {
        if (!wasUnlocked) lockBook(path);
    });
    QString error;
    auto db = Db::open(path, QFileInfo::exists(path) ? Db::Mode::ReadWrite : Db::Mode::Create, &error);
    ASSERT_TRUE(db) << error.toStdString();
    EXPECT_TRUE(db->exec(sql, &error)) << error.toStdString();
}

}  // namespace velmora::test

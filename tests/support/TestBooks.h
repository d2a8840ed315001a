#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include <ostream>

// Test failures print Qt strings as text, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace velmora::test {

// A folder that lives as long as the test.
class TempFolder {
public:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Writes a book and fills it with rows, each a map from column name to value
// (a missing or null value leaves the cell empty). Fails the test on any error.
QString makeSingleBook(const QString& path, const QList<QVariantMap>& rows = {});
QString makeSubjectsBook(const QString& path, const QStringList& subjects,
                         const QList<QVariantMap>& rows = {});
void appendRows(const QString& path, const QList<QVariantMap>& rows);

// A whole column of a book's grade table, in table order, as text (empty for empty).
QStringList columnText(const QString& path, const QString& column);
// The file's bytes (a test failure when it cannot be read): a refusal must leave a book byte-identical.
QByteArray fileBytes(const QString& path);

// "张三|李四|" as a list of texts, for writing expected columns compactly.
inline QStringList bars(const char16_t* text) { return QString::fromUtf16(text).split(QLatin1Char('|')); }

// Runs one SQL statement against a book (for setting up odd fixtures).
void execSql(const QString& path, const QString& sql);

}  // namespace velmora::test

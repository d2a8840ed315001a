#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace velmora {

class Db;

inline const QString kGradeTable = QStringLiteral("地址薄");
inline const QString kProtectionTable = QStringLiteral("mtable");
inline const QString kNoPassword = QStringLiteral("nomima");
// In a book converted from a Jet file: each column's Jet type and size, as the
// Jet file declared them (table, position, column, type name, size, auto-number).
inline const QString kJetColumnsTable = QStringLiteral("velmora_jet_columns");
QString jetColumnsTableSql();

// One column of a grade book table. Integer columns are 32-bit; text columns have
// a declared size in characters. The file itself refuses what a column cannot hold.
struct FieldDef {
    QString name;
    bool integer = false;
    int textSize = 0;
    bool autoNumber = false;
    // The book itself refuses a value longer than the column shows: a CHECK on
    // the text's length, or an INTEGER column of a STRICT table. Such a column
    // needs no search for overlong cells.
    bool boundedByBook = false;
};

QList<FieldDef> singleSubjectFields();
QList<FieldDef> subjectsFields(const QStringList& subjects);
QList<FieldDef> protectionFields(int mtextSize = 255);

// The eight column names every all-subjects book has besides its subjects (plus 考号,
// which the statistics treat as an identity column).
const QStringList& fixedColumnNames();

QString createTableSql(const QString& table, const QList<FieldDef>& fields);

// SQLite's application id of a new book ("VLMR" at offset 68 of the file), so that
// the desktop knows a book by its content even without its .vmb name.
constexpr std::uint32_t kBookApplicationId = 0x564C4D52;

// Writes a complete new book: the grade table with the given columns, and the
// protection table with its one record ("nomima", "y", "n"). The book is built in
// a temporary file in the same folder and renamed into place, so it is complete or
// absent. Fails (with *exists set) when a file of that name exists.
bool createBook(const QString& path, const QList<FieldDef>& gradeFields, QString* error,
                bool* exists = nullptr);
// The same, filled before it takes its name: fill writes the first records (inside
// the book's first transaction) and the book appears whole with them, or not at all.
bool createBook(const QString& path, const QList<FieldDef>& gradeFields, const std::function<bool(Db&, QString*)>& fill,
                QString* error, bool* exists = nullptr);

// The columns of a table of an open book, in stored order. On failure *code is
// SQLite's result code, or 0 when the table is simply not there.
bool readFields(const Db& db, const QString& table, QList<FieldDef>* fields, QString* error, int* code = nullptr);

// Checks that path is a grade book that can be shown: an existing readable file,
// a SQLite database, with a readable 地址薄 of at least five columns. On failure
// *error is a sentence for the teacher saying why; operation names what the
// teacher was doing, for a book that is busy or cannot be recovered.
bool checkGradeBook(const QString& path, QString* error, const QString& operation = QStringLiteral("打开"));
// The same check, keeping the connection it made for whoever goes on to read the
// book: opened for writing when writable is true and the file allows it. Null
// with *error when the file is not a grade book.
std::unique_ptr<Db> openGradeBook(const QString& path, QString* error, const QString& operation, bool writable);
// A book read by a command or an analysis, opened as the window opens it (for writing
// where the file allows, so that a journal a killed writer left is rolled back
// first), checked as a grade book, with its grade table's columns. Null with
// "path: why" in *error.
std::unique_ptr<Db> openBookToRead(const QString& path, QList<FieldDef>* fields, QString* error);
// The part of that check that looks inside an open book.
bool checkGradeTable(const Db& db, QString* error, const QString& operation = QStringLiteral("打开"));

// Whether the file and its folder may be written by us (a file or folder marked
// read-only counts as read-only even for root).
bool mayWrite(const QString& path);
// The same for the file alone.
bool fileMayBeWritten(const QString& path);

}  // namespace velmora

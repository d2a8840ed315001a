#pragma once

#include <QString>
#include <memory>

#include "gradebook/Sqlite.h"

namespace velmora {

// Books written before Velmora kept its books in SQLite are Jet databases: Jet 3
// (the Jet 3.5 engine) or Jet 4. Newer Access files share the signature but are
// not such books.
enum class JetFormat { NotJet, Jet3, Jet4, Newer };

// Tells a Jet file by its header alone (signature and version byte); nothing
// else of the file is read.
JetFormat jetFormat(const QString& path);

// Reads every user table of the Jet database at path (columns with their types
// and sizes, every value, null kept apart from empty text) into a new SQLite
// database held in memory. Jet 3 text is GBK, or code page 1252 where its bytes
// are no valid GBK; Jet 4 text is Unicode. Each column's Jet type and size is
// recorded in velmora_jet_columns. The file is only read. On failure returns
// null and *error says why in a sentence for the teacher.
std::unique_ptr<Db> readJetDatabase(const QString& path, QString* error);

// Opens a book only to read from it (the source of an import): a Jet book is
// read into memory, a Velmora book is opened read-only. Either way it must hold
// a readable grade table; nothing is written to the file.
std::unique_ptr<Db> openBookForReading(const QString& path, QString* error);

// The name the original of a converted book is kept under, beside it:
// 三一班.vmb gives 三一班.旧格式.vmb, or 三一班.旧格式(2).vmb and so on when
// that name is taken.
QString keptOriginalPath(const QString& path);
// Whether a file name is one keptOriginalPath gives.
bool isKeptOriginal(const QString& fileName);

struct JetConversion {
    QString keptOriginal;  // where the Jet file now is
    int tables = 0;
    long long rows = 0;
};

// Converts the Jet database at path into a Velmora book under the same name and
// keeps the original under keptOriginalPath. A plain password in mtable becomes
// a digest. The new book is written completely in the same folder before any
// name changes, so a failure leaves the original where and as it was and no
// half-made book. `read` may hand over the database already read from path.
bool convertJetFile(const QString& path, JetConversion* result, QString* error,
                    std::unique_ptr<Db> read = nullptr);

}  // namespace velmora

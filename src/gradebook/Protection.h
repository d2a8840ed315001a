#pragma once

#include <QString>

namespace velmora {

// The first record of a book's mtable, as stored (not trimmed).
struct ProtectionRecord {
    QString mtext;
    QString otext;
    QString etext;
    int mtextSize = 255;  // declared size of mtext: 10 in books written before the digest form
};

// Opens the book at path by itself, reads the first mtable record and closes the
// book again. Fails when the book, the table or the record cannot be read.
bool readProtectionRecord(const QString& path, ProtectionRecord* record, QString* error = nullptr);

}  // namespace velmora

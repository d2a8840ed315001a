#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "exam/ExamBook.h"
#include "gradebook/BookLayout.h"
#include "gradebook/BookTable.h"
#include "gradebook/Sqlite.h"

namespace velmora::collect {

// A book as the packets read and write it: its connection (the window's open
// one, or one of our own), its layout and row identity, and what it knows beyond
// the classic tables.
struct CollectBook {
    std::unique_ptr<Db> owned;
    Db* db = nullptr;
    QString path;
    BookLayout layout;
    QString rowKey;
    std::unique_ptr<BookTable> table;
    ExamBook exam;

    // Opens the book at path (for writing where the file allows it); false with a
    // sentence naming it and what the teacher was doing.
    bool open(const QString& bookPath, const QString& operation, QString* error);
    // Reads the book through a connection already open.
    bool attach(Db& open, const QString& bookPath, QString* error);
    QString fileName() const;
    // The subject column named, or -1.
    int markColumn(const QString& name) const;
    // The subject columns a packet can hand out, in table order.
    QStringList markColumns() const;
    // The classes of the book's students, in order of first appearance.
    bool classNames(QStringList* names, QString* error) const;
};

// What a packet can take from a book: its subject columns and its classes.
struct BookOutline {
    QString path;
    QStringList subjects;
    QStringList classes;
};
bool outlineOf(const CollectBook& book, BookOutline* out, QString* error);
// The outline of a book at path that a packet is to be sent from with others.
// False with a sentence when it cannot be read, or cannot record the packet (read
// only, or its editing guarded by a password not given).
bool outlineForPacket(const QString& path, BookOutline* out, QString* error);

// The id the book keeps for itself in velmora_packets, or empty when it has none.
QString bookIdOf(const Db& db);

}  // namespace velmora::collect

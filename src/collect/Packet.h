#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {
class Db;
}

namespace velmora::collect {

// A subject packet: the roster and one subject's marks handed to the teacher who
// marks them, and what merging them back needs: the books it came from and each
// cell as it stood when the packet was made (the base of the three-way merge).
//
// The identity travels as one compact JSON text, inside the packet (a table of a
// .vmb packet, a hidden sheet of an .xlsx one). Each source book keeps the
// packet's id and the digest of that text in its own table velmora_packets, so a
// packet whose identity was edited, or that came from another book, is told
// apart from a good one by the book itself.
inline const QString kPacketsTable = QStringLiteral("velmora_packets");
// In a .vmb packet: (key, value), the identity under "identity".
inline const QString kPacketInfoTable = QStringLiteral("velmora_packet");
// The .xlsx packet's sheets.
inline const QString kMarksSheet = QStringLiteral("成绩");
inline const QString kIdentitySheet = QStringLiteral("velmora");
// Header of the .xlsx packet's first (hidden) column: the packet row of each line,
// so that a teacher who sorts the sheet still merges into the right students.
inline const QString kRowHeader = QStringLiteral("编号");

// What a packet may hold before it is refused as no packet of ours.
constexpr int kMaxPacketRows = 200000;
constexpr int kMaxPacketColumns = 23;
constexpr qsizetype kMaxIdentityBytes = 64 * 1024 * 1024;
constexpr int kMaxCellText = 64;

struct PacketBook {
    QString id;    // the book's own id, kept in its velmora_packets
    QString file;  // its file name when the packet was made, to name it
};

// One student of the packet as it was made.
struct BaseRow {
    int row = 0;          // the packet's row number (the .vmb packet's Au_ID, the sheet's 编号)
    int book = 0;         // index into books
    qint64 key = 0;       // the student's row identity in that book
    QString number, className, name;
    QStringList values;   // one per column, as the teacher saw the cell
};

struct Identity {
    QString packet;       // the packet's id
    QString made;         // yyyy-MM-dd HH:mm:ss
    QStringList columns;  // the subject columns handed out
    QList<PacketBook> books;
    QHash<QString, double> fullMarks;  // by column, from the first book's 考试设置
    bool halfMarks = false;
    bool hasSettings = false;
    QList<BaseRow> rows;

    QByteArray toJson() const;
    // False with a sentence when the text is no packet identity of ours.
    static bool fromJson(const QByteArray& json, Identity* out, QString* error);
};

// One line of a returned packet as the teacher left it.
struct PacketRow {
    int row = 0;          // 0: a line the teacher added
    int line = 0;         // where it stands, for messages (sheet line or record number)
    QString number, className, name;
    QStringList values;   // one per identity column
};

struct Packet {
    QString path;
    Identity identity;
    QByteArray identityJson;  // as read, for the digest
    QList<PacketRow> rows;
};

struct MakeOptions {
    QStringList columns;   // the subject columns to hand out
    QStringList classes;   // only these classes; empty: every class
    Db* openBook = nullptr;  // the window's connection to the first book, used instead of a new one
};

// Writes a packet for the books to out: a .vmb book or an .xlsx workbook, by the
// extension. Each book records the packet in velmora_packets (the only write to
// it, in one transaction). Refuses a target that exists as a grade book, or that
// is one of the books. *students says how many students went out.
bool makePacket(const QStringList& books, const QString& out, const MakeOptions& options, QString* error,
                int* students = nullptr);

// Reads a returned packet (.vmb or .xlsx, by its content), with its limits
// checked while reading. False with a sentence naming the file and what is wrong
// (no identity, a damaged one, a repeated row).
bool readPacket(const QString& path, Packet* out, QString* error);

// SHA-256 of the identity text, as hex.
QString identityDigest(const QByteArray& json);

}  // namespace velmora::collect

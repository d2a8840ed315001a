#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace velmora::test {

// A member of a zip to write: its bytes, or a head, that many blanks and a tail
// (a part that unpacks to far more than it holds, written without holding it).
struct ZipMember {
    ZipMember(QByteArray name, QByteArray bytes, qint64 blanks = 0, QByteArray tail = {})
        : name(std::move(name)), bytes(std::move(bytes)), blanks(blanks), tail(std::move(tail)) {}
    QByteArray name;
    QByteArray bytes;
    qint64 blanks;
    QByteArray tail;
};
void writeZip(const QString& path, const QList<ZipMember>& members);
// The members of a zip, in its order.
QList<ZipMember> zipMembers(const QString& path);

}  // namespace velmora::test

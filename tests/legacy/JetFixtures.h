#pragma once

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace velmora::test {

inline QString jetFixture(const char* name) {
    return QStringLiteral(VELMORA_JET_FIXTURES "/") + QString::fromUtf8(name);
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies a fixture into a folder under a name of our choosing, writable.
inline QString copyJet(const char* fixture, const QString& to) {
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(jetFixture(fixture), to));
    QFile::setPermissions(
        to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return to;
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline QStringList folderListing(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Marks a folder read-only for everybody; root is held to the mark by the program.
inline void setFolderReadOnly(const QString& folder, bool readOnly) {
    const auto read = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    QFile::setPermissions(folder, readOnly ? read : read | QFile::WriteOwner);
}

}  // namespace velmora::test

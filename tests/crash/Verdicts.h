#pragma once

// How the crash test judges what a killed write left behind.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariantList>
#include <algorithm>
#include <vector>

namespace velmora::crash {

using Rows = std::vector<QVariantList>;

enum class Outcome { Old, Prefix, Complete, Refused, Lost };

struct Verdict {
    Outcome outcome = Outcome::Lost;
    QString why;  // for Refused and Lost
};

// Rows written in order: each row the old one or the new one, and no old row
// before a new one. Appended rows are a prefix of the appended ones.
inline Verdict prefixVerdict(const Rows& old, const Rows& done, const Rows& now) {
    if (now.size() < std::min(old.size(), done.size()) || now.size() > std::max(old.size(), done.size()))
        return {Outcome::Lost, QStringLiteral("%1 rows, neither between %2 and %3").arg(now.size()).arg(old.size()).arg(done.size())};
    bool sawOldOnly = false, sawNewOnly = false;
    for (size_t i = 0; i < now.size(); ++i) {
        const bool isOld = i < old.size() && now[i] == old[i];
        const bool isNew = i < done.size() && now[i] == done[i];
        if (!isOld && !isNew) return {Outcome::Lost, QStringLiteral("row %1 is neither old nor new").arg(i + 1)};
        if (isNew && !isOld && sawOldOnly) return {Outcome::Lost, QStringLiteral("row %1 is new after an old row").arg(i + 1)};
        sawOldOnly |= isOld && !isNew;
        sawNewOnly |= isNew && !isOld;
    }
    if (now.size() > old.size()) sawNewOnly = true;
    if (!sawNewOnly) return {Outcome::Old, {}};
    return {now == done ? Outcome::Complete : Outcome::Prefix, {}};
}

inline Verdict outputVerdict(const QString& path, const QByteArray& old, bool hadOld, const QByteArray& complete) {
    QFile file(path);
    if (!file.exists()) return hadOld ? Verdict{Outcome::Lost, QStringLiteral("the old output is gone")} : Verdict{Outcome::Old, {}};
    if (!file.open(QIODevice::ReadOnly)) return {Outcome::Lost, QStringLiteral("the output cannot be read")};
    const QByteArray bytes = file.readAll();
    if (hadOld && bytes == old) return {Outcome::Old, {}};
    if (bytes == complete) return {Outcome::Complete, {}};
    return {Outcome::Lost, QStringLiteral("the output is %1 bytes, neither old nor complete").arg(bytes.size())};
}

}  // namespace velmora::crash

/*
 * Registers a QCollator as a named collation on a SQLite connection, so that queries there can
 * sort text in pinyin order.
 */
#include "gradebook/PinyinOrder.h"

#include <sqlite3.h>

#include "core/Pinyin.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// SQLite gives the lengths in bytes, so 6 bytes become a view of 3 UTF-16 units.
int comparePinyin(void* collator, int leftBytes, const void* left, int rightBytes, const void* right) {
    const QStringView a(static_cast<const char16_t*>(left), leftBytes / 2);
    const QStringView b(static_cast<const char16_t*>(right), rightBytes / 2);
    return static_cast<QCollator*>(collator)->compare(a, b);
}

// SQLite calls this when the collation is replaced or its connection closes.
void destroyCollator(void* collator) { delete static_cast<QCollator*>(collator); }

}  // namespace

bool addPinyinCollation(Db& db, QString* error) {
    const QByteArray name = kPinyinCollation.toUtf8();
    const int rc = sqlite3_create_collation_v2(db.handle(), name.constData(), SQLITE_UTF16_ALIGNED,
                                               new QCollator(pinyinCollator()), comparePinyin, destroyCollator);
    if (rc != SQLITE_OK && error) *error = db.lastError();
    return rc == SQLITE_OK;
}

}  // namespace velmora

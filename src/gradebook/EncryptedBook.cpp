/*
 * Stores a gradebook as one AES-256-GCM sealed file while SQLite works on it in memory.
 * EncryptedImage::open finds the key, decrypts the file and registers the image under a token; a
 * connection opening that token through the custom file layer reads and writes the image's bytes.
 * When SQLite syncs the main file, persist seals the bytes again and replaces the book, unless its
 * identity on disk has changed. Connections share the image and its locks while the file is
 * unchanged, and derived keys stay in a process-wide cache. Encrypting, changing the password and
 * decrypting rewrite the file while holding a write transaction.
 */
#include "gradebook/EncryptedBook.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "core/Files.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

constexpr int kVersion = 1;
constexpr int kScrypt = 1;
constexpr int kMagicBytes = 14;
constexpr int kHeaderBytes = 64;
constexpr int kSaltBytes = 16;
constexpr int kCheckBytes = 16;
constexpr int kNonceBytes = 12;
constexpr int kKeyBytes = 32;
constexpr int kTagBytes = 16;
// The fields before the salt take 20 bytes: 14 of magic, 2 of version, 1 naming the derivation and
// 3 of cost. Salt at 20, check at 36 and nonce at 52 then end at 64, which must stay equal to
// kHeaderBytes, since that is the length written and authenticated.
constexpr int kSaltAt = 20;
constexpr int kCheckAt = kSaltAt + kSaltBytes;
constexpr int kNonceAt = kCheckAt + kCheckBytes;
// scrypt with N = 2^16, r = 8, p = 1: 64 MB and a fraction of a second for each
// password tried, once per opening; the key is then kept for the commits.
constexpr int kLog2N = 16;
constexpr int kBlockSize = 8;
constexpr int kParallel = 1;
// A header from anywhere asks for no more than this (memory of scrypt).
constexpr unsigned long long kMostKdfMemory = 512ULL << 20;
// A book's image is never larger than SQLite lets a blob be read into memory here.
constexpr long long kLargestFile = 2LL << 30;
// An EVP call takes its length as an int, which a 2 GB image would overflow, so data goes through
// in pieces of 1 MB.
constexpr int kChunk = 1 << 20;

std::atomic<int> costInUse{kLog2N};
std::atomic<int> injectedFailure{0};

// A key with what is needed to derive it again. Everything but key goes into the header in clear;
// check is the tail of the same scrypt output and shows whether a password is right without
// decrypting the body.
struct Keys {
    int log2N = kLog2N;
    int r = kBlockSize;
    int p = kParallel;
    QByteArray salt;
    QByteArray check;
    QByteArray key;
};

// With the default cost this is 1024 * 65538 + 1024 = 67,111,936 bytes, about 64 MB. derive passes
// it as scrypt's memory limit with 1 MB to spare, as OpenSSL refuses a derivation that would
// exceed the limit.
unsigned long long kdfMemory(int log2N, int r, int p) {
    return 128ULL * unsigned(r) * ((1ULL << log2N) + 2) + 128ULL * unsigned(r) * unsigned(p);
}

// Needs salt and cost set beforehand, and overwrites both key and check. The trimmed password
// yields 48 bytes in one run: 32 become the AES key and the next 16 the check. Trimming means "
// abc" and "abc" open the same book.
bool derive(const QString& password, Keys* keys) {
    QByteArray secret = password.trimmed().toUtf8();
    QByteArray out(kKeyBytes + kCheckBytes, '\0');
    const int ok = EVP_PBE_scrypt(secret.constData(), size_t(secret.size()),
                                     reinterpret_cast<const unsigned char*>(keys->salt.constData()),
                                     size_t(keys->salt.size()), 1ULL << keys->log2N, uint64_t(keys->r),
                                     uint64_t(keys->p), kdfMemory(keys->log2N, keys->r, keys->p) + (1 << 20),
                                     reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()));
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    if (ok != 1) return false;
    keys->key = out.left(kKeyBytes);
    keys->check = out.mid(kKeyBytes, kCheckBytes);
    OPENSSL_cleanse(out.data(), size_t(out.size()));
    return true;
}

bool randomBytes(QByteArray* bytes, int count) {
    bytes->resize(count);
    return RAND_bytes(reinterpret_cast<unsigned char*>(bytes->data()), count) == 1;
}

// Deriving a key fails only when the memory its cost asks for cannot be had.
QString keyFailureText() { return QStringLiteral("内存不足，无法由密码算出成绩册的密钥。"); }

bool newKeys(const QString& password, Keys* keys) {
    keys->log2N = costInUse.load();
    return randomBytes(&keys->salt, kSaltBytes) && derive(password, keys);
}

QByteArray header(const Keys& keys, const QByteArray& nonce) {
    QByteArray bytes(kEncryptedBookMagic, kMagicBytes);
    bytes.append(char(kVersion >> 8)).append(char(kVersion & 0xff));
    bytes.append(char(kScrypt)).append(char(keys.log2N)).append(char(keys.r)).append(char(keys.p));
    bytes.append(keys.salt).append(keys.check).append(nonce);
    return bytes;
}

// What identifies a key: its cost, salt and check, as the header holds them.
QByteArray keyName(const QByteArray& head) { return head.mid(16, kNonceAt - 16); }

QMutex keysMutex;
QHash<QByteArray, QByteArray>& knownKeys() {
    static QHash<QByteArray, QByteArray> keys;
    return keys;
}
// The nonce here is filler: keyName takes the 36 bytes from 16 to 51 and leaves the nonce out,
// since every save draws a new one and the cached key must still be found.
void rememberKey(const Keys& keys) {
    const QMutexLocker lock(&keysMutex);
    knownKeys().insert(keyName(header(keys, QByteArray(kNonceBytes, '\0'))), keys.key);
}

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Seals image under keys into out: header, ciphertext, tag.
bool writeSealed(QFileDevice& out, const QByteArray& image, const Keys& keys) {
    // GCM must not see the same nonce twice under one key, and a book is saved many times with its
    // key, so each sealing draws a new nonce.
    QByteArray nonce;
    if (!randomBytes(&nonce, kNonceBytes)) return false;
    const QByteArray head = header(keys, nonce);
    CipherContext cipher;
    int length = 0;
    const auto* key = reinterpret_cast<const unsigned char*>(keys.key.constData());
    // Two init calls pick the cipher and then set key and nonce; 12 bytes is GCM's default nonce
    // length, so no length is set. The update without an output buffer feeds the header in as
    // authenticated data: a change to any header byte makes the tag check fail on opening.
    if (!cipher.ctx || EVP_EncryptInit_ex(cipher.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_EncryptInit_ex(cipher.ctx, nullptr, nullptr, key, reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(cipher.ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(head.constData()), kHeaderBytes) != 1)
        return false;
    if (out.write(head) != kHeaderBytes) return false;
    QByteArray buffer(kChunk + kTagBytes, '\0');
    auto* into = reinterpret_cast<unsigned char*>(buffer.data());
    for (qsizetype at = 0; at < image.size(); at += kChunk) {
        const int part = int(std::min<qsizetype>(kChunk, image.size() - at));
        if (EVP_EncryptUpdate(cipher.ctx, into, &length, reinterpret_cast<const unsigned char*>(image.constData() + at), part) != 1 ||
            out.write(buffer.constData(), length) != length)
            return false;
    }
    if (EVP_EncryptFinal_ex(cipher.ctx, into, &length) != 1 || (length > 0 && out.write(buffer.constData(), length) != length))
        return false;
    QByteArray tag(kTagBytes, '\0');
    return EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1 && out.write(tag) == kTagBytes;
}

bool openSealed(const QByteArray& file, const QByteArray& key, QByteArray* image) {
    const qsizetype bodyBytes = file.size() - kHeaderBytes - kTagBytes;
    CipherContext cipher;
    int length = 0;
    image->resize(bodyBytes);
    QByteArray tag = file.right(kTagBytes);
    auto* into = reinterpret_cast<unsigned char*>(image->data());
    const auto* from = reinterpret_cast<const unsigned char*>(file.constData());
    bool ok = cipher.ctx && EVP_DecryptInit_ex(cipher.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_DecryptInit_ex(cipher.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                    from + kNonceAt) == 1 &&
              EVP_DecryptUpdate(cipher.ctx, nullptr, &length, from, kHeaderBytes) == 1;
    for (qsizetype at = 0; ok && at < bodyBytes; at += kChunk) {
        const int part = int(std::min<qsizetype>(kChunk, bodyBytes - at));
        ok = EVP_DecryptUpdate(cipher.ctx, into + at, &length, from + kHeaderBytes + at, part) == 1 && length == part;
    }
    // The tag is tested only here, after the whole body has been decrypted, so up to this point
    // the image is unverified; on failure it is wiped and emptied rather than handed back.
    ok = ok && EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(cipher.ctx, into + bodyBytes, &length) == 1;
    if (!ok) {
        OPENSSL_cleanse(image->data(), size_t(image->size()));
        image->clear();
    }
    return ok;
}

int codeForErrno(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return SQLITE_FULL;
        case EROFS:
        case EACCES:
        case EPERM:
            return SQLITE_READONLY;
        default:
            return SQLITE_IOERR_WRITE;
    }
}

// Builds the file beside path and renames it over path; an SQLite result code, with
// the reason in *why.
int placeNewFile(const QString& path, const std::function<bool(QFileDevice&)>& fill, QString* why) {
    // errno is cleared before a step that may fail, so that the failure reports its own cause and
    // not one left from earlier work. The contents are flushed before the rename, so that the
    // book's name is not moved onto data still on its way to disk.
    NewFile out(path);
    auto failed = [&](int error, const QString& reason) {
        *why = reason.isEmpty() ? qt_error_string(error) : reason;
        return codeForErrno(error);
    };
    QString reason;
    errno = 0;
    if (!out.open(&reason)) return failed(errno, reason);
    errno = 0;
    if (!fill(out.file())) return failed(errno, out.file().errorString());
    errno = 0;
    if (!flushToDisk(out.file())) return failed(errno, QString());
    out.close();
    if (const int error = injectedFailure.load()) return failed(error, QString());
    errno = 0;
    if (!out.place(true, &reason)) return failed(errno, reason);
    syncFolder(QFileInfo(path).absolutePath());
    return SQLITE_OK;
}

QString movedText() {
    return QStringLiteral("成绩册文件在打开以后被另一个程序改写或换掉了；为了不覆盖那边的改动，这次没有写入。"
                          "请关闭成绩册后重新打开。");
}

class FilePasswords : public BookPasswords {
public:
    QString file;
    QString failure;
    std::optional<QString> password(const QString&, int attempt) override {
        // The file holds a single password, so a second attempt would only repeat the first;
        // ending here also ends the loop in findKey.
        if (file.isEmpty() || attempt > 1) return std::nullopt;
        QString password;
        if (!readPasswordFile(file, &password, &failure)) return std::nullopt;
        return password;
    }
    QString missingText() const override {
        return failure.isEmpty() ? BookPasswords::missingText() : failure;
    }
};

std::atomic<BookPasswords*> passwordSource{nullptr};

}  // namespace

struct EncryptedImage::State {
    QString path;  // the file itself, links followed
    QMutex mutex;
    // After opening or saving, image and saved share one buffer through Qt's implicit sharing; the
    // first write to image detaches it, and saved keeps the old contents to fall back on.
    QByteArray image;  // what the connections read and write
    QByteArray saved;  // what the book on disk holds
    Keys keys;
    FileIdentity identity;
    QString failure;
    // SQLite's file locks, among this process's connections to the image.
    int shared = 0;
    const void* reserved = nullptr;
    const void* pending = nullptr;
    const void* exclusive = nullptr;

    // Seals the image into the book when a commit changed it. A failure puts the
    // image back as the book on disk holds it, so that the connection goes on
    // from what is really saved.
    int persist() {
        // Relies on the syncing connection holding SQLite's exclusive lock, which keeps other
        // connections from reading or changing image meanwhile. Equal contents mean nothing to
        // save, and the file is left alone.
        if (image == saved) return SQLITE_OK;
        const int held = lockFile(path);
        int code = SQLITE_OK;
        QString why;
        const auto now = fileIdentity(path);
        // Compared under lockFile, in the same hold as the replacement. A file that is gone counts
        // as changed, so a deleted book is not quietly brought back.
        if (!now || *now != identity) {
            code = SQLITE_READONLY_DBMOVED;
            why = movedText();
        } else {
            code = placeNewFile(path, [&](QFileDevice& out) { return writeSealed(out, image, keys); }, &why);
        }
        if (code == SQLITE_OK) {
            // The book on disk is now the file just placed; without taking its identity, the next
            // commit would treat this save as another program's change.
            identity = fileIdentity(path).value_or(FileIdentity{});
            saved = image;
        } else {
            image = saved;
            failure = why;
        }
        unlockFile(held);
        return code;
    }
};

namespace {

QMutex registryMutex;
QHash<QByteArray, std::weak_ptr<EncryptedImage>>& byToken() {
    static QHash<QByteArray, std::weak_ptr<EncryptedImage>> images;
    return images;
}
QHash<QString, std::weak_ptr<EncryptedImage>>& byPath() {
    static QHash<QString, std::weak_ptr<EncryptedImage>> images;
    return images;
}

// ---- The file layer: SQLite's files of an encrypted book, in memory. ----

struct OpenFile {
    // Must stay first, as SQLite hands back a sqlite3_file pointer that of() casts to OpenFile.
    // SQLite also allocates the struct as raw bytes and runs no constructor, hence plain pointers
    // to objects made and deleted by hand.
    sqlite3_file base;
    std::shared_ptr<EncryptedImage>* owner;  // the book, for its main file
    QByteArray* scratch;                     // anything else SQLite opens
    int level;
};

OpenFile* of(sqlite3_file* file) { return reinterpret_cast<OpenFile*>(file); }
QByteArray& bytesOf(OpenFile* file) { return file->owner ? (*file->owner)->state().image : *file->scratch; }

int fileUnlock(sqlite3_file* file, int level);

int fileClose(sqlite3_file* file) {
    OpenFile* f = of(file);
    if (f->owner) {
        fileUnlock(file, SQLITE_LOCK_NONE);
        delete f->owner;
    }
    delete f->scratch;
    f->owner = nullptr;
    f->scratch = nullptr;
    return SQLITE_OK;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    const QByteArray& bytes = bytesOf(of(file));
    // SQLite wants the missing tail zeroed along with the short-read code. Reading 16 bytes at
    // offset 92 of a 100-byte image copies 8 and clears 8; an offset past the end copies none.
    const qint64 have = offset < bytes.size() ? std::min<qint64>(amount, bytes.size() - offset) : 0;
    if (have > 0) std::memcpy(buffer, bytes.constData() + offset, size_t(have));
    if (have == amount) return SQLITE_OK;
    std::memset(static_cast<char*>(buffer) + have, 0, size_t(amount - have));
    return SQLITE_IOERR_SHORT_READ;
}

int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    QByteArray& bytes = bytesOf(of(file));
    if (offset + amount > kLargestFile) return SQLITE_FULL;
    // A gap between the old end and offset is filled with zeros. data() below also detaches image
    // from saved, which keeps the last saved contents intact.
    if (offset + amount > bytes.size()) bytes.resize(qsizetype(offset + amount), '\0');
    std::memcpy(bytes.data() + offset, data, size_t(amount));
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    QByteArray& bytes = bytesOf(of(file));
    if (size < bytes.size()) bytes.truncate(qsizetype(size));
    return SQLITE_OK;
}

int fileSync(sqlite3_file* file, int) {
    OpenFile* f = of(file);
    return f->owner ? (*f->owner)->state().persist() : SQLITE_OK;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    *size = bytesOf(of(file)).size();
    return SQLITE_OK;
}

// The locks follow SQLite's own rules between the connections of this process;
// another process never shares the image (a write of its shows as a changed file).
int fileLock(sqlite3_file* file, int level) {
    OpenFile* f = of(file);
    if (!f->owner || f->level >= level) {
        if (!f->owner) f->level = level;
        return SQLITE_OK;
    }
    auto& s = (*f->owner)->state();
    const QMutexLocker lock(&s.mutex);
    const void* me = f;
    if (level == SQLITE_LOCK_SHARED) {
        if ((s.pending && s.pending != me) || (s.exclusive && s.exclusive != me)) return SQLITE_BUSY;
        ++s.shared;
    } else if (level == SQLITE_LOCK_RESERVED) {
        if (s.reserved || s.pending || s.exclusive) return SQLITE_BUSY;
        s.reserved = me;
    } else {
        // PENDING is kept even when the answer is BUSY, so new readers stay out while old ones
        // finish. shared includes this connection's own count: with one other reader it is 2 and
        // the lock is refused, and once that reader leaves it is 1 and a retry succeeds.
        if (s.pending && s.pending != me) return SQLITE_BUSY;
        s.pending = me;
        if (s.shared > 1) return SQLITE_BUSY;
        s.exclusive = me;
    }
    f->level = level;
    return SQLITE_OK;
}

int fileUnlock(sqlite3_file* file, int level) {
    OpenFile* f = of(file);
    if (!f->owner) {
        f->level = level;
        return SQLITE_OK;
    }
    auto& s = (*f->owner)->state();
    const QMutexLocker lock(&s.mutex);
    const void* me = f;
    // SQLite unlocks only down to SHARED or NONE, so every writer lock of this file goes,
    // including a PENDING left by a refused EXCLUSIVE. The reader count drops only on the way to
    // NONE, and a second call finds level NONE already and changes nothing.
    if (s.reserved == me) s.reserved = nullptr;
    if (s.pending == me) s.pending = nullptr;
    if (s.exclusive == me) s.exclusive = nullptr;
    if (level == SQLITE_LOCK_NONE && f->level >= SQLITE_LOCK_SHARED) --s.shared;
    f->level = std::min(f->level, level);
    return SQLITE_OK;
}

int fileCheckReserved(sqlite3_file* file, int* out) {
    OpenFile* f = of(file);
    *out = 0;
    if (!f->owner) return SQLITE_OK;
    auto& s = (*f->owner)->state();
    const QMutexLocker lock(&s.mutex);
    *out = s.reserved || s.pending || s.exclusive;
    return SQLITE_OK;
}

int fileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int fileSectorSize(sqlite3_file*) { return 4096; }
int fileCharacteristics(sqlite3_file*) { return 0; }

// Interface version 1 has no shared-memory methods, so SQLite cannot use WAL on these files in its
// normal locking mode; serialized() prepares a book for that.
const sqlite3_io_methods kFileMethods = {1,         fileClose,          fileRead,       fileWrite,     fileTruncate,
                                         fileSync,  fileSize,           fileLock,       fileUnlock,    fileCheckReserved,
                                         fileControl, fileSectorSize, fileCharacteristics,
                                         nullptr,   nullptr,            nullptr,        nullptr,       nullptr,
                                         nullptr};

sqlite3_vfs* defaultLayer() { return sqlite3_vfs_find(nullptr); }

int layerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    OpenFile* f = of(file);
    // A cleared pMethods tells SQLite that a failed open left nothing to close, so it is set only
    // once the file is complete.
    std::memset(f, 0, sizeof(OpenFile));
    if (flags & SQLITE_OPEN_MAIN_DB) {
        std::shared_ptr<EncryptedImage> image;
        {
            const QMutexLocker lock(&registryMutex);
            if (name) image = byToken().value(QByteArray(name)).lock();
        }
        if (!image) return SQLITE_CANTOPEN;
        f->owner = new std::shared_ptr<EncryptedImage>(std::move(image));
    } else {
        // A journal or a temporary file stays in memory: nothing of the book reaches the disk unsealed.
        f->scratch = new QByteArray;
    }
    f->base.pMethods = &kFileMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

int layerDelete(sqlite3_vfs*, const char*, int) { return SQLITE_OK; }
// Reporting every name as absent means SQLite finds no leftover journal to roll back when it opens
// a book.
int layerAccess(sqlite3_vfs*, const char*, int, int* out) {
    *out = 0;
    return SQLITE_OK;
}
// The token must come through unchanged; turned into an absolute path it would no longer match
// byToken.
int layerFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}
int layerRandomness(sqlite3_vfs*, int size, char* out) { return defaultLayer()->xRandomness(defaultLayer(), size, out); }
int layerSleep(sqlite3_vfs*, int micros) { return defaultLayer()->xSleep(defaultLayer(), micros); }
int layerCurrentTime(sqlite3_vfs*, double* now) { return defaultLayer()->xCurrentTime(defaultLayer(), now); }
int layerLastError(sqlite3_vfs*, int size, char* out) { return defaultLayer()->xGetLastError(defaultLayer(), size, out); }
int layerCurrentTime64(sqlite3_vfs*, sqlite3_int64* now) {
    return defaultLayer()->xCurrentTimeInt64(defaultLayer(), now);
}

const char kLayerName[] = "velmora-encrypted";

sqlite3_vfs* fileLayer() {
    // Static because SQLite keeps the pointer after registration.
    static sqlite3_vfs layer = {2,
                                int(sizeof(OpenFile)),
                                512,
                                nullptr,
                                kLayerName,
                                nullptr,
                                layerOpen,
                                layerDelete,
                                layerAccess,
                                layerFullPathname,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                layerRandomness,
                                layerSleep,
                                layerCurrentTime,
                                layerLastError,
                                layerCurrentTime64,
                                nullptr,
                                nullptr,
                                nullptr};
    static std::once_flag registered;
    // The 0 keeps this layer from becoming the default. Otherwise defaultLayer() would return it,
    // and layerSleep and the other forwarding calls would call themselves without end.
    std::call_once(registered, [] { sqlite3_vfs_register(&layer, 0); });
    return &layer;
}

QString bookPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

QString damagedText() {
    return QStringLiteral("加密的成绩册文件已损坏（内容与校验不符），无法打开。");
}

// Reads a header's cost; false for one from a later version or past our limits.
bool readHeader(const QByteArray& file, Keys* keys, QString* error) {
    const auto byte = [&](int at) { return int(static_cast<unsigned char>(file[at])); };
    if (file.size() < kHeaderBytes + kTagBytes || !startsEncryptedBook(file)) {
        *error = damagedText();
        return false;
    }
    if (byte(14) * 256 + byte(15) != kVersion || byte(16) != kScrypt) {
        *error = QStringLiteral("这份成绩册是用更新版本的 Velmora 加密的，请先更新 Velmora 再打开。");
        return false;
    }
    keys->log2N = byte(17);
    keys->r = byte(18);
    keys->p = byte(19);
    // The range tests stand before kdfMemory so that its shift is not fed a wild log2N. Memory has
    // its own ceiling besides: with r = 8 and p = 1, log2N = 18 needs about 256 MB and passes,
    // while 19 exceeds 512 MB by 3072 bytes and is refused.
    if (keys->log2N < 10 || keys->log2N > 22 || keys->r < 1 || keys->r > 32 || keys->p < 1 || keys->p > 16 ||
        kdfMemory(keys->log2N, keys->r, keys->p) > kMostKdfMemory) {
        *error = damagedText();
        return false;
    }
    keys->salt = file.mid(kSaltAt, kSaltBytes);
    keys->check = file.mid(kCheckAt, kCheckBytes);
    return true;
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Finds the key of a book: known to the process, or from a password its source gives.
bool findKey(const QString& path, const QByteArray& file, Keys* keys, QString* error) {
    {
        // The block ends the lock before a password is asked for: the source may take its time,
        // and rememberKey below takes the same non-recursive mutex. Because the name covers salt
        // and check, another copy of a book file opens with the known key as well.
        const QMutexLocker lock(&keysMutex);
        const auto known = knownKeys().constFind(keyName(file.left(kHeaderBytes)));
        if (known != knownKeys().constEnd()) {
            keys->key = *known;
            return true;
        }
    }
    BookPasswords* source = bookPasswords();
    for (int attempt = 1;; ++attempt) {
        // Asks again after every wrong password, with attempt counting from 1, until the source
        // returns nothing; the source therefore decides how many tries there are.
        const std::optional<QString> password = source ? source->password(path, attempt) : std::nullopt;
        if (!password) {
            *error = attempt > 1 ? wrongBookPasswordText()
                                 : (source ? source->missingText() : encryptedBookNeedsPasswordText());
            if (source) source->finished(path, false);
            return false;
        }
        // derive overwrites check, so it works on a copy and the header's check stays for the
        // comparison.
        Keys tried = *keys;
        if (!derive(*password, &tried)) {
            *error = keyFailureText();
            return false;
        }
        if (sameBytes(tried.check, keys->check)) {
            keys->key = tried.key;
            rememberKey(*keys);
            if (source) source->finished(path, true);
            return true;
        }
    }
}

// A book is re-sealed only by a connection that holds it for writing, so that no
// commit of this process runs meanwhile.
struct Held {
    std::unique_ptr<Db> db;
    // Never committed: it only holds the write lock, and goes before the connection.
    std::optional<Transaction> hold;
};

bool holdForRewrite(const QString& path, Held* held, QString* error) {
    held->db = Db::open(path, Db::Mode::ReadWrite, error);
    if (!held->db) return false;
    if (held->db->readOnly()) {
        *error = QStringLiteral("成绩册文件是只读的，不能改变它的加密。");
        return false;
    }
    // Only the file's form changes, never a mark: the editing lock is not asked for,
    // and whoever knows the password to open could copy everything out anyway.
    if (!checkGradeTable(*held->db, error, QStringLiteral("改变加密"))) return false;
    held->hold.emplace(*held->db, Transaction::Lock::Immediate);
    if (!held->hold->active()) {
        *error = bookFailureText(held->hold->failedCode(), held->hold->beginError(), QStringLiteral("改变加密"));
        return false;
    }
    return true;
}

QByteArray serialized(const Db& db) {
    sqlite3_int64 size = 0;
    // The bytes come through the connection, so commits still waiting in a WAL file are included,
    // which a plain copy of the main file would miss. A null result becomes an empty array that
    // encryptBook reports as unreadable.
    unsigned char* bytes = sqlite3_serialize(db.handle(), "main", &size, 0);
    QByteArray image(reinterpret_cast<const char*>(bytes), qsizetype(bytes ? size : 0));
    sqlite3_free(bytes);
    // A book kept in WAL mode says so in its header; inside the sealed file it is a
    // book with a journal in memory.
    if (image.size() > 19 && image[18] == 2) image[18] = image[19] = 1;
    return image;
}

QString failedRewriteText(int code, const QString& why) {
    if (code == SQLITE_FULL) return QStringLiteral("磁盘已满，成绩册没有改动。");
    if (code == SQLITE_READONLY) return QStringLiteral("成绩册所在的文件夹不能写入，成绩册没有改动：%1").arg(why);
    return QStringLiteral("写入成绩册失败，成绩册没有改动：%1").arg(why);
}

}  // namespace

QString BookPasswords::missingText() const { return encryptedBookNeedsPasswordText(); }

void setBookPasswords(BookPasswords* source) { passwordSource.store(source); }
BookPasswords* bookPasswords() { return passwordSource.load(); }

void usePasswordFile(const QString& file) {
    static FilePasswords source;
    source.file = file;
    // The one static source is reused, so the failure of an earlier file must not linger.
    source.failure.clear();
    setBookPasswords(&source);
}

bool readPasswordFile(const QString& file, QString* password, QString* error) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取密码文件 %1：%2").arg(file, in.errorString());
        return false;
    }
    *password = QString::fromUtf8(in.readLine(1024));
    while (password->endsWith(QLatin1Char('\n')) || password->endsWith(QLatin1Char('\r'))) password->chop(1);
    return true;
}

QString encryptedBookNeedsPasswordText() {
    return QStringLiteral("成绩册已加密，打开它需要密码：请用 --password-file 给出存有密码的文件。");
}

QString wrongBookPasswordText() { return QStringLiteral("密码不对，成绩册没有打开。"); }

// Four wrong tries cost nothing; the fifth asks for 2 seconds, the sixth for 4, and from the 34th
// on it stays at 60.
int secondsBeforeNextTry(int wrongInRow) { return wrongInRow < 5 ? 0 : std::min(60, 2 * (wrongInRow - 4)); }

bool startsEncryptedBook(const QByteArray& head) { return head.startsWith(QByteArray(kEncryptedBookMagic, kMagicBytes)); }

bool isEncryptedBook(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && startsEncryptedBook(file.read(kMagicBytes));
}

bool bookPasswordMatches(const QString& path, const QString& password) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // The tag's length is read along with the header because readHeader refuses anything shorter
    // than both. The key cache plays no part, so a wrong password fails even for a book already
    // open.
    const QByteArray head = in.read(kHeaderBytes + kTagBytes);
    Keys keys;
    QString why;
    if (!readHeader(head, &keys, &why)) return false;
    Keys tried = keys;
    return derive(password, &tried) && sameBytes(tried.check, keys.check);
}

void forgetBookKeys() {
    const QMutexLocker lock(&keysMutex);
    // data() detaches a key that an open image still shares, so wiping this copy leaves that image
    // able to seal its next commit.
    for (auto it = knownKeys().begin(); it != knownKeys().end(); ++it)
        OPENSSL_cleanse(it->data(), size_t(it->size()));
    knownKeys().clear();
}

ScopedEncryptionCost::ScopedEncryptionCost(int log2N) : previous_(costInUse.exchange(log2N)) {}
ScopedEncryptionCost::~ScopedEncryptionCost() { costInUse.store(previous_); }
ScopedEncryptedWriteFailure::ScopedEncryptedWriteFailure(int error) { injectedFailure.store(error); }
ScopedEncryptedWriteFailure::~ScopedEncryptedWriteFailure() { injectedFailure.store(0); }

const char* EncryptedImage::fileLayerName() { return fileLayer()->zName; }

// Gives the reason of the most recent failed save; a later success does not clear it, so it means
// something only right after a failure.
QString EncryptedImage::lastFailure() const {
    const QMutexLocker lock(&state_->mutex);
    return state_->failure;
}

EncryptedImage::~EncryptedImage() {
    {
        const QMutexLocker lock(&registryMutex);
        byToken().remove(token_);
        // A newer image may already stand under this path, if the book changed on disk and was
        // opened again; the expired test keeps that entry.
        const auto it = byPath().constFind(state_->path);
        if (it != byPath().constEnd() && it->expired()) byPath().remove(state_->path);
    }
    OPENSSL_cleanse(state_->keys.key.data(), size_t(state_->keys.key.size()));
    // Wiping goes through constData, since data() could detach and clear a fresh copy instead of
    // the real buffer. When image and saved share one buffer it is wiped once.
    const bool shared = state_->image.constData() == state_->saved.constData();
    OPENSSL_cleanse(const_cast<char*>(state_->image.constData()), size_t(state_->image.size()));
    if (!shared) OPENSSL_cleanse(const_cast<char*>(state_->saved.constData()), size_t(state_->saved.size()));
}

std::shared_ptr<EncryptedImage> EncryptedImage::open(const QString& given, QString* error) {
    fileLayer();
    const QString path = bookPath(given);
    // Taken before reading and compared again after, so that a change during the read is noticed.
    // The same identity also decides whether the image already open for this path still matches
    // the file and can be shared.
    const auto identity = fileIdentity(path);
    {
        const QMutexLocker lock(&registryMutex);
        if (auto open = byPath().value(path).lock(); open && identity && open->state().identity == *identity) return open;
    }
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::shared_ptr<EncryptedImage>();
    };
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("文件无法读取：%1").arg(in.errorString()));
    if (in.size() > kLargestFile) return fail(QStringLiteral("文件太大（超过 2 GB），不是成绩册文件。"));
    const QByteArray file = in.read(kLargestFile + 1);
    in.close();
    if (file.size() > kLargestFile) return fail(QStringLiteral("文件太大（超过 2 GB），不是成绩册文件。"));
    if (fileIdentity(path) != identity) return fail(QStringLiteral("成绩册正被另一个程序改写，请稍后再打开。"));
    Keys keys;
    QString why;
    if (!readHeader(file, &keys, &why) || !findKey(path, file, &keys, &why)) return fail(why);
    QByteArray image;
    if (!openSealed(file, keys.key, &image)) return fail(damagedText());

    std::shared_ptr<EncryptedImage> opened(new EncryptedImage);
    opened->path_ = path;
    opened->state_ = std::make_unique<State>();
    State& s = *opened->state_;
    s.path = path;
    s.image = image;
    s.saved = image;
    s.keys = keys;
    s.identity = identity.value_or(FileIdentity{});
    static std::atomic<quint64> counter{0};
    opened->token_ = QByteArray("velmora-encrypted-") + QByteArray::number(++counter);
    const QMutexLocker lock(&registryMutex);
    byToken().insert(opened->token_, opened);
    byPath().insert(path, opened);
    return opened;
}

bool encryptBook(const QString& path, const QString& password, QString* error) {
    if (isEncryptedBook(path)) {
        *error = QStringLiteral("成绩册已经加密了。");
        return false;
    }
    if (password.trimmed().isEmpty()) {
        *error = QStringLiteral("密码不能是空的。");
        return false;
    }
    Held held;
    // The write lock is held until return, so no commit can land between taking the image and
    // replacing the file, where it would be lost.
    if (!holdForRewrite(path, &held, error)) return false;
    const QByteArray image = serialized(*held.db);
    Keys keys;
    if (image.isEmpty() || !newKeys(password, &keys)) {
        *error = image.isEmpty() ? QStringLiteral("成绩册无法读取。") : keyFailureText();
        return false;
    }
    QString why;
    const int code = placeNewFile(bookPath(path), [&](QFileDevice& out) { return writeSealed(out, image, keys); }, &why);
    if (code != SQLITE_OK) {
        *error = failedRewriteText(code, why);
        return false;
    }
    rememberKey(keys);
    return true;
}

// Replaces the book with what fill writes, under its lock, only while it is still
// the file this image was read from; done runs before the lock is let go.
static bool replaceUnchanged(EncryptedImage::State& s, const std::function<bool(QFileDevice&)>& fill, QString* error,
                             const std::function<void()>& done) {
    const int held = lockFile(s.path);
    int code = SQLITE_READONLY_DBMOVED;
    QString why = movedText();
    if (fileIdentity(s.path) == s.identity) code = placeNewFile(s.path, fill, &why);
    if (code == SQLITE_OK) done();
    unlockFile(held);
    if (code != SQLITE_OK) *error = code == SQLITE_READONLY_DBMOVED ? why : failedRewriteText(code, why);
    return code == SQLITE_OK;
}

bool changeBookPassword(const QString& path, const QString& password, QString* error) {
    if (!isEncryptedBook(path)) {
        *error = QStringLiteral("成绩册没有加密。");
        return false;
    }
    if (password.trimmed().isEmpty()) {
        *error = QStringLiteral("密码不能是空的。");
        return false;
    }
    Held held;
    if (!holdForRewrite(path, &held, error)) return false;
    auto image = EncryptedImage::open(path, error);
    if (!image) return false;
    EncryptedImage::State& s = image->state();
    Keys keys;
    if (!newKeys(password, &keys)) {
        *error = keyFailureText();
        return false;
    }
    // Taken after the slow key derivation. It must also be declared after held and image: it is
    // then released before them, and closing a connection on the image runs fileUnlock, which
    // needs this mutex.
    const QMutexLocker lock(&s.mutex);
    return replaceUnchanged(s, [&](QFileDevice& out) { return writeSealed(out, s.saved, keys); }, error, [&] {
        // Later commits of open connections seal with s.keys; left as they were, the next one
        // would bring the old password back.
        s.keys = keys;
        s.identity = fileIdentity(s.path).value_or(FileIdentity{});
        rememberKey(keys);
    });
}

bool decryptBook(const QString& path, QString* error) {
    if (!isEncryptedBook(path)) {
        *error = QStringLiteral("成绩册没有加密。");
        return false;
    }
    Held held;
    if (!holdForRewrite(path, &held, error)) return false;
    auto image = EncryptedImage::open(path, error);
    if (!image) return false;
    EncryptedImage::State& s = image->state();
    const QMutexLocker lock(&s.mutex);
    // Writes the last saved bytes as a plain SQLite file. The empty done leaves identity alone,
    // and that is what makes persist refuse later commits on the old image.
    if (!replaceUnchanged(s, [&](QFileDevice& out) { return out.write(s.saved) == s.saved.size(); }, error, [] {}))
        return false;
    // The connections still open on the image now hold a file that is gone: their
    // next write is refused as one to a changed book.
    {
        // registryMutex is taken inside s.mutex here; code that takes both must keep that order or
        // risk a deadlock.
        const QMutexLocker registry(&registryMutex);
        byPath().remove(s.path);
    }
    return true;
}

}  // namespace velmora

/*
 * Puts an SQLite VFS in front of the default one that counts the bytes written and answers
 * SQLITE_FULL once they run out. The constructor copies the default VFS, swaps in its own open
 * function and makes the copy the default. Databases opened from then on get wrapped files, whose
 * writes pass the count while other calls are forwarded. The count and both VFS pointers are
 * shared by the whole process, so only one FullDisk may live at a time.
 */
#include "FullDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace velmora::test {

namespace {

sqlite3_vfs* real = nullptr;
sqlite3_vfs full;
std::atomic<long long> room{0};
std::atomic<bool> refused{false};

// A file of the real VFS with our write in front.
struct File {
    // Must stay the first member: SQLite passes around a pointer to it, and the casts to File rely
    // on both having the same address.
    sqlite3_file base;
    sqlite3_file* real;
};
sqlite3_io_methods methods;

sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int fullWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    // fetch_sub returns the room before the subtraction. With 100 bytes left a write of 60 passes
    // and leaves 40; a second 60 is refused whole, and the room set to 0 then refuses even a write
    // of 20.
    if (room.fetch_sub(amount) < amount) {
        room = 0;
        refused = true;
        return SQLITE_FULL;
    }
    return inner(f)->pMethods->xWrite(inner(f), data, amount, offset);
}

int fullClose(sqlite3_file* f) {
    // The real close still needs the inner file, so its memory is freed only afterwards.
    const int rc = inner(f)->pMethods->xClose(inner(f));
    std::free(reinterpret_cast<File*>(f)->real);
    return rc;
}

int fullOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->real = static_cast<sqlite3_file*>(std::calloc(1, size_t(real->szOsFile)));
    const int rc = real->xOpen(real, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || !file->real->pMethods) {
        std::free(file->real);
        // SQLite calls xClose after a failed open if pMethods is set. Null prevents that, as the
        // inner file is already freed.
        file->base.pMethods = nullptr;
        return rc;
    }
    // Every method but write and close goes straight to the real file.
    methods = *file->real->pMethods;
    // Version 3 adds xFetch and xUnfetch. They have no forwarder here, so the copied entries would
    // take our File for one of their own.
    if (methods.iVersion > 2) methods.iVersion = 2;  // no memory-mapped writes around us
    methods.xWrite = fullWrite;
    methods.xClose = fullClose;
    methods.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return inner(f)->pMethods->xRead(inner(f), p, n, o); };
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return inner(f)->pMethods->xTruncate(inner(f), n); };
    methods.xSync = [](sqlite3_file* f, int flags) { return inner(f)->pMethods->xSync(inner(f), flags); };
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return inner(f)->pMethods->xFileSize(inner(f), n); };
    methods.xLock = [](sqlite3_file* f, int l) { return inner(f)->pMethods->xLock(inner(f), l); };
    methods.xUnlock = [](sqlite3_file* f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* r) { return inner(f)->pMethods->xCheckReservedLock(inner(f), r); };
    methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return inner(f)->pMethods->xFileControl(inner(f), op, a); };
    methods.xSectorSize = [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); };
    methods.xShmMap = [](sqlite3_file* f, int r, int s, int e, void volatile** p) {
        return inner(f)->pMethods->xShmMap(inner(f), r, s, e, p);
    };
    methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return inner(f)->pMethods->xShmLock(inner(f), o, n, fl); };
    methods.xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
    methods.xShmUnmap = [](sqlite3_file* f, int d) { return inner(f)->pMethods->xShmUnmap(inner(f), d); };
    file->base.pMethods = &methods;
    return SQLITE_OK;
}

}  // namespace

FullDisk::FullDisk(long long bytes) {
    // Looked up before ours is registered; afterwards the default would be our own VFS, and
    // opening would call itself.
    real = sqlite3_vfs_find(nullptr);
    full = *real;
    full.zName = "velmora-full-disk";
    // SQLite allocates this many bytes for each file it opens, so it must be our size; fullOpen
    // allocates the real file's part itself.
    full.szOsFile = int(sizeof(File));
    full.xOpen = fullOpen;
    room = bytes;
    refused = false;
    EXPECT_EQ(sqlite3_vfs_register(&full, 1), SQLITE_OK);
}

FullDisk::~FullDisk() {
    sqlite3_vfs_unregister(&full);
    if (real) sqlite3_vfs_register(real, 1);
}

bool FullDisk::refusedAWrite() const { return refused; }

}  // namespace velmora::test

#pragma once

namespace velmora::test {

// While one lives, every SQLite file of this process sits on a disk that fills up
// after `room` more bytes: a write past them is refused as a full disk refuses it
// (SQLITE_FULL), and every write after it too. Reads go on as before.
class FullDisk {
public:
    explicit FullDisk(long long room = 0);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    // Whether a write was refused.
    bool refusedAWrite() const;
};

}  // namespace velmora::test

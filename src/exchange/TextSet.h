#pragma once

#include <QByteArrayView>

#include "exchange/BigBlock.h"

namespace velmora {

// Distinct texts by their bytes, numbered in order of first use: a workbook's
// shared strings. A year group brings a hundred thousand names and student
// numbers, so the texts lie end to end in one block and the index holds numbers,
// not nodes.
class TextSet {
public:
    // The number of text, added if it is new.
    quint32 add(QByteArrayView text);
    qsizetype size() const { return entries_.size(); }
    qsizetype totalBytes() const { return bytes_.size(); }
    QByteArrayView at(qsizetype n) const {
        return {bytes_.data() + entries_[n].offset, entries_[n].size};
    }

private:
    struct Entry {
        qsizetype offset;
        qsizetype size;
    };
    void grow();

    BigBlock<char> bytes_;
    BigBlock<Entry> entries_;
    // Open addressing: each slot holds an entry's hash and number plus one (0
    // when free), so that passing over other texts touches no entry.
    struct Slot {
        quint32 hash;
        quint32 entry;
    };
    BigBlock<Slot> slots_;
};

}  // namespace velmora

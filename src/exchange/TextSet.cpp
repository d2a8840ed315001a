/*
 * Numbers distinct texts through a hash table that is probed slot by slot. The bytes go to the end
 * of one block, and an entry's offset and size find them again.
 */
#include "exchange/TextSet.h"

#include <QHashFunctions>

namespace velmora {

quint32 TextSet::add(QByteArrayView text) {
    // Kept at most half full, so that a search ends soon at a free slot.
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    const auto hash = quint32(qHashBits(text.data(), size_t(text.size())));
    // The mask works because the slot count is a power of two: 1024 at first, then doubled.
    const qsizetype mask = slots_.size() - 1;
    for (qsizetype i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        if (slot.entry == 0) {
            const auto n = quint32(entries_.size());
            *entries_.extend(1) = {bytes_.size(), text.size()};
            bytes_.append(text.data(), text.size());
            slots_[i] = {hash, n + 1};
            return n;
        }
        // Different texts can share a 32-bit hash, so the bytes decide.
        if (slot.hash == hash && at(slot.entry - 1) == text) return slot.entry - 1;
    }
}

void TextSet::grow() {
    const qsizetype size = std::max<qsizetype>(1024, 2 * slots_.size());
    const BigBlock<Slot> old = std::move(slots_);
    // Zero marks a slot as free, so the new block must be cleared before anything is placed.
    std::memset(slots_.extend(size), 0, size_t(size) * sizeof(Slot));
    const qsizetype mask = size - 1;
    for (qsizetype o = 0; o < old.size(); ++o) {
        if (old[o].entry == 0) continue;
        qsizetype i = old[o].hash & mask;
        while (slots_[i].entry != 0) i = (i + 1) & mask;
        slots_[i] = old[o];
    }
}

}  // namespace velmora

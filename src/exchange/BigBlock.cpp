#include "exchange/BigBlock.h"

#include <new>
#include <sys/mman.h>

namespace velmora {

void* allocateBigBlock(size_t* size) {
    // A quarter of a huge page is worth a whole one: it is touched at one fault,
    // not at a hundred and twenty-eight.
    constexpr size_t kHugePage = 2 * 1024 * 1024;
    if (*size < kHugePage / 4) {
        if (void* data = std::malloc(*size)) return data;
        throw std::bad_alloc();
    }
    *size = (*size + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(kHugePage, *size);
    if (!data) throw std::bad_alloc();
    // Only advice: where huge pages are off, the block is ordinary memory.
    madvise(data, *size, MADV_HUGEPAGE);
    return data;
}

}  // namespace velmora

// Memory handles: a movable block in the toolkit's terms, a fixed one here.
// The handle is one Basalt block, a small header followed by the bytes, so
// the bookkeeping names the caller that allocated it.
#include "basalt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct BasaltMemoryBlock {
    uint64_t magic;
    size_t size;
    uint32_t lockCount;
    uint32_t reserved;
    alignas(16) unsigned char bytes[1];
};

namespace {

constexpr uint64_t kHandleMagic = 0x4D48'414E'444C'4531ull;
constexpr size_t kHeaderSize = offsetof(BasaltMemoryBlock, bytes);

bool IsHandle(BasaltMemoryHandle handle) { return handle && handle->magic == kHandleMagic; }

}  // namespace

extern "C" {

BasaltMemoryHandle BasaltAllocHandle(size_t size, int32_t line, const char16_t* file) {
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    // Zero-filled, so that bytes the caller never writes are not stale heap.
    void* block = BasaltAllocZeroed(1, kHeaderSize + size, line, file);
    if (!block) return nullptr;
    auto* handle = static_cast<BasaltMemoryBlock*>(block);
    handle->magic = kHandleMagic;
    handle->size = size;
    return handle;
}

size_t BasaltHandleSize(BasaltMemoryHandle handle) { return IsHandle(handle) ? handle->size : 0; }

void* BasaltLockHandle(BasaltMemoryHandle handle) {
    if (!IsHandle(handle)) return nullptr;
    ++handle->lockCount;
    return handle->bytes;
}

void BasaltUnlockHandle(BasaltMemoryHandle handle) {
    if (IsHandle(handle) && handle->lockCount > 0) --handle->lockCount;
}

void BasaltFreeHandle(BasaltMemoryHandle handle, int32_t line, const char16_t* file) {
    if (!handle) return;
    if (handle->magic != kHandleMagic) {
        std::fprintf(stderr, "basalt: %p is not a memory handle or is already freed\n", static_cast<void*>(handle));
        std::abort();
    }
    handle->magic = 0;
    BasaltFree(handle, line, file);
}

}  // extern "C"

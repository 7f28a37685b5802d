// A standard-library allocator whose blocks come from Basalt, so that the
// containers of the platform libraries show up in the allocation
// bookkeeping. Exhaustion throws std::bad_alloc, which the library entry
// points turn into status -1.
#ifndef BASALT_ALLOCATOR_HPP
#define BASALT_ALLOCATOR_HPP

#include "basalt.h"

#include <cstddef>
#include <new>

namespace basalt {

template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() noexcept = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        void* block = BasaltAlloc(n, sizeof(T), __LINE__, BASALT_MODULE);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { BasaltFree(block, __LINE__, BASALT_MODULE); }

    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const Allocator<U>&) const noexcept { return false; }
};

}  // namespace basalt

#endif

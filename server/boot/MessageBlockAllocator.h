#pragma once
// The allocator of the message blocks. A block of a megabyte or more (a file sent whole) is mapped
// on its own, aligned for huge pages and marked for them: writing fresh memory page by page costs a
// fault and a page-table walk per 4 KiB, which is dear where page tables are (virtual machines),
// some 100 ms for 100 MiB. Without huge pages it is an ordinary mapping.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

template <class T>
class MessageBlockAllocator
{
public:
    using value_type = T;
    static constexpr size_t kMappedBytes = size_t{1} << 20;
    static constexpr size_t kHugePage = size_t{2} << 20;

    MessageBlockAllocator() = default;
    template <class U>
    MessageBlockAllocator(const MessageBlockAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        if (n * sizeof(T) < kMappedBytes) return std::allocator<T>().allocate(n);
        const size_t bytes = MappedSize(n);
        void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        // Only the aligned part stays mapped.
        const auto start = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
        if (aligned > start) munmap(raw, aligned - start);
        munmap(reinterpret_cast<void*>(aligned + bytes), start + kHugePage - aligned);
        madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(aligned);
    }
    void deallocate(T* block, size_t n) noexcept
    {
        if (n * sizeof(T) < kMappedBytes)
            std::allocator<T>().deallocate(block, n);
        else
            munmap(block, MappedSize(n));
    }

    // Left as allocated, not zeroed byte by byte: the message zeroes what it grows by at once,
    // where the block is not a fresh mapping.
    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }

    template <class U>
    bool operator==(const MessageBlockAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static size_t MappedSize(size_t n) { return (n * sizeof(T) + kHugePage - 1) & ~(kHugePage - 1); }
};

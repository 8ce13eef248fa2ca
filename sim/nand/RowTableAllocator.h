#pragma once
// Allocator for a device's row table (one pointer per row, 2 MiB): a table
// that large is mapped on its own, on a 2 MiB boundary, and asked for huge
// pages, so that filling it takes one page fault instead of 512 (four
// devices are built for every job). Smaller tables come from operator new.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace sim {

template <typename T>
struct RowTableAllocator {
  using value_type = T;
  static constexpr size_t kHuge = size_t{2} << 20;

  RowTableAllocator() = default;
  template <typename U>
  RowTableAllocator(const RowTableAllocator<U>&) {}

  static size_t MapBytes(size_t n) { return (n * sizeof(T) + kHuge - 1) / kHuge * kHuge; }

  T* allocate(size_t n) {
    if (n * sizeof(T) < kHuge) return static_cast<T*>(::operator new(n * sizeof(T)));
    const size_t len = MapBytes(n);
    void* m = ::mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    // Keep the 2 MiB-aligned part, give back the rest on either side.
    uint8_t* const raw = static_cast<uint8_t*>(m);
    uint8_t* const p =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + kHuge - 1) & ~(kHuge - 1));
    if (p > raw) ::munmap(raw, static_cast<size_t>(p - raw));
    if (raw + kHuge > p) ::munmap(p + len, static_cast<size_t>(raw + kHuge - p));
    ::madvise(p, len, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kHuge)
      ::operator delete(p);
    else
      ::munmap(p, MapBytes(n));
  }
  template <typename U>
  bool operator==(const RowTableAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const RowTableAllocator<U>&) const {
    return false;
  }
};

}  // namespace sim

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/nand/RowTableAllocator.h"

namespace sim {
namespace {

// Tables below, at and above the size that gets its own mapping: every
// entry holds what was written, a mapped table starts on a 2 MiB boundary,
// and a table grown past its mapping keeps its entries.
TEST(RowTableAllocator, TablesOfEverySizeHoldTheirEntries) {
  using Table = std::vector<uint16_t*, RowTableAllocator<uint16_t*>>;
  constexpr size_t kMapped = (size_t{2} << 20) / sizeof(uint16_t*);
  for (size_t n : {size_t{1}, size_t{4096}, kMapped - 1, kMapped, kMapped + 1, 3 * kMapped}) {
    SCOPED_TRACE(n);
    Table t;
    t.assign(n, nullptr);
    for (size_t i = 0; i < n; i += 997) EXPECT_EQ(t[i], nullptr);
    for (size_t i = 0; i < n; ++i) t[i] = reinterpret_cast<uint16_t*>(uintptr_t{i} * 2 + 2);
    if (n >= kMapped) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(t.data()) % (size_t{2} << 20), 0u);
    }
    t.resize(n + kMapped / 2);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(reinterpret_cast<uintptr_t>(t[i]), i * 2 + 2) << i;
    t.assign(n, nullptr);
    EXPECT_EQ(t[n - 1], nullptr);
  }
}

}  // namespace
}  // namespace sim

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/SideBySide.h"

namespace {

// Every index runs once, whatever the count; the first failing index's
// exception reaches the caller after all have finished.
TEST(SideBySide, RunsEveryIndexOnceAndRethrowsTheLowestFailure) {
  for (size_t n : {0u, 1u, 2u, 4u, 9u}) {
    std::vector<std::atomic<int>> runs(n);
    sim::SideBySide(n, [&runs](size_t i) { ++runs[i]; });
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i], 1) << "n " << n << " index " << i;
  }
  std::vector<std::atomic<int>> runs(4);
  try {
    sim::SideBySide(4, [&runs](size_t i) {
      ++runs[i];
      if (i >= 2) throw std::runtime_error("part " + std::to_string(i));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 2");
  }
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(runs[i], 1) << "index " << i;
}

}  // namespace

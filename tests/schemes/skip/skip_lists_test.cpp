// Skip schemes with bad-block lists: block arithmetic at the edges of the
// settings.
#include <gtest/gtest.h>

#include <cstdint>

#include "badblock/BadBlockMgr.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

using harness::BadBlocks;
using harness::SchemeHarness;

// An offset whose sum with the logical block wraps in 32 bits must not land
// on the device's first blocks.
TEST(ListBlockOffset, WrappingOffsetRaisesInsteadOfLandingLow) {
  const std::pair<uint32_t, const char*> rows[] = {{53, "BBMgr_MODE4"}, {72, "BBMgr_MODE5"}};
  for (const auto& row : rows) {
    for (uint32_t offset : {0xFFFFFFFFu, 0xFFFFFFFEu, 5000u}) {
      SCOPED_TRACE(std::string(row.second) + " offset " + std::to_string(offset));
      SchemeHarness h;
      h.Host().SettingSet("device blocks offset", offset);
      BadBlockMgr* s = h.Build(row.first);
      EXPECT_FALSE(h.PowerUp(BadBlocks{}));
      uint32_t phys[4] = {};
      try {
        s->BlockNumTranslate(0, phys);
        ADD_FAILURE() << "no raise, block " << phys[0];
      } catch (const sim::HostRaise& r) {
        EXPECT_EQ(r.code, 40u);
      }
    }
  }
}

}  // namespace

namespace {

// A mark table the host gave no memory for is not announced: the algorithm
// would read the table through a null pointer at the scan.
TEST(SpecialMarkTables, NoTableIsNotAnnounced) {
  harness::Geometry g;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  for (uint32_t number : {60u, 150u, 146u}) {
    SCOPED_TRACE(number);
    SchemeHarness h(g);
    h.Host().SettingSet("Bad Block Marker Offset", 0);
    h.Host().MemFailNth(1);
    BadBlockMgr* s = h.Build(number);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);

    SchemeHarness ok(g);
    ok.Host().SettingSet("Bad Block Marker Offset", 0);
    BadBlockMgr* t = ok.Build(number);
    EXPECT_NE(t->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(t->HasSpecialBBmark(), 1);
  }
}

}  // namespace

namespace {

// Scheme 84 reads all but the four boot blocks; an image space smaller than
// them reads nothing rather than a count wrapped past the device.
TEST(DpsReadCount, SmallImageSpaceReadsNothing) {
  const std::pair<uint32_t, uint32_t> rows[] = {{4016, 4012}, {5, 1}, {4, 0}, {3, 0}, {0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    harness::Geometry g;
    g.mainWords = 2048;
    g.spareWords = 64;
    g.width = 8;
    g.imgBlocks = row.first;
    g.imageBlocks = 1;
    SchemeHarness h(g);
    BadBlockMgr* s = h.Build(84);
    EXPECT_EQ(s->NumBlocksReadGet(), row.second);
  }
}

}  // namespace

namespace {

// Scheme 203: a file-system partition with 20 or more spare blocks allows the
// device limit, which may exceed its spare blocks. A socket whose last image
// block then finds no block fails instead of losing the block silently.
TEST(PhoenixShortFileSystem, LostImageBlockFailsTheSocket) {
  struct Case {
    const char* name;
    uint32_t len;    // file-system length
    uint32_t bad;    // bad blocks from block 100 on DUT 0
    uint8_t failed;  // DUTs reported
  } cases[] = {
      {"SpareCoversTheBadBlocks", 4096 - 30, 22, 0x0},
      {"ThreeBlocksOver", 4096 - 30, 25, 0x1},
      {"LengthPastTheDevice", 4096, 0, 0xF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeHarness h;
    h.Host().SettingSet("Phoenix FileSystem Partition Length", c.len);
    ASSERT_NE(h.Build(203), nullptr);
    BadBlocks bad;
    for (uint32_t i = 0; i < c.bad; ++i) bad[0].push_back(100 + i);
    EXPECT_FALSE(h.PowerUp(bad));
    EXPECT_EQ(h.FailedDuts(), c.failed);
    EXPECT_EQ(h.LogLines("Not enough blocks in partition 1 on skt 4 \n").size(), c.failed & 1u);
    EXPECT_EQ(h.Host().FailReports().size(), static_cast<size_t>(__builtin_popcount(c.failed)));
    h.CheckLayout(c.failed);
  }
}

}  // namespace

namespace {

// Schemes 88 and 94 list bad blocks themselves: before Initialize they
// refuse with their own file name.
TEST(RequiredGoodAreaLists, ReportBeforeInitializeRaises32) {
  const std::pair<uint32_t, const char*> rows[] = {{88, "BBMgr_Skip_Inventec"}, {94, "BBMgr_Skip_RGB"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.second);
    SchemeHarness h;
    h.Host().SettingSet("Bad block handling type", row.first);
    BadBlockMgr::BB_SCHEME_PARAMS p{4096, 4096, 64, 80, 2048, 64, &h.Host(), 8, 0, 0, 0, 0, 0};
    BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(s, nullptr);
    try {
      s->ReportBadBlock(1, 5);
      ADD_FAILURE() << "no raise";
    } catch (const sim::HostRaise& r) {
      EXPECT_EQ(r.code, 32u);
      EXPECT_EQ(r.file, row.second);
      EXPECT_EQ(r.message, "not intialized");
    }
    s->DeleteObj();
  }
}

}  // namespace

namespace {

// Scheme 84 cannot rewrite its boot pages without their buffers.
TEST(DpsBuffers, RefusedPageBufferRaises553) {
  for (uint32_t nth : {2u, 5u}) {
    SCOPED_TRACE(nth);
    harness::Geometry g;
    g.mainWords = 2048;
    g.spareWords = 64;
    g.width = 8;
    g.imageBlocks = 1;
    SchemeHarness h(g);
    h.Host().MemFailNth(nth);
    try {
      h.Build(84);
      ADD_FAILURE() << "no raise";
    } catch (const sim::HostRaise& r) {
      EXPECT_EQ(r.code, 553u);
      EXPECT_EQ(r.file, "BBMgr_Skip_DPS");
      EXPECT_EQ(r.message, "Allocation of DPS Failed.");
    }
  }
}

}  // namespace

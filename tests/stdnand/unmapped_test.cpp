// A scheme that has no block on some DUTs for some logical blocks (it answers
// 0xFFFFFFFF) or answers a block past the device's end: blank check, erase
// through the scheme, program, verify and read leave those DUTs out for
// those blocks on both FPGA kinds, so no row address wraps onto a real
// block, and every other DUT and block is done as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "schemes/skip/BBMgr_None.h"
#include "sim/nand/NandDevice.h"
#include "tests/stdnand/OpsRig.h"

namespace ops {
namespace {

constexpr uint32_t kUnmappedScheme = 9917;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kDevBlocks = sim::NandDevice::kBlocks;

// Logical block -> physical block per DUT; kOneToOne keeps the block.
constexpr uint32_t kOneToOne = 0xFFFFFFFEu;
constexpr uint32_t kLogical = 6;
// Block 1: DUT 1 has none, DUT 2's answer wraps onto block 1. Block 4: DUT 1
// past the end (wraps onto 4), DUT 3 none. Block 5: no DUT has a block.
const std::array<std::array<uint32_t, 4>, kLogical> kMap = {{
    {kOneToOne, kOneToOne, kOneToOne, kOneToOne},
    {kOneToOne, kNone, kDevBlocks + 1, kOneToOne},
    {kOneToOne, kOneToOne, kOneToOne, kOneToOne},
    {kOneToOne, kOneToOne, kOneToOne, kOneToOne},
    {kOneToOne, kDevBlocks + 4, kOneToOne, kNone},
    {kNone, kNone, kNone, kNone},
}};

bool Mapped(int dut, uint32_t logical) {
  return kMap[logical][static_cast<size_t>(dut)] == kOneToOne;
}
uint32_t MappedCount(int dut) {
  uint32_t n = 0;
  for (uint32_t l = 0; l < kLogical; ++l) n += Mapped(dut, l) ? 1 : 0;
  return n;
}

constexpr uint32_t kTableBlock = 5;

// The scheme's own page: a pattern no image page holds.
unsigned char* TablePage() {
  static std::vector<unsigned char> page = [] {
    std::vector<unsigned char> p(kPageWords * 2, 0xFF);
    for (size_t i = 0; i < 512; ++i) p[i] = static_cast<unsigned char>(i * 7 + 3);
    return p;
  }();
  return page.data();
}

struct SchemeKnobs {
  // Pages of a block a DUT has no block for are handed out without data for
  // that DUT (as the partition schemes do); false hands out common data.
  bool nullData = true;
  bool disturbBlankCheck = false;
  // Block 5, which no DUT has a block for, carries a page of the scheme's
  // own (a table it builds) in page 0.
  bool ownTable = false;
};
SchemeKnobs& Scheme() {
  static SchemeKnobs k;
  return k;
}

class UnmappedScheme : public BBMgr_None {
 public:
  using BBMgr_None::BBMgr_None;

  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override {
    BBMgr_None::BlockNumTranslate(logical, physical);
    if (logical >= kLogical) return;
    for (int d = 0; d < 4; ++d)
      if (!Mapped(d, logical)) physical[d] = kMap[logical][static_cast<size_t>(d)];
  }
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override {
    BBMgr_None::PageDataGet(block, page, mode, data, info);
    if (Scheme().ownTable && block == kTableBlock) {
      if (page == 0) data[0] = TablePage();
      return;
    }
    if (!Scheme().nullData || block >= kLogical) return;
    bool all = true;
    for (int d = 0; d < 4; ++d) all = all && Mapped(d, block);
    if (all) return;
    mode = DATA_MODE_PER_DUT;
    for (int d = 1; d < 4; ++d) data[d] = data[0];
    for (int d = 0; d < 4; ++d)
      if (!Mapped(d, block)) data[d] = nullptr;
  }
  bool NeedBBMStyleErase() override { return true; }
  bool BBMDisturbBlankCheck() override { return Scheme().disturbBlankCheck; }
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<UnmappedScheme>(p); }
};

bool QueryUnmappedScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, "Unmapped test scheme", "UnmappedScheme",
                                          kUnmappedScheme, &UnmappedScheme::Construct);
}
[[maybe_unused]] const int kRegistered = BadBlockMgr::AddBBScheme(QueryUnmappedScheme);

enum class Op { BlankCheck, Erase, ProgramVerify, Read };

struct Case {
  const char* name;
  Op op;
  Fpga fpga;
  bool nullData;
  bool disturb;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Unmapped : public ::testing::TestWithParam<Case> {};

// Some data on every page of every block the operations could reach on each
// DUT, including the blocks a wrapped row address would land on.
void Dirty(OpsRig& rig) {
  std::vector<uint16_t> words(kPageWords, 0x1234);
  for (int d = 0; d < 4; ++d)
    for (uint32_t b : {0u, 1u, 2u, 3u, 4u, 5u, kDevBlocks - 1})
      for (uint32_t p = 0; p < kPages; ++p) rig.Dev(d).ProgramPageDirect(b, p, words.data(), false);
}

// Page reads beyond the mapped blocks' own (the power-up and reset reads) are
// the same on every DUT and fewer than a block's.
void ExpectReadsOfMappedBlocksOnly(OpsRig& rig, const std::array<uint64_t, 4>& before,
                                   uint32_t pagesPerBlock) {
  std::array<int64_t, 4> extra{};
  for (int d = 0; d < 4; ++d)
    extra[static_cast<size_t>(d)] = static_cast<int64_t>(rig.Dev(d).Stats().pages_read - before[d]) -
                                    int64_t{MappedCount(d)} * pagesPerBlock;
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(extra[static_cast<size_t>(d)], extra[0]) << "DUT " << d << " page reads";
    EXPECT_GE(extra[static_cast<size_t>(d)], 0) << "DUT " << d;
    EXPECT_LT(extra[static_cast<size_t>(d)], int64_t{pagesPerBlock}) << "DUT " << d;
  }
}

TEST_P(Unmapped, LeftOutDutsAreNeverAddressed) {
  const Case& c = GetParam();
  Scheme() = SchemeKnobs{c.nullData, c.disturb};
  RigConfig cfg;
  cfg.fpga = c.fpga;
  cfg.scheme = kUnmappedScheme;
  cfg.imageBlocks = kLogical;
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();

  std::array<uint64_t, 4> reads{};
  for (int d = 0; d < 4; ++d) reads[static_cast<size_t>(d)] = rig.Dev(d).Stats().pages_read;

  switch (c.op) {
    case Op::BlankCheck:
      ASSERT_EQ(rig.Alg()->BlankCheck(), 0);
      ExpectReadsOfMappedBlocksOnly(rig, reads, kPages);
      break;
    case Op::Erase:
      Dirty(rig);
      ASSERT_EQ(rig.Alg()->Erase(), 0);
      for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(rig.Dev(d).Stats().blocks_erased, MappedCount(d)) << "DUT " << d;
        for (uint32_t l = 0; l < kLogical; ++l)
          EXPECT_EQ(rig.DevicePageErased(d, l, 0), Mapped(d, l)) << "DUT " << d << " block " << l;
        EXPECT_FALSE(rig.DevicePageErased(d, kDevBlocks - 1, 0)) << "DUT " << d << " last block";
      }
      break;
    case Op::ProgramVerify: {
      ASSERT_EQ(rig.ProgramAll(2), 0);
      for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(rig.Dev(d).Stats().pages_programmed, MappedCount(d) * kPages) << "DUT " << d;
        for (uint32_t l = 0; l < kLogical; ++l) {
          EXPECT_EQ(rig.Dev(d).ProgramCount(l), Mapped(d, l) ? kPages : 0) << "DUT " << d << " block " << l;
          if (Mapped(d, l)) {
            EXPECT_TRUE(rig.DeviceHoldsImage(d, l, 1));
          }
        }
        EXPECT_EQ(rig.Dev(d).ProgramCount(kDevBlocks - 1), 0u) << "DUT " << d;
      }
      for (int d = 0; d < 4; ++d) reads[static_cast<size_t>(d)] = rig.Dev(d).Stats().pages_read;
      ASSERT_EQ(rig.VerifyAll(2), 0);
      ExpectReadsOfMappedBlocksOnly(rig, reads, kPages);
      break;
    }
    case Op::Read:
      ASSERT_EQ(rig.ProgramAll(kLogical), 0);
      for (int d = 0; d < 4; ++d) {
        for (int s = 1; s <= 4; ++s) rig.Host().SocketStateSet(4 - d == s ? 1 : 4, s);
        std::vector<uint8_t> buf;
        ImagePageInfo s = rig.ReadSlice(buf, 0, kLogical);
        const uint64_t before = rig.Dev(d).Stats().pages_read;
        ASSERT_EQ(rig.Paging()->Read(s), 0);
        const uint64_t read = rig.Dev(d).Stats().pages_read - before;
        EXPECT_GE(read, MappedCount(d) * kPages) << "DUT " << d;
        EXPECT_LT(read, (MappedCount(d) + 1) * kPages) << "DUT " << d;
        for (uint32_t l = 0; l < kLogical; ++l) {
          const auto got = buf.begin() + l * kBlockBytes;
          if (Mapped(d, l))
            EXPECT_TRUE(std::equal(got, got + kBlockBytes, rig.Image().begin() + l * kBlockBytes))
                << "DUT " << d << " block " << l;
          else
            EXPECT_TRUE(std::all_of(got, got + kBlockBytes, [](uint8_t b) { return b == 0xA5; }))
                << "DUT " << d << " block " << l << " was read";
        }
        // Every socket the algorithm left out took part again.
        for (int s = 1; s <= 4; ++s)
          EXPECT_EQ(rig.Host().SocketStateGet(s) == 1, 4 - d == s) << "socket " << s;
      }
      for (int s = 1; s <= 4; ++s) rig.Host().SocketStateSet(1, s);
      break;
  }

  EXPECT_TRUE(rig.Reports().empty()) << "first report: op " << rig.Reports()[0].op << " mask "
                                     << int(rig.Reports()[0].dutMask) << " address 0x" << std::hex
                                     << rig.Reports()[0].address;
  // The sockets left out for a block are on again once the operation is done.
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(rig.Host().SocketStateGet(s), 1) << "socket " << s;
  for (const auto& f : rig.Prog().Board().Faults())
    ADD_FAILURE() << "board fault " << sim::FaultKindName(f.kind) << " at 0x" << std::hex << f.addr;
}

std::vector<Case> Cases() {
  std::vector<Case> v;
  for (Fpga f : {Fpga::Std, Fpga::Accel}) {
    const bool std = f == Fpga::Std;
    v.push_back({std ? "BlankCheckStd" : "BlankCheckAccel", Op::BlankCheck, f, true, false});
    v.push_back({std ? "BlankCheckDisturbStd" : "BlankCheckDisturbAccel", Op::BlankCheck, f, true, true});
    v.push_back({std ? "EraseStd" : "EraseAccel", Op::Erase, f, true, false});
    v.push_back({std ? "ProgramVerifyStd" : "ProgramVerifyAccel", Op::ProgramVerify, f, true, false});
    // A scheme that still hands out data for the missing block.
    v.push_back({std ? "ProgramVerifyCommonDataStd" : "ProgramVerifyCommonDataAccel", Op::ProgramVerify, f,
                 false, false});
    v.push_back({std ? "ReadStd" : "ReadAccel", Op::Read, f, true, false});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Ops, Unmapped, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A block the scheme answers 0xFFFFFFFF for on every DUT but fills with a
// page of its own is the scheme's block at that number: program and verify
// address the logical block itself there, on each DUT where it is good.
// The image's pages of that block go along; a DUT on which the block is bad
// is left out.
struct OwnCase {
  const char* name;
  Fpga fpga;
  int badDut;  // DUT on which the block is factory-bad, or -1
};
void PrintTo(const OwnCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnPages : public ::testing::TestWithParam<OwnCase> {};

TEST_P(OwnPages, GoToTheLogicalBlockItself) {
  const OwnCase& c = GetParam();
  Scheme() = SchemeKnobs{};
  Scheme().ownTable = true;
  RigConfig cfg;
  cfg.fpga = c.fpga;
  cfg.scheme = kUnmappedScheme;
  cfg.imageBlocks = kLogical;
  if (c.badDut >= 0) cfg.factoryBad[static_cast<size_t>(c.badDut)] = {kTableBlock};
  OpsRig rig(cfg);
  rig.SelectImage();
  rig.Start();
  ASSERT_EQ(rig.ProgramAll(2), 0);
  ASSERT_EQ(rig.VerifyAll(2), 0);
  std::vector<uint16_t> words(kPageWords);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const bool good = d != c.badDut;
    EXPECT_EQ(rig.Dev(d).ProgramCount(kTableBlock), good ? kPages : 0);
    if (!good) continue;
    rig.Dev(d).ReadPageRaw(kTableBlock, 0, words.data());
    for (uint32_t w : {0u, 100u, 255u}) EXPECT_EQ(words[w], plat::BusWord(TablePage(), w)) << "word " << w;
    const uint8_t* image = rig.Image().data() + size_t{kTableBlock} * kBlockBytes + kPageBytes;
    rig.Dev(d).ReadPageRaw(kTableBlock, 1, words.data());
    for (uint32_t w : {0u, 700u}) EXPECT_EQ(words[w], plat::BusWord(image, w)) << "image word " << w;
  }
  // The blocks the scheme has no block for on some DUTs stay left out.
  EXPECT_EQ(rig.Dev(1).ProgramCount(1), 0u);
  EXPECT_EQ(rig.Dev(3).ProgramCount(4), 0u);
  EXPECT_TRUE(rig.Reports().empty());
  for (const auto& f : rig.Prog().Board().Faults())
    ADD_FAILURE() << "board fault " << sim::FaultKindName(f.kind) << " at 0x" << std::hex << f.addr;
  Scheme() = SchemeKnobs{};
}

INSTANTIATE_TEST_SUITE_P(Ops, OwnPages,
                         ::testing::Values(OwnCase{"Std", Fpga::Std, -1}, OwnCase{"Accel", Fpga::Accel, -1},
                                           OwnCase{"StdBadOnDut2", Fpga::Std, 2},
                                           OwnCase{"AccelBadOnDut2", Fpga::Accel, 2}),
                         [](const ::testing::TestParamInfo<OwnCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace ops

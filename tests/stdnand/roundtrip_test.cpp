// Erase, blank check, program, verify and read of a few image blocks on all
// four sockets, over schemes, FPGA kinds and slice sizes: the devices end up
// holding the image in the scheme's layout and read it back on every socket.
#include <gtest/gtest.h>

#include <vector>

#include "tests/stdnand/OpsRig.h"

namespace ops {
namespace {

struct RoundTripCase {
  const char* name;
  Fpga fpga;
  uint32_t scheme;
  uint32_t slice;
  std::array<std::vector<uint32_t>, 4> bad;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Some data in page 0 and the last page of a block on every DUT.
void Dirty(OpsRig& rig, uint32_t block) {
  std::vector<uint16_t> words(kPageWords, 0x1234);
  for (int d = 0; d < 4; ++d)
    for (uint32_t p : {0u, kPages - 1}) rig.Dev(d).ProgramPageDirect(block, p, words.data(), false);
}

TEST_P(RoundTrip, ImageReachesEverySocketAndReadsBack) {
  const RoundTripCase& c = GetParam();
  RigConfig cfg;
  cfg.fpga = c.fpga;
  cfg.scheme = c.scheme;
  cfg.factoryBad = c.bad;
  OpsRig rig(cfg);
  const uint32_t blocks = cfg.imageBlocks;
  // Erase works on physical blocks: cover the blocks a skip layout reaches.
  const uint32_t physBlocks = blocks + 4;
  rig.SelectOnly(0, 0, physBlocks);
  rig.SelectOnly(1, 0, blocks);
  rig.Start();
  auto isBad = [&](int d, uint32_t b) {
    for (uint32_t x : c.bad[static_cast<size_t>(d)])
      if (x == b) return true;
    return false;
  };
  for (uint32_t b = 0; b < physBlocks; ++b)
    if (!isBad(0, b) && !isBad(1, b) && !isBad(2, b) && !isBad(3, b)) Dirty(rig, b);

  ASSERT_EQ(rig.Alg()->Erase(), 0);
  for (int d = 0; d < 4; ++d)
    for (uint32_t b = 0; b < physBlocks; ++b) {
      if (isBad(d, b)) continue;
      EXPECT_TRUE(rig.DevicePageErased(d, b, 0) && rig.DevicePageErased(d, b, kPages - 1))
          << "DUT " << d << " block " << b;
    }
  ASSERT_EQ(rig.Alg()->BlankCheck(), 0);
  ASSERT_EQ(rig.ProgramAll(c.slice), 0);
  ASSERT_EQ(rig.VerifyAll(c.slice), 0);
  EXPECT_TRUE(rig.Reports().empty()) << "first report: op " << rig.Reports()[0].op << " mask "
                                     << int(rig.Reports()[0].dutMask) << " address 0x" << std::hex
                                     << rig.Reports()[0].address;

  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(rig.DeviceHoldsImage(d, 0, blocks));
    // A skip layout leaves each socket's bad blocks as they were.
    if (c.scheme == 1)
      for (uint32_t b : c.bad[static_cast<size_t>(d)]) {
        uint16_t words[kPageWords];
        rig.Dev(d).ReadPageRaw(b, 0, words);
        EXPECT_EQ(words[1024], 0x0000) << "DUT " << d << " bad block " << b;
      }
  }

  // Read each socket alone (read takes the single-socket window).
  for (int d = 0; d < 4; ++d) {
    for (int s = 1; s <= 4; ++s) rig.Host().SocketStateSet(4 - d == s ? 1 : 4, s);
    for (uint32_t b = 0; b < blocks; b += c.slice) {
      const uint32_t n = std::min(c.slice, blocks - b);
      std::vector<uint8_t> buf;
      ImagePageInfo s = rig.ReadSlice(buf, b, n);
      ASSERT_EQ(rig.Paging()->Read(s), 0);
      EXPECT_TRUE(std::equal(buf.begin(), buf.end(), rig.Image().begin() + size_t{b} * kBlockBytes))
          << "DUT " << d << " slice at block " << b;
    }
  }
  for (int s = 1; s <= 4; ++s) rig.Host().SocketStateSet(1, s);
  for (const auto& f : rig.Prog().Board().Faults())
    ADD_FAILURE() << "board fault " << sim::FaultKindName(f.kind) << " at 0x" << std::hex << f.addr
                  << " value 0x" << f.value << (f.write ? " write" : " read") << std::dec << " t "
                  << f.timeNs;
}

const std::array<std::vector<uint32_t>, 4> kSomeBad = {std::vector<uint32_t>{}, std::vector<uint32_t>{2},
                                                       std::vector<uint32_t>{5}, std::vector<uint32_t>{1, 4}};

INSTANTIATE_TEST_SUITE_P(Ops, RoundTrip,
                         ::testing::Values(RoundTripCase{"None_Std_Slice1", Fpga::Std, 0, 1, {}},
                                           RoundTripCase{"None_Accel_Slice4", Fpga::Accel, 0, 4, {}},
                                           RoundTripCase{"Skip_Std_Slice2", Fpga::Std, 1, 2, kSomeBad},
                                           RoundTripCase{"Skip_Accel_Slice3", Fpga::Accel, 1, 3, kSomeBad},
                                           RoundTripCase{"Skip_Accel_Slice6", Fpga::Accel, 1, 6, kSomeBad}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace ops

// Partition layouts on the streaming path: a selected image block that no
// socket has a block for is left out of the job, its pages drained from the
// stream, and the blocks behind it still take their own data; the device
// contents are those of the accelerated path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "tests/stdnand/TwRig.h"

namespace tw {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Partition 1 is blocks 0..2 with three image blocks, partition 2 blocks
// 3..4 with two. Block 1 is bad on every socket, so image block 1 goes to
// block 2 and image block 2 has no block anywhere.
RigConfig PartitionJob(Fpga fpga, uint32_t scheme) {
  RigConfig cfg;
  cfg.fpga = fpga;
  cfg.scheme = scheme;
  cfg.imageBlocks = 5;
  for (auto& bad : cfg.factoryBad) bad = {1};
  const uint32_t parts[2][3] = {{0, 2, 3}, {3, 4, 2}};
  for (uint32_t i = 0; i < 16; ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1);
    cfg.settings[n + " Start"] = i < 2 ? parts[i][0] : kNone;
    cfg.settings[n + " End"] = i < 2 ? parts[i][1] : kNone;
    cfg.settings[n + " Length"] = i < 2 ? parts[i][2] : kNone;
  }
  return cfg;
}

struct JobResult {
  std::vector<std::vector<uint16_t>> contents;
  uint32_t stored[4];
  uint64_t streamEnd;
};

JobResult RunPartitionJob(Fpga fpga, uint32_t scheme, uint32_t slice) {
  const RigConfig cfg = PartitionJob(fpga, scheme);
  TwRig rig(cfg);
  rig.SelectBlocks(0, cfg.imageBlocks);
  // Every socket is short of a block in partition 1; the job goes on with
  // all of them.
  rig.Host().FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
  rig.Start();
  const bool stream = fpga == Fpga::Stream;
  EXPECT_EQ(rig.Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr), stream);
  EXPECT_EQ(rig.ProgramAll(slice, stream), 0) << FpgaName(fpga);
  EXPECT_EQ(rig.VerifyAll(slice, stream), 0) << FpgaName(fpga);
  for (const auto& f : rig.Host().FailReports())
    ADD_FAILURE() << FpgaName(fpga) << " report op " << f.op << " mask " << int(f.dutMask) << " addr 0x"
                  << std::hex << f.address;

  // Image block 0 on block 0, 1 on block 2, 3 and 4 on their own blocks.
  const std::vector<uint8_t>& image = rig.Image();
  const uint32_t place[5] = {0, 2, kNone, 3, 4};
  JobResult out;
  out.contents = rig.Contents(6);
  for (int d = 0; d < 4; ++d) {
    const auto& words = out.contents[static_cast<size_t>(d)];
    for (uint32_t l = 0; l < 5; ++l) {
      if (place[l] == kNone) continue;
      for (uint32_t p = 0; p < kPages; ++p) {
        const uint8_t* img = &image[(size_t{l} * kPages + p) * kPageBytes];
        const uint16_t* dev = &words[(size_t{place[l]} * kPages + p) * kPageWords];
        bool same = true;
        for (uint32_t i = 0; i < kPageWords && same; ++i) same = dev[i] == plat::BusWord(img, i);
        EXPECT_TRUE(same) << FpgaName(fpga) << " DUT " << d << " image block " << l << " page " << p;
      }
    }
    // Nothing beyond the four placed blocks was written anywhere.
    out.stored[d] = rig.Dev(d).StoredPages();
    EXPECT_EQ(rig.Dev(d).ProgramCount(1), 0u) << FpgaName(fpga) << " DUT " << d;
  }
  out.streamEnd = rig.Board().StreamLoadPosition();
  return out;
}

struct UnmappedCase {
  const char* name;
  uint32_t scheme;
  uint32_t slice;  // blocks per slice
};
void PrintTo(const UnmappedCase& c, std::ostream* os) {
  *os << c.name;
}

class UnmappedEverywhere : public ::testing::TestWithParam<UnmappedCase> {};

TEST_P(UnmappedEverywhere, StreamingJobSkipsTheBlockLikeTheAcceleratedJob) {
  const UnmappedCase& c = GetParam();
  const JobResult accel = RunPartitionJob(Fpga::Accel, c.scheme, c.slice);
  const JobResult stream = RunPartitionJob(Fpga::Stream, c.scheme, c.slice);
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(accel.contents[static_cast<size_t>(d)] == stream.contents[static_cast<size_t>(d)])
        << "DUT " << d;
    EXPECT_EQ(stream.stored[d], accel.stored[d]) << "DUT " << d;
  }
  // The stream ran through the whole image, the left-out block included.
  EXPECT_GE(stream.streamEnd, 5u * kBlockBytes);
}

INSTANTIATE_TEST_SUITE_P(Layouts, UnmappedEverywhere,
                         ::testing::Values(
                             // The left-out block in the middle of a slice,
                             // the blocks behind it in the same slice.
                             UnmappedCase{"QmpOneSlice", 26, 5},
                             // The left-out block opens a slice.
                             UnmappedCase{"QmpTwoBlockSlices", 26, 2},
                             UnmappedCase{"GenericOneSlice", 116, 5}),
                         [](const ::testing::TestParamInfo<UnmappedCase>& i) {
                           return std::string(i.param.name);
                         });

// Single pages left out on every socket inside a block: the first page, a
// run in the middle behind a page whose program fails on one socket (its
// result is collected at the left-out page), and the last page.
struct LeftOutRun {
  std::vector<std::vector<uint16_t>> contents;
  std::vector<sim::FailReport> reports;
  uint64_t streamEnd;
};

LeftOutRun RunLeftOutPages(Fpga fpga) {
  RigConfig cfg;
  cfg.fpga = fpga;
  cfg.scheme = kTwScheme;
  cfg.imageBlocks = 3;
  Knobs() = SchemeKnobs();
  Knobs().leaveOutBlock = 1;
  Knobs().leaveOutPages = {0, 5, 6, 63};
  TwRig rig(cfg);
  rig.SelectBlocks(0, 3);
  sim::NandFaults f;
  f.program_fail.push_back({1, 4, 0});
  rig.Dev(2).SetFaults(f);
  rig.Start();
  rig.Host().FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
  const bool stream = fpga == Fpga::Stream;
  EXPECT_EQ(rig.ProgramAll(3, stream), 0) << FpgaName(fpga);
  EXPECT_EQ(rig.VerifyAll(3, stream), 0) << FpgaName(fpga);
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(rig.DeviceHoldsImage(d, 0, 1)) << FpgaName(fpga);
    EXPECT_TRUE(rig.DeviceHoldsImage(d, 2, 1)) << FpgaName(fpga);
    for (uint32_t p : Knobs().leaveOutPages)
      EXPECT_TRUE(rig.PageErased(d, 1, p)) << FpgaName(fpga) << " page " << p;
  }
  LeftOutRun out{rig.Contents(3), rig.Host().FailReports(), rig.Board().StreamLoadPosition()};
  return out;
}

TEST(LeftOutPages, StreamingJobMatchesAcceleratedJob) {
  const LeftOutRun accel = RunLeftOutPages(Fpga::Accel);
  const LeftOutRun stream = RunLeftOutPages(Fpga::Stream);
  for (int d = 0; d < 4; ++d)
    EXPECT_TRUE(accel.contents[static_cast<size_t>(d)] == stream.contents[static_cast<size_t>(d)])
        << "DUT " << d;
  // The program failure on DUT 2, then its page failing the verify. The
  // accelerated path names the page about to start in the program report,
  // the streaming path the failing page itself: only the op and socket of
  // the program reports are compared.
  ASSERT_EQ(stream.reports.size(), 2u);
  ASSERT_EQ(accel.reports.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(stream.reports[i].op, accel.reports[i].op) << i;
    EXPECT_EQ(stream.reports[i].dutMask, 1u << 2) << i;
    EXPECT_EQ(stream.reports[i].address, 1u << 12 | 4) << i;
  }
  EXPECT_EQ(stream.reports[1].address, accel.reports[1].address);
  EXPECT_GE(stream.streamEnd, 3u * kBlockBytes);
}

}  // namespace
}  // namespace tw

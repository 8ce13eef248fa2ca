// The streaming path against the accelerated one: same device contents for
// the same image and bad blocks, the same failures on the same sockets, the
// settings that keep a job off the stream, and the ring bookkeeping at the
// edges (stops, deselected blocks, continuation slices).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/DebugPort.h"
#include "sim/host/HostRaise.h"
#include "tests/stdnand/TwRig.h"

namespace tw {
namespace {

struct SchemeCase {
  const char* name;
  uint32_t scheme;
};
void PrintTo(const SchemeCase& c, std::ostream* os) {
  *os << c.name;
}

class SameContents : public ::testing::TestWithParam<SchemeCase> {};

// Program then verify the whole image, slice by slice, on one FPGA.
std::vector<std::vector<uint16_t>> RunJob(Fpga fpga, uint32_t scheme, uint64_t& loads) {
  RigConfig cfg;
  cfg.fpga = fpga;
  cfg.scheme = scheme;
  cfg.imageBlocks = 4;
  // The None scheme programs bad blocks like any other: they would fail
  // their verify.
  if (scheme == 1) {
    cfg.factoryBad[1] = {1};
    cfg.factoryBad[3] = {2, 3};
  }
  TwRig rig(cfg);
  rig.SelectBlocks(0, cfg.imageBlocks);
  rig.Start();
  const bool stream = fpga == Fpga::Stream;
  EXPECT_TRUE(rig.Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr) == stream);
  EXPECT_EQ(rig.ProgramAll(2, stream), 0);
  EXPECT_EQ(rig.VerifyAll(2, stream), 0);
  for (const auto& f : rig.Host().FailReports())
    ADD_FAILURE() << FpgaName(fpga) << " report op " << f.op << " mask " << int(f.dutMask) << " addr 0x"
                  << std::hex << f.address;
  if (scheme == 1) {
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig.DeviceHoldsImage(d, 0, cfg.imageBlocks)) << FpgaName(fpga);
  }
  loads = rig.Board().Stats().msLoads;
  return rig.Contents(7);
}

TEST_P(SameContents, StreamingJobMatchesAcceleratedJob) {
  uint64_t accelLoads = 0, streamLoads = 0;
  const auto accel = RunJob(Fpga::Accel, GetParam().scheme, accelLoads);
  const auto stream = RunJob(Fpga::Stream, GetParam().scheme, streamLoads);
  EXPECT_EQ(accelLoads, 0u);
  EXPECT_GT(streamLoads, 0u);
  for (int d = 0; d < 4; ++d)
    EXPECT_TRUE(accel[static_cast<size_t>(d)] == stream[static_cast<size_t>(d)]) << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Schemes, SameContents,
                         ::testing::Values(SchemeCase{"None", 0}, SchemeCase{"Skip", 1}),
                         [](const ::testing::TestParamInfo<SchemeCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// Failures found on the streaming path are those of the accelerated path.

enum class Fault { ProgramFail, BitErrors };
struct FailCase {
  const char* name;
  Fault fault;
};
void PrintTo(const FailCase& c, std::ostream* os) {
  *os << c.name;
}

struct Report {
  int op;
  int mask;
  uint32_t address;
  bool operator==(const Report& o) const { return op == o.op && mask == o.mask && address == o.address; }
};

// Program then verify with one fault on DUT 1; the host goes on. The
// socket the host dropped comes back before the verify.
std::vector<Report> RunFaulty(Fpga fpga, Fault fault) {
  RigConfig cfg;
  cfg.fpga = fpga;
  cfg.imageBlocks = 3;
  TwRig rig(cfg);
  rig.SelectBlocks(0, 3);
  sim::NandFaults f;
  if (fault == Fault::ProgramFail) f.program_fail.push_back({1, 5, 0});
  if (fault == Fault::BitErrors) f.bit_flips.push_back({2, 7, 3, 11});
  rig.Dev(1).SetFaults(f);
  rig.Start();
  const bool stream = fpga == Fpga::Stream;
  EXPECT_EQ(rig.ProgramAll(3, stream), 0);
  rig.Host().SocketStateSet(1, 3);
  EXPECT_EQ(rig.VerifyAll(3, stream), 0);
  std::vector<Report> out;
  for (const auto& r : rig.Host().FailReports())
    out.push_back({static_cast<int>(r.op), r.dutMask, r.address});
  return out;
}

class SameFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(SameFailures, OnTheSameSocketAndPage) {
  const auto accel = RunFaulty(Fpga::Accel, GetParam().fault);
  const auto stream = RunFaulty(Fpga::Stream, GetParam().fault);
  ASSERT_FALSE(accel.empty());
  // The verify finds the same; the program reports of the two paths name
  // different pages (the accelerated path the page about to start, the
  // streaming path the failing page), so only the stream's is checked.
  EXPECT_TRUE(accel.back() == stream.back());
  EXPECT_EQ(accel.size(), stream.size());
  for (const auto& r : stream) {
    EXPECT_EQ(r.mask, 0x2);
    EXPECT_EQ(r.address, GetParam().fault == Fault::ProgramFail ? (1u << 12 | 5) : (2u << 12 | 7));
  }
  // The program failure is found by the program and again by the verify.
  if (GetParam().fault == Fault::ProgramFail) {
    ASSERT_EQ(stream.size(), 2u);
    EXPECT_EQ(stream[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(stream[1].op, AlgorithmTypes::VERIFY);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SameFailures,
                         ::testing::Values(FailCase{"ProgramFail", Fault::ProgramFail},
                                           FailCase{"BitErrors", Fault::BitErrors}),
                         [](const ::testing::TestParamInfo<FailCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// Settings that keep a job off the stream.

struct OffCase {
  const char* name;
  const char* setting;  // null: the scheme asks for on-chip ECC
  const char* logLine;
};
void PrintTo(const OffCase& c, std::ostream* os) {
  *os << c.name;
}

class StreamOff : public ::testing::TestWithParam<OffCase> {};

TEST_P(StreamOff, JobRunsOnTheAcceleratedPath) {
  const OffCase& c = GetParam();
  RigConfig cfg;
  cfg.imageBlocks = 2;
  cfg.scheme = kTwScheme;
  if (c.setting) cfg.settings[c.setting] = 1;
  Knobs() = SchemeKnobs();
  Knobs().onChipEcc = c.setting == nullptr;
  TwRig rig(cfg);
  rig.SelectBlocks(0, 2);
  rig.Alg()->Initialize();
  EXPECT_TRUE(rig.LogHas(c.logLine));
  rig.Alg()->PowerUp();
  EXPECT_FALSE(rig.Paging()->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr));
  ImagePageInfo s = rig.Slice(0, 2, true);
  EXPECT_EQ(rig.Paging()->Program(s), 0);
  EXPECT_EQ(rig.Board().Stats().msLoads, 0u);
  EXPECT_GT(rig.Board().Stats().smPrograms, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StreamOff,
    ::testing::Values(OffCase{"DisableTidewave", "Disable Tidewave",
                              "Disable TW as special feature disabled it"},
                      OffCase{"SkipFreePages", "Skip Free Pages", "Disable TW as Skip Free Pages enabled."},
                      OffCase{"HardwareEcc", "Hardware ECC", "Disable TW as On-Chip ECC enabled."},
                      OffCase{"SchemeOnChipEcc", nullptr, "Disable TW as On-Chip ECC enabled."}),
    [](const ::testing::TestParamInfo<OffCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Ring bookkeeping at the edges.

class StreamEdges : public ::testing::Test {
 protected:
  void Make(uint32_t blocks) {
    RigConfig cfg;
    cfg.imageBlocks = blocks;
    cfg.scheme = kTwScheme;
    Knobs() = SchemeKnobs();
    rig_.reset(new TwRig(cfg));
    rig_->SelectBlocks(0, blocks);
  }
  TwRig& rig() { return *rig_; }
  // The next image byte the streaming engine would load.
  uint64_t LoadPos() { return rig_->Board().StreamLoadPosition(); }
  std::unique_ptr<TwRig> rig_;
};

TEST_F(StreamEdges, DeselectedBlockKeepsTheFollowingBlocksOnTheirOwnData) {
  Make(4);
  rig().Host().SectorSelect(1, 1, false);
  rig().Start();
  ImagePageInfo s = rig().Slice(0, 4, true);
  ASSERT_EQ(rig().Paging()->Program(s), 0);
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(rig().DeviceHoldsImage(d, 0, 1));
    EXPECT_TRUE(rig().DeviceHoldsImage(d, 2, 2));
    EXPECT_TRUE(rig().PageErased(d, 1, 0));
  }
  EXPECT_EQ(rig().Paging()->Verify(s), 0);
  EXPECT_TRUE(rig().Host().FailReports().empty());
}

TEST_F(StreamEdges, StopInsideANewPositionSliceDrainsTheRest) {
  Make(6);
  rig().Start();
  // Checks: one before the run, then one per block; block 2 sees the stop.
  rig().Host().StopAfterEvtChecks(rig().Host().EvtChecks() + 4);
  plat::DebugPortClear();
  ImagePageInfo s = rig().Slice(0, 6, true);
  // The drain copies each page out of the ring into the slice buffer.
  const std::vector<uint8_t> image = rig().Image();
  EXPECT_EQ(rig().Paging()->Program(s), 1);
  rig().Image() = image;
  EXPECT_NE(plat::DebugPortText().find("StdNand::Program_TW() blk 2 to 5 - Calc CRC"), std::string::npos);
  EXPECT_EQ(LoadPos(), 6u * kBlockBytes);
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(rig().DeviceHoldsImage(d, 0, 2));
    EXPECT_TRUE(rig().PageErased(d, 2, 0));
  }
}

TEST_F(StreamEdges, StopBeforeTheFirstBlockFailsTheRunAndDrainsTheSlice) {
  Make(3);
  rig().Start();
  rig().Host().StopAfterEvtChecks(rig().Host().EvtChecks() + 1);
  plat::DebugPortClear();
  ImagePageInfo s = rig().Slice(0, 3, true);
  const std::vector<uint8_t> image = rig().Image();
  EXPECT_EQ(rig().Paging()->Program(s), 6);
  rig().Image() = image;
  EXPECT_NE(plat::DebugPortText().find("StdNand::Program_TW() blk 0 to 2 - Calc CRC"), std::string::npos);
  EXPECT_EQ(LoadPos(), 3u * kBlockBytes);
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig().PageErased(d, 0, 0));
}

TEST_F(StreamEdges, StopAnswerEndsANewPositionSlice) {
  Make(4);
  sim::NandFaults f;
  f.program_fail.push_back({1, 2, 0});
  rig().Dev(2).SetFaults(f);
  rig().Start();
  rig().Host().FailPolicySet(sim::FailPolicy::Stop);
  ImagePageInfo s = rig().Slice(0, 4, true);
  plat::DebugPortClear();
  EXPECT_EQ(rig().Paging()->Program(s), 6);
  // The catch-up names the first block not begun and finishes block 1.
  EXPECT_NE(plat::DebugPortText().find("StdNand::Program_TW() blk 2 to 3 - Calc CRC"), std::string::npos);
  ASSERT_EQ(rig().Host().FailReports().size(), 1u);
  EXPECT_EQ(rig().Host().FailReports()[0].address, 1u << 12 | 2);
  EXPECT_EQ(rig().Host().FailReports()[0].dutMask, 1u << 2);
  // Nothing after the failing block was programmed; the stream still
  // reached the slice's end.
  EXPECT_TRUE(rig().PageErased(0, 2, 0));
  EXPECT_EQ(LoadPos(), 4u * kBlockBytes);
}

TEST_F(StreamEdges, ContinuationSliceStopsWithoutDraining) {
  Make(4);
  rig().Start();
  ImagePageInfo s = rig().Slice(0, 4, true);
  ASSERT_EQ(rig().Paging()->Program(s), 0);
  rig().Dev(0).FlipStoredBit(1, 3, 10, 4);
  rig().Host().FailPolicySet(sim::FailPolicy::Stop);
  plat::DebugPortClear();
  EXPECT_EQ(rig().Paging()->Verify(s), 11);
  ASSERT_EQ(rig().Host().FailReports().size(), 1u);
  EXPECT_EQ(rig().Host().FailReports()[0].address, 1u << 12 | 3);
  EXPECT_EQ(plat::DebugPortText().find("Calc CRC"), std::string::npos);
  EXPECT_LT(LoadPos(), 4u * kBlockBytes);
}

// The host's stream: not ready, or a seek it refuses.
struct StreamErrorCase {
  const char* name;
  bool detach;        // the board has no image: the query answers not ready
  uint64_t position;  // stream position of the slice
  uint32_t code;
};
void PrintTo(const StreamErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class StreamErrors : public ::testing::TestWithParam<StreamErrorCase> {};

TEST_P(StreamErrors, RaiseBeforeAnyDeviceWork) {
  const StreamErrorCase& c = GetParam();
  RigConfig cfg;
  cfg.imageBlocks = 2;
  TwRig rig(cfg);
  rig.SelectBlocks(0, 2);
  rig.Start();
  if (c.detach) rig.Board().ImageAttach(nullptr, 0);
  ImagePageInfo s = rig.Slice(0, 2, true);
  s.stream_offs = c.position;
  try {
    rig.Paging()->Program(s);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.file, "stdnand");
    EXPECT_FALSE(r.hasMessage);
  }
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig.PageErased(d, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamErrors,
                         ::testing::Values(StreamErrorCase{"NotReady", true, 0, 552},
                                           StreamErrorCase{"SeekRefused", false, 64u * kBlockBytes, 689}),
                         [](const ::testing::TestParamInfo<StreamErrorCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(StreamEdges, SchemePointingElsewhereIsRefused) {
  Make(2);
  Knobs().pointerShift = 4;
  rig().Start();
  ImagePageInfo s = rig().Slice(0, 2, true);
  try {
    rig().Paging()->Program(s);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "buf_p != data_pp[0]");
  }
}

TEST_F(StreamEdges, PerDutPageThatLeavesThePseudoPageIsRefusedWithoutLeak) {
  Make(2);
  Knobs().perDutFirstPage = true;
  rig().Start();
  const size_t blocksBefore = rig().Host().MemOutstandingBlocks();
  ImagePageInfo s = rig().Slice(0, 2, true);
  try {
    rig().Paging()->Program(s);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 552u);
    EXPECT_EQ(r.message, "TW not compatible with this BBM\n");
  }
  EXPECT_EQ(rig().Host().MemOutstandingBlocks(), blocksBefore);
}

}  // namespace
}  // namespace tw

// OTP pages as the host sees them: sectors 4096..4125 after the blocks,
// handed over in slices and selected like the main array. Program, verify,
// read and blank check of selected pages with the family's OTP commands and
// with the ordinary commands ("MT29FCMD" 1), protection and what it refuses,
// and the state kept by the devices across a save and reload.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "sim/host/HostRaise.h"
#include "tests/stdnand/TwRig.h"

namespace tw {
namespace {

constexpr uint32_t kOtpBytes = kOtpSectors * kPageBytes;

class Otp : public ::testing::TestWithParam<int> {
 protected:
  // Fresh rig; cmd < 0 leaves "MT29FCMD" absent.
  void Make(int cmd, Fpga fpga = Fpga::Accel) {
    RigConfig cfg;
    cfg.fpga = fpga;
    cfg.imageBlocks = 1;
    if (cmd >= 0) cfg.settings["MT29FCMD"] = static_cast<uint32_t>(cmd);
    rig_.reset(new TwRig(cfg));
    otp_.resize(kOtpBytes);
    for (size_t i = 0; i < otp_.size(); ++i) otp_[i] = static_cast<uint8_t>(i * 7 + i / 2112);
  }
  TwRig& rig() { return *rig_; }
  // Program selection: only the given OTP pages (and no block).
  void SelectOtp(const std::vector<uint32_t>& pages) {
    rig().Host().SectorSelectAll(1, false);
    for (uint32_t k : pages) rig().Host().SectorSelect(1, kOtpFirstSector + k, true);
  }
  // A slice over every OTP sector.
  ImagePageInfo OtpSlice(std::vector<uint8_t>& buf) {
    ImagePageInfo s;
    std::memset(&s, 0, sizeof s);
    s.beg_data_p = buf.data();
    s.end_data_p = buf.data() + buf.size() - 1;
    s.data_offs_lo = 0x21000000u;
    s.first_sect = kOtpFirstSector;
    s.num_sects = kOtpSectors;
    s.xfer_mode = 1;
    s.stream_offs = ~uint64_t{0};
    return s;
  }
  bool DeviceOtpHolds(int dut, uint32_t k, const std::vector<uint8_t>& buf) {
    uint16_t words[kPageWords];
    rig().Dev(dut).ReadOtpPageRaw(2 + k, words);
    for (uint32_t i = 0; i < kPageWords; ++i)
      if (words[i] != plat::BusWord(&buf[size_t{k} * kPageBytes], i)) return false;
    return true;
  }
  bool DeviceOtpErased(int dut, uint32_t k) {
    uint16_t words[kPageWords];
    rig().Dev(dut).ReadOtpPageRaw(2 + k, words);
    for (uint16_t w : words)
      if (w != 0xFFFF) return false;
    return true;
  }
  std::unique_ptr<TwRig> rig_;
  std::vector<uint8_t> otp_;
};

TEST_P(Otp, SelectedPagesProgramVerifyReadAndBlankCheck) {
  Make(GetParam());
  rig().Start();
  const std::vector<uint32_t> pages = {0, 5, 29};
  SelectOtp(pages);
  EXPECT_EQ(rig().Alg()->BlankCheck(), 0);

  ImagePageInfo s = OtpSlice(otp_);
  ASSERT_EQ(rig().Paging()->Program(s), 0);
  for (int d = 0; d < 4; ++d) {
    for (uint32_t k = 0; k < kOtpSectors; ++k) {
      const bool selected = k == 0 || k == 5 || k == 29;
      EXPECT_EQ(selected ? DeviceOtpHolds(d, k, otp_) : DeviceOtpErased(d, k), true)
          << "DUT " << d << " page " << k;
    }
    // Nothing reached the main array, with either command set.
    EXPECT_EQ(rig().Dev(d).ProgramCount(0), 0u);
    EXPECT_EQ(rig().Dev(d).ArrayMode() & 0x03, 0);
  }
  EXPECT_EQ(rig().Paging()->Verify(s), 0);

  std::vector<uint8_t> back(kOtpBytes, 0xA5);
  ImagePageInfo r = OtpSlice(back);
  ASSERT_EQ(rig().Paging()->Read(r), 0);
  for (uint32_t k : pages)
    EXPECT_TRUE(std::equal(&otp_[k * kPageBytes], &otp_[(k + 1) * kPageBytes], &back[k * kPageBytes])) << k;
  EXPECT_EQ(back[kPageBytes], 0xA5);  // page 1 not selected: not read

  EXPECT_TRUE(rig().Host().FailReports().empty());
  rig().Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig().Alg()->BlankCheck(), 3);
  ASSERT_FALSE(rig().Host().FailReports().empty());
  EXPECT_EQ(rig().Host().FailReports()[0].op, AlgorithmTypes::BLANKCHECK);
  EXPECT_EQ(rig().Host().FailReports()[0].address, 2u);  // block 0, page 2, word 0
}

TEST_P(Otp, VerifyFindsADifferingWordAndProtectRefusesLaterPrograms) {
  Make(GetParam());
  rig().Start();
  SelectOtp({3});
  ImagePageInfo s = OtpSlice(otp_);
  ASSERT_EQ(rig().Paging()->Program(s), 0);

  // One word of the image differs from what every DUT holds.
  std::vector<uint8_t> other = otp_;
  other[3 * kPageBytes + 20] ^= 0x40;
  ImagePageInfo v = OtpSlice(other);
  rig().Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig().Paging()->Verify(v), 11);
  ASSERT_EQ(rig().Host().FailReports().size(), 1u);
  EXPECT_EQ(rig().Host().FailReports()[0].dutMask, 0x0F);
  EXPECT_EQ(rig().Host().FailReports()[0].address, (3u + 2) + 10);
  rig().Host().ClearRecords();
  rig().Host().FailPolicySet(sim::FailPolicy::GoOn);

  rig().Host().SectorSelectAll(2, false);
  EXPECT_EQ(rig().Alg()->Protect(), 0);  // nothing selected for protection
  for (int d = 0; d < 4; ++d) EXPECT_FALSE(rig().Dev(d).OtpProtected());
  rig().Host().SectorSelect(2, kOtpFirstSector + 3, true);
  EXPECT_EQ(rig().Alg()->Protect(), 0);
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig().Dev(d).OtpProtected());
  EXPECT_TRUE(rig().Host().FailReports().empty());

  SelectOtp({4});
  rig().Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig().Paging()->Program(s), 6);
  EXPECT_TRUE(rig().LogHas("MT29OTP pages are protected."));
  ASSERT_EQ(rig().Host().FailReports().size(), 1u);
  EXPECT_EQ(rig().Host().FailReports()[0].op, AlgorithmTypes::PROGRAM);
  EXPECT_EQ(rig().Host().FailReports()[0].dutMask, 0x0F);
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(DeviceOtpErased(d, 4));
}

INSTANTIATE_TEST_SUITE_P(Commands, Otp, ::testing::Values(-1, 1), [](const ::testing::TestParamInfo<int>& i) {
  return std::string(i.param < 0 ? "OtpCommands" : "OrdinaryCommands");
});

class OtpEdges : public Otp {};

TEST_F(OtpEdges, SectorsOutsideTheSliceAreLeftAlone) {
  Make(-1);
  rig().Start();
  SelectOtp({0, 1, 2});
  // A slice of the main array and OTP page 0 only.
  std::vector<uint8_t> buf(kOtpBytes, 0x11);
  ImagePageInfo s = OtpSlice(buf);
  s.num_sects = 1;
  s.end_data_p = buf.data() + kPageBytes - 1;
  ASSERT_EQ(rig().Paging()->Program(s), 0);
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(DeviceOtpHolds(d, 0, buf));
    EXPECT_TRUE(DeviceOtpErased(d, 1));
  }
}

TEST_F(OtpEdges, PageBeyondTheSliceBufferIsRefused) {
  Make(-1);
  rig().Start();
  SelectOtp({1});
  // The buffer ends inside OTP page 1.
  std::vector<uint8_t> buf(kPageBytes + 100, 0x22);
  ImagePageInfo s = OtpSlice(buf);
  for (int op = 0; op < 3; ++op) {
    try {
      if (op == 0) rig().Paging()->Program(s);
      if (op == 1) rig().Paging()->Verify(s);
      if (op == 2) rig().Paging()->Read(s);
      ADD_FAILURE() << "no raise, op " << op;
    } catch (const sim::HostRaise& r) {
      EXPECT_EQ(r.code, 553u) << op;
    }
  }
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(DeviceOtpErased(d, 1));
}

TEST_F(OtpEdges, ReadWaitsForTheDevice) {
  Make(-1);
  // Devices that deliver no data before the page read has ended, with the
  // slower read of on-chip ECC.
  for (int d = 0; d < 4; ++d) {
    sim::NandConfig nc;
    nc.strict_busy_reads = true;
    nc.power_up_array_mode = 0x08;
    rig().Dev(d).Configure(nc);
  }
  rig().Start();
  SelectOtp({7});
  ImagePageInfo s = OtpSlice(otp_);
  ASSERT_EQ(rig().Paging()->Program(s), 0);
  std::vector<uint8_t> back(kOtpBytes, 0);
  ImagePageInfo r = OtpSlice(back);
  ASSERT_EQ(rig().Paging()->Read(r), 0);
  EXPECT_TRUE(std::equal(&otp_[7 * kPageBytes], &otp_[7 * kPageBytes + 2048], &back[7 * kPageBytes]));
  EXPECT_EQ(rig().Paging()->Verify(s), 0);
}

TEST_F(OtpEdges, StateSurvivesSaveAndReload) {
  const std::string path = ::testing::TempDir() + "otp_state_" + std::to_string(::getpid());
  Make(-1);
  rig().Start();
  SelectOtp({2});
  ImagePageInfo s = OtpSlice(otp_);
  ASSERT_EQ(rig().Paging()->Program(s), 0);
  rig().Host().SectorSelect(2, kOtpFirstSector + 2, true);
  ASSERT_EQ(rig().Alg()->Protect(), 0);
  for (int d = 0; d < 4; ++d) ASSERT_TRUE(rig().Dev(d).Save(path + "_" + std::to_string(d)));

  Make(-1);
  for (int d = 0; d < 4; ++d) ASSERT_TRUE(rig().Dev(d).Load(path + "_" + std::to_string(d)));
  rig().Start();
  SelectOtp({2});
  s = OtpSlice(otp_);
  EXPECT_EQ(rig().Paging()->Verify(s), 0);
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(rig().Dev(d).OtpProtected());
  rig().Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig().Paging()->Program(s), 6);
  for (int d = 0; d < 4; ++d) std::remove((path + "_" + std::to_string(d)).c_str());
}

// The family's status check after a program on one write-protected DUT: the
// cleared write-protect bit fails it, is taken for locked OTP pages, and
// the DUT is reported at address 0 while the others take the page.
TEST_F(OtpEdges, WriteProtectedDutFailsTheStatusCheck) {
  Make(-1);
  rig().Start();
  rig().Dev(2).SetWriteProtect(true);
  SelectOtp({6});
  rig().Host().FailPolicySet(sim::FailPolicy::Stop);
  ImagePageInfo s = OtpSlice(otp_);
  EXPECT_EQ(rig().Paging()->Program(s), 6);
  EXPECT_TRUE(rig().LogHas("MT29OTP pages are protected."));
  ASSERT_EQ(rig().Host().FailReports().size(), 1u);
  EXPECT_EQ(rig().Host().FailReports()[0].op, AlgorithmTypes::PROGRAM);
  EXPECT_EQ(rig().Host().FailReports()[0].dutMask, 0x4);
  EXPECT_EQ(rig().Host().FailReports()[0].address, 0u);
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(d == 2 ? DeviceOtpErased(d, 6) : DeviceOtpHolds(d, 6, otp_), true) << d;
}

}  // namespace
}  // namespace tw

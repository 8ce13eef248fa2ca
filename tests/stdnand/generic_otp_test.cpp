// The generic OTP operations of the base algorithm, for a device whose OTP
// pages are reached with the ordinary commands after its entry commands.
// Here the description sends no entry command, so its OTP records land on
// main-array pages the test can read back: block 9, pages 0, 1 and 5, as
// sectors 4096..4098.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "tests/stdnand/TwRig.h"

namespace tw {
namespace {

// Failure addresses are built as block << 12 | page, so the three records answer to 0x9000, 0x9001
// and 0x9005.
constexpr uint32_t kBlock = 9;
// Entry k must carry sector kOtpFirstSector + k, because Select turns k into a sector and
// PageHolds turns it into a page. Record 2 sits on page 5, so mixing up a record index with a page
// number shows.
NAND_OTP_Sector g_records[] = {{kOtpFirstSector, kBlock, 0, 0},
                               {kOtpFirstSector + 1, kBlock, 1, 0},
                               {kOtpFirstSector + 2, kBlock, 5, 0},
                               {0, 0, 0, 0}};
// The closing zero row is not counted.
constexpr uint32_t kRecords = 3;

NAND_OTP_Info MakeInfo(uint32_t records) {
  NAND_OTP_Info info;
  // Fields not set below stay zero, which is what leaves the description without an entry command.
  std::memset(&info, 0, sizeof info);
  info.numSectors = records;
  info.otpFlags = 0x3;  // read confirm and program confirm
  info.readConfirmCmd = 0x30;
  info.progConfirmCmd = 0x10;
  info.sectors = g_records;
  return info;
}

class GenericOtp : public ::testing::Test {
 protected:
  // The buffer covers all three records whatever count is passed, so a slice stays valid even with
  // an empty description.
  void Make(uint32_t records, bool forceBlank = false) {
    info_ = MakeInfo(records);
    RigConfig cfg;
    cfg.fpga = Fpga::Accel;
    cfg.imageBlocks = 1;
    cfg.baseOtp = &info_;
    if (forceBlank) cfg.settings["Force OTP Blank Check"] = 1;
    rig_.reset(new TwRig(cfg));
    data_.resize(kRecords * kPageBytes);
    // i * 13 alone repeats every 256 bytes; i / 977 shifts the repeats. Bytes 0 and 256 are both
    // 0, but byte 1024 is 1.
    for (size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<uint8_t>(i * 13 + i / 977);
    rig_->Start();
  }
  // Clears the selection first, so an empty list leaves nothing selected.
  void Select(const std::vector<uint32_t>& records) {
    rig_->Host().SectorSelectAll(1, false);
    for (uint32_t k : records) rig_->Host().SectorSelect(1, kOtpFirstSector + k, true);
  }
  // The slice spans all three records and leaves the choice to the selection. It holds raw
  // pointers into buf, which must be non-empty and must not be resized meanwhile; end_data_p is
  // the last byte, not one past it.
  ImagePageInfo Slice(std::vector<uint8_t>& buf) {
    ImagePageInfo s;
    std::memset(&s, 0, sizeof s);
    s.beg_data_p = buf.data();
    s.end_data_p = buf.data() + buf.size() - 1;
    s.data_offs_lo = 0x21000000u;
    s.first_sect = kOtpFirstSector;
    s.num_sects = kRecords;
    s.xfer_mode = 1;
    s.stream_offs = ~uint64_t{0};
    return s;
  }
  // The data is found by record index, the device page by the table: record 2 compares page 5 with
  // the third page of data_.
  bool PageHolds(int dut, uint32_t k) {
    uint16_t words[kPageWords];
    rig_->Dev(dut).ReadPageRaw(kBlock, g_records[k].page, words);
    for (uint32_t i = 0; i < kPageWords; ++i)
      if (words[i] != plat::BusWord(&data_[size_t{k} * kPageBytes], i)) return false;
    return true;
  }
  TwRig& rig() { return *rig_; }
  // Declared before rig_ and so destroyed after it, since the rig's configuration points here.
  NAND_OTP_Info info_;
  std::unique_ptr<TwRig> rig_;
  std::vector<uint8_t> data_;
};

TEST_F(GenericOtp, SelectedRecordsProgramVerifyReadAndBlankCheck) {
  Make(kRecords);
  Select({0, 2});
  EXPECT_EQ(rig().Alg()->BlankCheck(), 0);
  ImagePageInfo s = Slice(data_);
  // Drops the output of start and blank check, so the searches below see the programming alone.
  plat::DebugPortClear();
  ASSERT_EQ(rig().Paging()->Program(s), 0);
  const std::string dbg = plat::DebugPortText();
  EXPECT_NE(dbg.find("StdNand::ProgramOTP() sector #0\n"), std::string::npos);
  EXPECT_NE(dbg.find("StdNand::ProgramOTP() sector #2\n"), std::string::npos);
  EXPECT_EQ(dbg.find("StdNand::ProgramOTP() sector #1\n"), std::string::npos);
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(PageHolds(d, 0)) << d;
    EXPECT_TRUE(PageHolds(d, 2)) << d;
    EXPECT_TRUE(rig().PageErased(d, kBlock, 1)) << d;
  }
  EXPECT_EQ(rig().Paging()->Verify(s), 0);

  // The filler shows which pages the read left untouched.
  std::vector<uint8_t> back(data_.size(), 0xA5);
  ImagePageInfo r = Slice(back);
  ASSERT_EQ(rig().Paging()->Read(r), 0);
  EXPECT_TRUE(std::equal(&data_[2 * kPageBytes], &data_[3 * kPageBytes], &back[2 * kPageBytes]));
  EXPECT_EQ(back[kPageBytes], 0xA5);  // record 1 not selected
  EXPECT_TRUE(rig().Host().FailReports().empty());

  // A differing word: reported at block << 12 | page plus the word index.
  std::vector<uint8_t> other = data_;
  // Byte 81 of the third page belongs to word 40, hence the address 0x9005 + 40 = 0x902D below.
  other[2 * kPageBytes + 2 * 40 + 1] ^= 0x01;
  ImagePageInfo v = Slice(other);
  rig().Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig().Paging()->Verify(v), 11);
  ASSERT_EQ(rig().Host().FailReports().size(), 1u);
  EXPECT_EQ(rig().Host().FailReports()[0].op, AlgorithmTypes::VERIFY);
  // The image was changed, not a device, so all four DUTs differ.
  EXPECT_EQ(rig().Host().FailReports()[0].dutMask, 0x0F);
  EXPECT_EQ(rig().Host().FailReports()[0].address, (kBlock << 12 | 5) + 40);

  rig().Host().ClearRecords();
  // Record 0 is programmed and comes first; with the stop policy still set, record 2 is not
  // reported.
  EXPECT_EQ(rig().Alg()->BlankCheck(), 3);
  ASSERT_EQ(rig().Host().FailReports().size(), 1u);
  EXPECT_EQ(rig().Host().FailReports()[0].op, AlgorithmTypes::BLANKCHECK);
  EXPECT_EQ(rig().Host().FailReports()[0].address, kBlock << 12 | 0);
}

TEST_F(GenericOtp, ForcedBlankCheckTakesUnselectedRecords) {
  Make(kRecords, true);
  Select({1});
  ImagePageInfo s = Slice(data_);
  ASSERT_EQ(rig().Paging()->Program(s), 0);
  // Nothing selected any more: the forced check still finds record 1.
  Select({});
  rig().Host().FailPolicySet(sim::FailPolicy::Stop);
  EXPECT_EQ(rig().Alg()->BlankCheck(), 3);
  ASSERT_EQ(rig().Host().FailReports().size(), 1u);
  EXPECT_EQ(rig().Host().FailReports()[0].address, kBlock << 12 | 1);
}

TEST_F(GenericOtp, NoRecordsSendNothing) {
  Make(0);
  // The sectors are selected and the table is still filled, so only the record count of zero holds
  // the operations back.
  Select({0, 1, 2});
  ImagePageInfo s = Slice(data_);
  EXPECT_EQ(rig().Paging()->Program(s), 0);
  EXPECT_EQ(rig().Paging()->Verify(s), 0);
  EXPECT_EQ(rig().Paging()->Read(s), 0);
  EXPECT_EQ(rig().Alg()->BlankCheck(), 0);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(rig().Dev(d).ProgramCount(kBlock), 0u);
  EXPECT_TRUE(rig().Host().FailReports().empty());
}

}  // namespace
}  // namespace tw

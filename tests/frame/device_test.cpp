// The device tables of this build.
#include <gtest/gtest.h>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "frame/MTI_29C4GAZAKS_TFBGA137.h"

namespace {

using namespace mti29c4g;

TEST(DeviceTables, ParametersAndSectorTable) {
  EXPECT_EQ(dev_parms.mfgId, 0x2C);
  EXPECT_EQ(dev_parms.devId, 0xBC);
  EXPECT_EQ(dev_parms.dataWidth, 16);
  // 4096 blocks and 30 OTP pages, each with a sector record of its own.
  EXPECT_EQ(dev_parms.numSectors, 4126u);
  EXPECT_EQ(dev_parms.pinCount, 130);
  EXPECT_EQ(dev_parms.supply1, 180);
  EXPECT_EQ(dev_parms.supply2, 800);
  EXPECT_EQ(dev_parms.supply3, 170);
  EXPECT_EQ(dev_parms.eraseBusyPolls, 30000u);
  EXPECT_EQ(dev_parms.progBusyPolls, 750u);
  EXPECT_EQ(dev_parms.bbMarkInfo, 0x8000u);
  EXPECT_EQ(dev_parms.accessFlags, 1u);
  // Every record is contiguous with the one before; blocks then OTP pages.
  EXPECT_EQ(dev_sectors[0].firstAddr, 0u);
  for (uint32_t s = 0; s < kNumSectors; ++s) {
    // A page is 1024 main and 32 spare words, 1056 in all, and a block is 64 pages: 64 * 1056 =
    // 67584.
    const uint32_t words = s < kBlocks ? 67584u : 1056u;
    ASSERT_EQ(dev_sectors[s].lastAddr - dev_sectors[s].firstAddr + 1, words) << s;
    // The step from the last block to the first OTP page is left to the fixed addresses below:
    // 4096 * 67584 = 0x10800000, so the OTP area follows without a gap.
    if (s > 0 && s != kBlocks) {
      ASSERT_EQ(dev_sectors[s].firstAddr, dev_sectors[s - 1].lastAddr + 1) << s;
    }
  }
  EXPECT_EQ(dev_sectors[4095].lastAddr, 4096u * 67584u - 1);
  EXPECT_EQ(dev_sectors[4096].firstAddr, 0x10800000u);
  // 30 * 1056 = 31680 = 0x7BC0 words of OTP, so the last address is 0x10800000 + 0x7BC0 - 1.
  EXPECT_EQ(dev_sectors[4125].lastAddr, 0x10807BBFu);
  EXPECT_EQ(dev_sectors[4125].lastAddr + 1, dev_parms.devSizeWords);
}

TEST(DeviceTables, AlgorithmParametersAndOtpArea) {
  EXPECT_EQ(alg_params.devBlocks, 4096u);
  EXPECT_EQ(alg_params.pagesPerBlock, 64u);
  EXPECT_EQ(alg_params.blkBadMax, 80u);
  EXPECT_EQ(alg_params.mainSize, 1024u);
  EXPECT_EQ(alg_params.spareSize, 32u);
  EXPECT_EQ(alg_params.aleStyle, 3u);
  EXPECT_EQ(alg_params.pinWE, 10);
  EXPECT_EQ(alg_params.pinOE, 187);
  EXPECT_EQ(alg_params.pinCLE, 189);
  EXPECT_EQ(alg_params.pinCE, 8);
  EXPECT_EQ(alg_params.pinSE, 0);
  EXPECT_EQ(alg_params.bbSchemeSetting, nullptr);

  EXPECT_EQ(nandotp_info.numSectors, 30u);
  EXPECT_EQ(nandotp_info.enterCmdCount, 1);
  EXPECT_EQ(nandotp_info.enterCmds[0], 0x00);
  EXPECT_EQ(nandotp_info.otpFlags, 1);
  EXPECT_EQ(nandotp_info.readConfirmCmd, 0x30);
  EXPECT_EQ(nandotp_info.sectors, samOTPSectors);
  // Sector 4,100 is page 6 of OTP block 0; a record of zeros ends the table.
  const NAND_OTP_Sector& s = samOTPSectors[4100 - 4096];
  EXPECT_EQ(s.sectorIndex, 4100u);
  EXPECT_EQ(s.block, 0u);
  EXPECT_EQ(s.page, 6u);
  EXPECT_EQ(s.column, 0u);
  // The page is the table index plus 2 at both checked places: index 4 has page 6 and index 29 has
  // page 31.
  EXPECT_EQ(samOTPSectors[29].page, 31u);
  const NAND_OTP_Sector& end = samOTPSectors[30];
  // The OR is zero only if all four fields are.
  EXPECT_EQ(end.sectorIndex | end.block | end.page | end.column, 0u);
}

// The factory builds the algorithm in the arena, before any host is known,
// on this build's tables; destroying it empties the arena again.
TEST(DeviceTables, AlgoCreateBuildsTheAlgorithmOnTheseTables) {
  FlashAlg* handle = AlgoCreate();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(pPSCurPtrNum, 1);
  // The handle points at the FlashAlg part, which need not sit at the start of the object, so it
  // is converted back before its address is compared with the arena's element.
  EXPECT_EQ(static_cast<void*>(FlashAlg64::FromHandle(handle)), static_cast<void*>(pPsElements[0]));
  EXPECT_EQ(handle->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH_PAGING);
  EXPECT_EQ(handle->APITypeGet(), PROG_API_TYPE_FLASH);
  EXPECT_EQ(handle->GetNumSectors(), 4126u);
  EXPECT_EQ(handle->GetDevParms(), &dev_parms);
  EXPECT_EQ(handle->GetDevPins(), dev_pins);
  EXPECT_EQ(handle->GetDevSectors(), dev_sectors);
  VelAlgorithm::AlgorithmDestruct(handle);
  EXPECT_EQ(pPSCurPtrNum, 0);
}

TEST(DeviceTables, AlgoCreateGivesNullWhenTheArenaIsFull) {
  // The arena is limited by its number of elements too, so small blocks of 4 bytes are enough to
  // fill it.
  for (int i = 0; i < kPsMaxElements; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
  EXPECT_EQ(AlgoCreate(), nullptr);
  // The failed request must not have changed the count.
  EXPECT_EQ(pPSCurPtrNum, kPsMaxElements);
}

TEST(DeviceTables, PinTableNamesTheControlPins) {
  int control = 0;
  // The comparison adds 1 or 0. Only a lower bound is tested, so further control pins do not break
  // this.
  for (const DEVPINS& p : dev_pins) control += p.kind == 1;
  EXPECT_GE(control, 5);
}

}  // namespace

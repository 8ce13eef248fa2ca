// Device definition: the tables of this build's device (16-bit NAND with
// on-chip ECC and an OTP area, 4,096 blocks of 64 pages of 1,024 + 32 words)
// and the factory of its algorithm object.
#pragma once

#include <cstdint>

#include "frame/DevDefs.h"
#include "frame/lm_alg.h"
#include "stdnand/StdNandRecords.h"

namespace mti29c4g {
constexpr uint32_t kBlocks = 4096;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kPageWords = 1024 + 32;
constexpr uint32_t kBlockWords = kPagesPerBlock * kPageWords;  // 67,584
constexpr uint32_t kOtpPages = 30;
constexpr uint32_t kOtpBase = 0x10800000u;             // bus-word address of OTP page 0
constexpr uint32_t kNumSectors = kBlocks + kOtpPages;  // 4,126
constexpr uint32_t kNumPins = 130;
constexpr uint32_t kAdapterCode = 0x0000A137u;
}  // namespace mti29c4g

extern DEVPARMS dev_parms;
// The pin and sector tables are built at compile time; these name them.
extern DEVPINS (&dev_pins)[mti29c4g::kNumPins];
extern DEVSECTORS (&dev_sectors)[mti29c4g::kNumSectors];
extern StdNandParamsPins alg_params;
extern NAND_OTP_Sector samOTPSectors[mti29c4g::kOtpPages + 1];
extern NAND_OTP_Info nandotp_info;

// FlashAlg* AlgoCreate() is declared in frame/lm_alg.h.

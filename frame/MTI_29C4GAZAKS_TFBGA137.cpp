// Device definition of this build: a 16-bit NAND flash with on-chip ECC and
// an OTP area in a 137-ball package. 4,096 blocks of 64 pages, each page
// 1,024 main plus 32 spare words, one die, five address cycles, at most 80
// bad blocks; 30 OTP pages (pages 2..31 of OTP block 0) follow the blocks
// as further sectors.
#include "frame/MTI_29C4GAZAKS_TFBGA137.h"

#include "frame/FlashAlg.h"
#include "platform/DebugPort.h"
#include "stdnand/StdNand_MT29FOTP.h"

using namespace mti29c4g;

DEVPARMS dev_parms = {
    1,             // reserved00
    kAdapterCode,  // adapterCode
    0x6400,        // reserved08
    0x2C,          // mfgId
    0xBC,          // devId
    16,            // dataWidth
    0,             // reserved0F
    0x10807BC0u,   // devSizeWords: blocks and OTP pages
    kNumSectors,   // numSectors
    kNumPins,      // pinCount
    180,           // supply1
    800,           // supply2
    170,           // supply3
    0,             // reserved20
    30000,         // eraseBusyPolls
    750,           // progBusyPolls
    3,             // reserved2C
    0x8000,        // bbMarkInfo: mark at spare offset 0
    0x00000001,    // accessFlags: two-cycle read command
    0,             // resetFlags
    0,             // algFlags
    {0, 0, 0, 0, 0},
};

namespace {

// Pin table of the 137-ball adapter. Ball assignments: 16 data lines, the
// NAND control pins, VCC/VCCQ supplies and grounds; the rest unused.
constexpr uint32_t kUnused = 0x1F;
constexpr uint32_t kKindUnused = 0, kKindControl = 1, kKindData = 4, kKindSupply = 0x0A, kKindGround = 0x0B;

struct PinTable {
  DEVPINS pins[kNumPins];
  constexpr PinTable() : pins() {
    for (uint32_t i = 0; i < kNumPins; ++i) pins[i] = {kUnused, kKindUnused};
    // Data lines I/O0..I/O15 on programmer signals 16..31.
    for (uint32_t i = 0; i < 16; ++i) pins[i] = {16 + i, kKindData};
    // Control: CE 8, WE 10, RE 187, ALE 188, CLE 189, WP 11, R/B 12.
    const uint32_t control[] = {8, 10, 187, 188, 189, 11, 12};
    for (uint32_t i = 0; i < 7; ++i) pins[16 + i] = {control[i], kKindControl};
    // Supplies: VCC on supply 1, VCCQ on supply 2, VPP on supply 3.
    for (uint32_t i = 0; i < 3; ++i) pins[23 + i] = {1 + i, kKindSupply};
    for (uint32_t i = 0; i < 8; ++i) pins[26 + i] = {0, kKindGround};
  }
};
PinTable g_pinTable;

struct SectorTable {
  DEVSECTORS sectors[kNumSectors];
  constexpr SectorTable() : sectors() {
    for (uint32_t b = 0; b < kBlocks; ++b) sectors[b] = {b * kBlockWords, b * kBlockWords + kBlockWords - 1};
    for (uint32_t k = 0; k < kOtpPages; ++k)
      sectors[kBlocks + k] = {kOtpBase + k * kPageWords, kOtpBase + k * kPageWords + kPageWords - 1};
  }
};
// Built at compile time: constant-initialised data, no static initialiser.
SectorTable g_sectorTable;

}  // namespace

DEVPINS (&dev_pins)[kNumPins] = g_pinTable.pins;
DEVSECTORS (&dev_sectors)[kNumSectors] = g_sectorTable.sectors;

StdNandParamsPins alg_params = {
    kBlocks,                       // devBlocks
    kBlocks,                       // imgBlocks
    kPagesPerBlock,                // pagesPerBlock
    80,                            // blkBadMax
    1024,                          // mainSize
    32,                            // spareSize
    3,                             // aleStyle: five address bytes
    30,                            // readTimeout
    500,                           // resetTimeout
    static_cast<PIN_NAME_E>(10),   // pinWE
    static_cast<PIN_NAME_E>(187),  // pinOE
    static_cast<PIN_NAME_E>(188),  // pinALE
    static_cast<PIN_NAME_E>(189),  // pinCLE
    static_cast<PIN_NAME_E>(8),    // pinCE
    static_cast<PIN_NAME_E>(0),    // pinSE: none
    nullptr,                       // bbSchemeSetting: "Bad block handling type"
    0,                             // blockBase
    0,                             // reserved0
    0,                             // waitStates
    {0, 0},
};

NAND_OTP_Sector samOTPSectors[kOtpPages + 1] = {
#define OTP(k) \
  { kBlocks + (k), 0, 2 + (k), 0 }
    OTP(0),  OTP(1),  OTP(2),  OTP(3),  OTP(4),  OTP(5),  OTP(6),  OTP(7),  OTP(8),       OTP(9),  OTP(10),
    OTP(11), OTP(12), OTP(13), OTP(14), OTP(15), OTP(16), OTP(17), OTP(18), OTP(19),      OTP(20), OTP(21),
    OTP(22), OTP(23), OTP(24), OTP(25), OTP(26), OTP(27), OTP(28), OTP(29), {0, 0, 0, 0},
#undef OTP
};

NAND_OTP_Info nandotp_info = {
    kOtpPages,                                      // numSectors
    1,                                              // enterCmdCount
    {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // enterCmds
    1,                                              // otpFlags: read confirm on, program confirm off
    0x30,                                           // readConfirmCmd
    0,                                              // progConfirmCmd
    {0, 0},
    samOTPSectors,
};

FlashAlg* AlgoCreate() {
  // The NAND algorithm with its OTP variant, in the aligned arena; no
  // per-die area limits, no 8-bit bad-block marking.
  StdNand_MT29FOTP* alg = StdNand_MT29FOTP::CreateObj(&dev_parms, dev_pins, dev_sectors, &alg_params,
                                                      &nandotp_info, 0, 0, 0, 0, 0, false);
  if (!alg) return nullptr;
  return static_cast<FlashAlg*>(alg);
}

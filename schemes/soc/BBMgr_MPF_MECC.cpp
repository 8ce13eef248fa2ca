// Scheme 234 "MPF MECC": the layout of scheme 220 (QMP partitions, bad
// blocks skipped in all but the last, the primary and mirror table pages in
// the last two device blocks unless "BBT Enabled" says the image holds
// them) with a four-byte Hamming code in place of the Reed-Solomon code:
// the code of each table sector's 512 data bytes in its spare bytes 7-10
// (sectors 0 and 1), spare bytes 11-15 left 0xFF. The code of an empty
// sector is FF FF FF FF, which the page's self-test checks.
#include "schemes/soc/BBMgr_MPF_MECC.h"

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_MPF_MECC, 234, "MPF MECC", "BBMgr_MPF_MECC");

namespace {

constexpr uint32_t kCodeBytes = 4;
const unsigned char kEmptyCode[kCodeBytes] = {0xFF, 0xFF, 0xFF, 0xFF};

const GmpfTableScheme::Traits kTraits = {"BBMgr_MPF_MECC", "BBMgr_MPF_MECC- ",       "BBMgr_MPF_MECC",
                                         kCodeBytes,       {kEmptyCode, kEmptyCode}, false};

// Parity of the bits of v.
uint32_t Parity(uint32_t v) {
  return static_cast<uint32_t>(__builtin_parity(v));
}

}  // namespace

BBMgr_MPF_MECC::BBMgr_MPF_MECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : GmpfTableScheme(kTraits, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                      flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {}

BBMgr_MPF_MECC::~BBMgr_MPF_MECC() {
  plat::DebugPrintf("BBMgr_MPF_MECC: dtor\n");
}

void BBMgr_MPF_MECC::ComputeECC_V1(const unsigned char* page, unsigned char* ecc, uint32_t offset) {
  const unsigned char* data = page + offset;
  uint32_t x = 0;
  uint32_t le[9] = {}, lo[9] = {};
  for (uint32_t i = 0; i < 512; ++i) {
    x ^= data[i];
    const uint32_t p = Parity(data[i]);
    for (uint32_t k = 0; k < 9; ++k) {
      if (((i >> k) & 1u) == 0) {
        le[k] ^= p;
      } else {
        lo[k] ^= p;
      }
    }
  }
  uint32_t e = Parity(x & 0x55) | Parity(x & 0x33) << 1 | Parity(x & 0x0F) << 2;
  uint32_t o = Parity(x & 0xAA) | Parity(x & 0xCC) << 1 | Parity(x & 0xF0) << 2;
  for (uint32_t k = 0; k < 9; ++k) {
    e |= le[k] << (3 + k);
    o |= lo[k] << (3 + k);
  }
  ecc[0] = static_cast<unsigned char>(~(o >> 8));
  ecc[1] = static_cast<unsigned char>(~o);
  ecc[2] = static_cast<unsigned char>(~(e >> 8));
  ecc[3] = static_cast<unsigned char>(~e);
}

void BBMgr_MPF_MECC::SectorEcc(const unsigned char* page, unsigned char* ecc, uint32_t offset) {
  ComputeECC_V1(page, ecc, offset);
}

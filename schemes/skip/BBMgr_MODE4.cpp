// Scheme 53 "Techsonic Mode4 style". List page: the 13 characters
// "NAND128MMODE4", 0x00, 0xFF 0xFF, the low byte of the entry count plus 1,
// 0x00 0x00, then each listed bad block as 16 bits, low byte first; the rest
// of the page is 0xFF.
#include "schemes/skip/BBMgr_MODE4.h"

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_MODE4, 53, "Techsonic Mode4 style", "BBMgr_MODE4");

BBMgr_MODE4::BBMgr_MODE4(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : TechsonicModeScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                          flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset,
                          "BBMgr_MODE4", "NAND128MMODE4", 1) {}

uint32_t BBMgr_MODE4::NumBlocksProgGet() {
  const uint32_t a = AvailableBlocks();
  uint32_t n = m_img_blocks < a ? m_img_blocks : a;
  if (m_dev_blk_offset == 0) ++n;
  return n;
}

BBMgr_MODE4::~BBMgr_MODE4() {
  plat::DebugPrintf("BBMgr_MODE4: dtor\n");
}

// Scheme 72 "Techsonic Mode5 style". List page: the 13 characters
// "NAND002GMODE5", 0x00, 0xFF 0xFF, the entry count plus 1 as 16 bits, low
// byte first, 0x00 0x00, then each listed bad block as 16 bits, low byte
// first; the rest of the page is 0xFF.
#include "schemes/skip/BBMgr_MODE5.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_MODE5, 72, "Techsonic Mode5 style", "BBMgr_MODE5");

BBMgr_MODE5::BBMgr_MODE5(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : TechsonicModeScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                          flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset,
                          "BBMgr_MODE5", "NAND002GMODE5", 2) {}

void BBMgr_MODE5::Initialize() {
  TechsonicModeScheme::Initialize();
  const uint32_t n = NumBlocksProgGet();
  m_api_p->SectorEnableSet(1, n - 1, 1);
  m_api_p->SectorEnableSet(0, n - 1, 1);
  m_api_p->SectorEnableCommit();
}

uint32_t BBMgr_MODE5::NumBlocksProgGet() {
  const uint32_t a = AvailableBlocks();
  if (m_img_blocks < a) return m_img_blocks;
  return m_dev_blk_offset == 0 ? a + 1 : a;
}

BBMgr_MODE5::~BBMgr_MODE5() {
  plat::DebugPrintf("BBMgr_MODE5: dtor\n");
}

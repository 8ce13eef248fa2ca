// Scheme 209 "Block 0 Only": Skip Bad Blocks over the whole device, with only
// block 0 selected for programming; the device's last block keeps the
// selection the host gave it.
#include "schemes/skip/BBMgr_Block0Only.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Block0OnlyType, 209, "Block 0 Only", "BBMgr_Block0Only");

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                           uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                           FlashProgAPI* flashapi_p, unsigned char data_width,
                                           uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                           uint32_t value5, uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgr_Block0OnlyType: construct\n");
}

void BBMgr_Block0OnlyType::Initialize() {
  plat::DebugPrintf("*******StdNand was built at %s*******************\n", __TIME__);
  BadBlockMgr::Initialize();
  m_api_p->SectorEnableSet(1, 0, 1);
  for (uint32_t b = 1; b + 1 < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();
}

uint32_t BBMgr_Block0OnlyType::NumBlocksProgGet() {
  return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
}

BBMgr_Block0OnlyType::~BBMgr_Block0OnlyType() {
  plat::DebugPrintf("BBMgr_Block0OnlyType: dtor\n");
}

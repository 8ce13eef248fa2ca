// Scheme 108 "Monahans BBM": the image one to one on every DUT; a bad block
// inside the image is replaced by a block taken downward from the top of
// the device, and each DUT's replacements are written as its NR relocation
// table in the last page of block 0, with the six-byte line/column code of
// each sector in spare bytes 40 + 6s when "Spare area" asks for a fresh ECC.
#include "schemes/soc/BBMgr_Monahans.h"

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Monahans, 108, "Monahans BBM", "BBMgr_Monahans");

namespace {

const NrRelocScheme::RaiseLines kLines = {"BBMgr_Monahans", 168, 171, 173, 175, 210, 215, 421, 548, 0, false};

}  // namespace

BBMgr_Monahans::BBMgr_Monahans(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : NrRelocScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                    data_width, value1, value2, value3, value4, value5, markOffset, kLines) {}

void BBMgr_Monahans::Initialize() {
  plat::DebugPrintf("BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n",
                    static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  LargePageCheck(m_spare_sz * m_dev_word_size == 64);
  MonSettingsRead();
  TablesTake();
}

void BBMgr_Monahans::TableCodePut(unsigned char* page) {
  MonahansCodePut(page);
}

BBMgr_Monahans::~BBMgr_Monahans() {
  TablesFree();
  plat::DebugPrintf("BBMgr_Monahans: dtor\n");
}

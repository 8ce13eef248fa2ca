// Scheme 230 "Monahans with InternalECC": the relocation layout of scheme
// 108 (NR table in the last page of block 0, replacements downward from the
// top of the device) on a device whose on-chip ECC is on for every block:
// the table page's code room (spare bytes 8-15 of each 16-byte sector
// spare) is left 0xFF for the device to fill.
#include "schemes/soc/BBMgr_Monahans_InternalECC.h"

#include "platform/DebugPort.h"
#include "schemes/soc/NrRelocTable.h"

BB_REGISTER_SCHEME(BBMgr_Monahans_InternalECC, 230, "Monahans with InternalECC",
                   "BBMgr_Monahans_InternalECC");

namespace {

const NrRelocScheme::RaiseLines kLines = {
    "BBMgr_Monahans_InternalECC", 169, 172, 174, 176, 211, 216, 422, 556, 0, false};

}  // namespace

BBMgr_Monahans_InternalECC::BBMgr_Monahans_InternalECC(uint32_t dev_blocks, uint32_t img_blocks,
                                                       uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                       uint32_t mainarea_sz, uint32_t spare_sz,
                                                       FlashProgAPI* flashapi_p, unsigned char data_width,
                                                       uint32_t value1, uint32_t value2, uint32_t value3,
                                                       uint32_t value4, uint32_t value5, uint32_t markOffset)
    : NrRelocScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                    data_width, value1, value2, value3, value4, value5, markOffset, kLines) {}

void BBMgr_Monahans_InternalECC::Initialize() {
  plat::DebugPrintf("BBMgr_Monahans_InternalECC::Initialize () m_dev_word_size = #%dByte\n",
                    static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  LargePageCheck(m_spare_sz * m_dev_word_size == 64);
  MonSettingsRead();
  TablesTake();
}

void BBMgr_Monahans_InternalECC::TableCodePut(unsigned char* page) {
  nrtable::FillOnChipRoom(*this, page);
}

int BBMgr_Monahans_InternalECC::QueryExpOnChipECCState(int) {
  return 15;
}

BBMgr_Monahans_InternalECC::~BBMgr_Monahans_InternalECC() {
  TablesFree();
  plat::DebugPrintf("BBMgr_Monahans_InternalECC: dtor\n");
}

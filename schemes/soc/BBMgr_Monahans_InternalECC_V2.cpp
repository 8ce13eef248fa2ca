// Scheme 233 "Monahans with InternalECC V2": the relocation layout of
// scheme 108 with the device's on-chip ECC off for the first "OMAP ECC
// Block Cnt" logical blocks (1 by default) and on for the rest; the table
// page carries the six-byte code of scheme 108 while that count is positive,
// else the 0xFF room for the on-chip code.
#include "schemes/soc/BBMgr_Monahans_InternalECC_V2.h"

#include "platform/DebugPort.h"
#include "schemes/soc/NrRelocTable.h"

BB_REGISTER_SCHEME(BBMgr_Monahans_InternalECC_V2, 233, "Monahans with InternalECC V2",
                   "BBMgr_Monahans_InternalECC_V2");

namespace {

const NrRelocScheme::RaiseLines kLines = {
    "BBMgr_Monahans_InternalECC_V2", 179, 182, 184, 186, 221, 226, 432, 579, 0, false};

}  // namespace

BBMgr_Monahans_InternalECC_V2::BBMgr_Monahans_InternalECC_V2(
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : NrRelocScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                    data_width, value1, value2, value3, value4, value5, markOffset, kLines) {}

void BBMgr_Monahans_InternalECC_V2::Initialize() {
  plat::DebugPrintf("BBMgr_Monahans_InternalECC_V2::Initialize () m_dev_word_size = #%dByte\n",
                    static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  m_omap_ecc_blk_cnt = 1;
  uint32_t count = 1;
  if (m_api_p->SFValueGet("OMAP ECC Block Cnt", &count) != 0)
    m_omap_ecc_blk_cnt = static_cast<int32_t>(count);
  LargePageCheck(m_spare_sz * m_dev_word_size == 64);
  MonSettingsRead();
  TablesTake();
}

void BBMgr_Monahans_InternalECC_V2::TableCodePut(unsigned char* page) {
  if (m_omap_ecc_blk_cnt > 0)
    MonahansCodePut(page);
  else
    nrtable::FillOnChipRoom(*this, page);
}

int BBMgr_Monahans_InternalECC_V2::QueryExpOnChipECCState(int block) {
  return block < m_omap_ecc_blk_cnt ? 0 : 15;
}

BBMgr_Monahans_InternalECC_V2::~BBMgr_Monahans_InternalECC_V2() {
  TablesFree();
  plat::DebugPrintf("BBMgr_Monahans_InternalECC_V2: dtor\n");
}

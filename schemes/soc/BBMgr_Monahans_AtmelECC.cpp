// Scheme 201 "Monahans with AtmelECC": the relocation layout of scheme 108
// (NR table in the last page of block 0, replacements downward from the top
// of the device), with two three-byte SmartMedia codes per sector (one per
// 256 bytes, over the byte-pair-exchanged data) in spare bytes 40 + 6s of
// the table page; "ECC Byte Swap Enable" stores them unexchanged on a
// 16-bit device.
#include "schemes/soc/BBMgr_Monahans_AtmelECC.h"

#include "ecc/Hamming256.h"
#include "platform/DebugPort.h"
#include "schemes/soc/NrRelocTable.h"

BB_REGISTER_SCHEME(BBMgr_Monahans_AtmelECC, 201, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC");

namespace {

const NrRelocScheme::RaiseLines kLines = {
    "BBMgr_Monahans_AtmelECC", 170, 173, 175, 177, 219, 224, 430, 566, 0, false};

}  // namespace

BBMgr_Monahans_AtmelECC::BBMgr_Monahans_AtmelECC(uint32_t dev_blocks, uint32_t img_blocks,
                                                 uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                 uint32_t mainarea_sz, uint32_t spare_sz,
                                                 FlashProgAPI* flashapi_p, unsigned char data_width,
                                                 uint32_t value1, uint32_t value2, uint32_t value3,
                                                 uint32_t value4, uint32_t value5, uint32_t markOffset)
    : NrRelocScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                    data_width, value1, value2, value3, value4, value5, markOffset, kLines) {}

void BBMgr_Monahans_AtmelECC::Initialize() {
  plat::DebugPrintf("BBMgr_Monahans_AtmelECC::Initialize () m_dev_word_size = #%dByte\n",
                    static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  LargePageCheck(m_spare_sz * m_dev_word_size == 64);
  MonSettingsRead();
  TablesTake();
}

void BBMgr_Monahans_AtmelECC::EccSettingsRead() {
  uint32_t value = 0;
  if (m_api_p->SFValueGet("ECC Byte Swap Enable", &value) != 0 && value != 0) m_ecc_byte_swap = 1;
}

void BBMgr_Monahans_AtmelECC::TableCodePut(unsigned char* page) {
  for (uint32_t s = 0; s < nrtable::Sectors(*this); ++s) {
    uint8_t ecc[6];
    ECC_Monahans_2_3BByte(page + 512 * s, ecc);
    nrtable::PutCode6(*this, page, m_mainarea_sz_bytes + 40 + 6 * s, ecc,
                      m_dev_word_size == 2 && !m_ecc_byte_swap);
  }
}

BBMgr_Monahans_AtmelECC::~BBMgr_Monahans_AtmelECC() {
  TablesFree();
  plat::DebugPrintf("BBMgr_Monahans_AtmelECC: dtor\n");
}

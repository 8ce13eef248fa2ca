// Scheme 248 "Monahans with BCH ECC": the relocation layout of scheme 108
// with the boot ROM's BCH code (30 bytes over the first 2080 bytes of the
// page in device byte order) stored reversed in spare bytes 32-61 of the
// table page. It prints the texts of scheme 108.
#include "schemes/soc/BBMgr_Monahans_with_BCH_ECC.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/soc/NrRelocTable.h"

BB_REGISTER_SCHEME(BBMgr_Monahans_with_BCH_ECC, 248, "Monahans with BCH ECC", "BBMgr_Monahans_with_BCH_ECC");

namespace {

const NrRelocScheme::RaiseLines kLines = {
    "BBMgr_Monahans_with_BCH_ECC", 183, 186, 188, 190, 225, 230, 436, 568, 0, false};

constexpr uint32_t kCodedBytes = 2080;

}  // namespace

BBMgr_Monahans_with_BCH_ECC::BBMgr_Monahans_with_BCH_ECC(
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : NrRelocScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                    data_width, value1, value2, value3, value4, value5, markOffset, kLines) {}

void BBMgr_Monahans_with_BCH_ECC::Initialize() {
  plat::DebugPrintf("BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n",
                    static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  LargePageCheck(m_spare_sz * m_dev_word_size == 64);
  MonSettingsRead();
  // The code reads 2080 bytes of the page.
  if (m_update_ecc) LargePageCheck(m_pagebuf_sz_bytes >= kCodedBytes);
  TablesTake();
}

void BBMgr_Monahans_with_BCH_ECC::TableCodePut(unsigned char* page) {
  if (m_dev_word_size != 2) {
    nrtable::PutBootRomCode(*this, page, page);
    return;
  }
  // The code is computed over the page in device byte order.
  auto* copy = static_cast<unsigned char*>(m_api_p->MemAlloc(m_pagebuf_sz_bytes));
  if (copy == nullptr) {
    nrtable::Raise(*this, ALG_ERR_PARAMETER, kLines.allocPage, kLines.file, "No Enough memory allocated\n");
  }
  for (uint32_t i = 0; i + 1 < m_pagebuf_sz_bytes; i += 2) {
    copy[i] = page[i + 1];
    copy[i + 1] = page[i];
  }
  nrtable::PutBootRomCode(*this, copy, page);
  m_api_p->MemFree(copy);
}

BBMgr_Monahans_with_BCH_ECC::~BBMgr_Monahans_with_BCH_ECC() {
  TablesFree();
  plat::DebugPrintf("BBMgr_Monahans: dtor\n");
}

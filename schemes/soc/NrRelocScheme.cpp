// Ground of the schemes that keep an NR relocation table.
#include "schemes/soc/NrRelocScheme.h"

#include <cstdio>

#include "ecc/PxaParity6.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/soc/NrRelocTable.h"

// Serves a one-to-one image in which bad blocks resolve to reserve blocks, and builds the page
// that records those replacements for each DUT. The settings steps fix R and N first, because
// TablesTake sizes its buffers by R. BadBlocksReadNotify then fills the replacement arrays and
// table pages, which BlockNumTranslate and PageDataGet use afterwards. N starts as the device
// block count, so replacements begin at the last block unless a setting moves it.
NrRelocScheme::NrRelocScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset, const RaiseLines& lines)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_next_reserved_blk(dev_blocks),
      m_lines(lines) {}

void NrRelocScheme::LargePageCheck(bool ok) {
  if (!ok) {
    nrtable::Raise(*this, ALG_ERR_PARAMETER, m_lines.spare, m_lines.file,
                   "Only Large page devices supportted by this BBM now");
  }
}

void NrRelocScheme::ReserveRead(const char* setting) {
  char message[128];
  if (m_api_p->SFValueGet(setting, &m_reserved_blks) == 0) {
    std::snprintf(message, sizeof message, "Missed Special Feature '%s'", setting);
    nrtable::Raise(*this, ALG_ERR_PARAMETER, m_lines.missingR, m_lines.file, message);
  }
  // R equal to the device size passes. The bound keeps m_dev_blocks - R, used for the program
  // count and for deselecting the reserve, from wrapping below zero.
  if (m_reserved_blks > m_dev_blocks) {
    std::snprintf(message, sizeof message, "the value of '%s' is over range!", setting);
    nrtable::Raise(*this, ALG_ERR_PARAMETER, m_lines.rRange, m_lines.file, message);
  }
  // The table's 4 + 4R bytes must lie in the main area of the table page.
  if (4 * uint64_t{m_reserved_blks} + 4 >= m_mainarea_sz_bytes) {
    // Equality raises too: with a 2048-byte main area, R = 510 needs 2044 bytes and passes, while
    // R = 511 needs exactly 2048 and raises.
    nrtable::Raise(*this, ALG_ERR_PARAMETER, m_lines.noSpace, m_lines.file,
                   "No Enough space for the BB table\n");
  }
  plat::DebugPrintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_reserved_blks));
}

void NrRelocScheme::MonSettingsRead() {
  m_reserved_blks = 16;
  ReserveRead("MON: Number of Reserved blocks");
  uint32_t value = 0;
  if (m_api_p->SFValueGet("Spare area", &value) != 0 && value != 0) {
    m_update_ecc = 1;
    plat::DebugPrintf("Need to Update ECC field\n");
  }
  // Runs after m_update_ecc is set, so an override can depend on that flag.
  EccSettingsRead();
  // Cleared so that the "Spare area" value cannot be taken for this setting's.
  value = 0;
  if (m_api_p->SFValueGet("MON: Force filling FF to reserved bad block tables", &value) != 0 && value == 1) {
    m_force_ff_tables = 1;
  }
  m_api_p->SFValueGet("MON: Next Block of Reserved Area", &m_next_reserved_blk);
}

void NrRelocScheme::TablesTake() {
  nrtable::DeselectReserve(*this, m_reserved_blks);
  nrtable::AllocBuffers(*this, m_reserved_blks, m_reloc_blks, m_table_page, m_lines.file, m_lines.allocReloc,
                        m_lines.allocPage);
}

void NrRelocScheme::TablesFree() {
  nrtable::FreeBuffers(*this, m_reloc_blks, m_table_page);
}

void NrRelocScheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

void NrRelocScheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t) {
  nrtable::Translate(*this, m_reserved_blks, m_reloc_blks, logical, physical, m_lines.file,
                     m_lines.translate);
}

uint32_t NrRelocScheme::NumBlocksProgGet() {
  // With 1024 device blocks and R = 16 the room is 1008: an image of 1020 blocks is cut to 1008,
  // one of 900 stays 900.
  const uint32_t room = m_dev_blocks - m_reserved_blks;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t NrRelocScheme::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void NrRelocScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    nrtable::Raise(*this, ALG_ERR_ADDRESS_RANGE, m_lines.pageRange, m_lines.file, nullptr);
  }
  mode = DATA_MODE_COMMON;
  BasePageDataGet(block, page, mode, data, info);
  const int kind = nrtable::PageKind(*this, block, page);
  if (kind == 2 && m_force_ff_tables) {
    // Null pointers stand for "no data" on all four DUTs; info keeps what the base call stored.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
    return;
  }
  if (kind != 1) return;

  // Each DUT has its own bad blocks, so the table page cannot be shared as an image page is.
  mode = DATA_MODE_PER_DUT;
  // Saved before the loop, which overwrites data[0] on its first pass while later DUTs still need
  // the image page.
  const unsigned char* image = data[0];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* p = m_table_page[d];
    nrtable::FillFromImage(*this, m_reserved_blks, image, p);
    // Must follow FillFromImage, which copies the image's spare bytes and would overwrite a code
    // stored earlier.
    if (m_update_ecc) TableCodePut(p);
    data[d] = p;
  }
}

void NrRelocScheme::MonahansCodePut(unsigned char* page) {
  for (uint32_t s = 0; s < nrtable::Sectors(*this); ++s) {
    uint8_t ecc[6];
    // With a 2048-byte main area, sector 1 covers bytes 512-1023 and its code goes to 2048 + 40 +
    // 6 = 2094 up to 2099.
    ECC_Monahans_6BYTE(page + 512 * s, ecc, static_cast<uint8_t>(m_dev_word_size));
    nrtable::PutCode6(*this, page, m_mainarea_sz_bytes + 40 + 6 * s, ecc, m_dev_word_size == 2);
  }
}

void NrRelocScheme::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                    ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* ptrs[MAX_SOCKET_NUM] = {};
  BasePageDataGet(block, page, mode, ptrs, info);
  // Only the first pointer is handed on, and the mode is dropped: reading uses one image buffer,
  // never the per-DUT table pages.
  data = ptrs[0];
}

bool NrRelocScheme::BadBlocksReadNotify() {
  // A true result from the base ends the pass here, leaving the replacements and table pages as
  // they were.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return nrtable::Build(*this, m_reserved_blks, m_next_reserved_blk, m_reserve_downward != 0, m_rba_start,
                        m_reloc_blks, m_table_page, m_lines.file, m_lines.width, m_lines.printFound);
}

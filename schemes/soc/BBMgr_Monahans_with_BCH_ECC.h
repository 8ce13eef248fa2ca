// Scheme 248 "Monahans with BCH ECC": the relocation layout of scheme 108
// with the boot ROM's BCH code (30 bytes over the first 2080 bytes of the
// page in device byte order) stored reversed in spare bytes 32-61 of the
// table page. It prints the texts of scheme 108.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Monahans_with_BCH_ECC : public BadBlockMgr {
 public:
  BBMgr_Monahans_with_BCH_ECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                              uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                              FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                              uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                              uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
  void Initialize() override;
  // The three-argument form with start 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the device blocks below the reserve.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The image position of the page (the table page reads back into block
  // 0's last page).
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base check, then every DUT's replacements and table page.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Monahans_with_BCH_ECC() override;

  // One to one, each listed bad block on its replacement; start unused.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start);

  // The boot-ROM code of the table page into its spare bytes 32-61.
  void PutCode(unsigned char* page);

  uint32_t m_reserved_blks = 16;                     // R: reserved blocks at the top of the device
  uint32_t m_next_reserved_blk;                      // N: replacements are taken downward from N - 1
  uint8_t m_update_ecc = 0;                          // 1: the table page gets a fresh spare-area ECC
  uint8_t m_force_ff_tables = 0;                     // 1: the other pages of the table area stay erased
  uint32_t* m_reloc_blks[MAX_SOCKET_NUM] = {};       // per DUT, R replacement blocks (host memory)
  unsigned char* m_table_page[MAX_SOCKET_NUM] = {};  // per DUT, the table page (host memory)
};

// Scheme 233 "Monahans with InternalECC V2": the relocation layout of
// scheme 108 with the device's on-chip ECC off for the first "OMAP ECC
// Block Cnt" logical blocks (1 by default) and on for the rest; the table
// page carries the six-byte code of scheme 108 while that count is positive,
// else the 0xFF room for the on-chip code.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Monahans_InternalECC_V2 : public BadBlockMgr {
 public:
  BBMgr_Monahans_InternalECC_V2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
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
  // 0 (off) below the leading block count, 15 (on) from it on.
  int QueryExpOnChipECCState(int block) override;
  ~BBMgr_Monahans_InternalECC_V2() override;

  // One to one, each listed bad block on its replacement; start unused.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start);

  uint32_t m_reserved_blks = 16;                     // R: reserved blocks at the top of the device
  uint32_t m_next_reserved_blk;                      // N: replacements are taken downward from N - 1
  uint8_t m_update_ecc = 0;                          // 1: the table page gets a fresh spare-area ECC
  uint8_t m_force_ff_tables = 0;                     // 1: the other pages of the table area stay erased
  uint32_t* m_reloc_blks[MAX_SOCKET_NUM] = {};       // per DUT, R replacement blocks (host memory)
  unsigned char* m_table_page[MAX_SOCKET_NUM] = {};  // per DUT, the table page (host memory)
  int32_t m_omap_ecc_blk_cnt = 1;                    // leading blocks written with the on-chip ECC off
};

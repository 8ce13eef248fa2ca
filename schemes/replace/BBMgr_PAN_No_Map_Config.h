// Scheme 169 "PAN No Map Config style": the image in a boot area at the start of the
// device whose size and reserve come from the page geometry; bad blocks of
// the logical range are replaced by the good blocks at the top of the boot
// area, counted downward. Nothing but the image is written.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgrPAN_No_Map_Config : public BadBlockMgr {
 public:
  // Rows of main-area bus words, pages per block, boot-area blocks, reserve
  // blocks.
  static const uint32_t findNumBootBlocks[3][4];

  BBMgrPAN_No_Map_Config(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  ~BBMgrPAN_No_Map_Config() override;

  uint32_t m_numBootBlocks = 0;                 // A: the boot area is blocks 0 .. A - 1
  uint32_t m_numReserveBlocks = 0;              // R: the top R blocks of the boot area
  uint32_t m_numAllowedBad = 0;                 // bad blocks a socket may have in the boot area
  uint32_t* m_blockMap_p[MAX_SOCKET_NUM] = {};  // per DUT, A physical blocks
};

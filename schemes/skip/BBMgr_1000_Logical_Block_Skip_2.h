// Scheme 54 "1000 Logical Block Skip 2.0": zones of 1024 physical blocks,
// each holding 1000 logical blocks (zone k: logical 1000k to 1000k + 999 from
// physical block 1024k on). Within a zone each DUT skips its own bad blocks.
// A zone has 24 spare blocks: a DUT with more bad blocks than that in one
// zone would push the zone's last blocks onto the next zone's first ones,
// so it fails at power-up.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_2_1000_LogBlock_Skip : public BadBlockMgr {
 public:
  BBMgr_2_1000_LogBlock_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_2_1000_LogBlock_Skip() override;

  unsigned short m_zone_cnt = 0;  // whole 1024-block zones of the device, set by Initialize
};

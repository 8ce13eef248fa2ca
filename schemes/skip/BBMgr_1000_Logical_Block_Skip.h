// Scheme 21 "1000 Logical Block Skip": the device is cut into zones of 1024
// physical blocks; zone 0 holds logical blocks 0 to 1000, zone k >= 1 the
// logical blocks 1000k + 1 to 1000k + 1000. Within a zone each DUT skips its
// own bad blocks; bad blocks of earlier zones never move a later zone. A DUT
// with more than 22 bad blocks in one zone fails.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_1000_Logical_Block_Skip : public BadBlockMgr {
 public:
  BBMgr_1000_Logical_Block_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                uint32_t markOffset);
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_1000_Logical_Block_Skip() override;

  unsigned short m_zone_cnt = 0;  // whole 1024-block zones of the device
};

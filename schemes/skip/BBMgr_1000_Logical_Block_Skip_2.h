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
  using BadBlockMgr::BadBlockMgr;
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_2_1000_LogBlock_Skip() override;

  unsigned short m_zone_cnt = 0;  // whole 1024-block zones of the device, set by Initialize
};

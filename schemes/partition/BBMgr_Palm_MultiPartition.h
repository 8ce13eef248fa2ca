// Scheme 93 "Palm MultiPartition": three partitions fixed by four settings,
// boot code [0, tokens start), tokens [tokens start, OS start) and OS image
// [OS start, device end). Each partition skips its own bad blocks from its
// first block. The last blocks of the boot code and tokens partitions are
// reserves: they receive no image data, are deselected for programming and
// translate to the highest block that is good on every DUT. A DUT with more
// bad blocks in the boot code or tokens partition than its reserve fails.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_PalmMP : public BadBlockMgr {
 public:
  BBMgr_PalmMP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
               uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
               uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
               uint32_t markOffset);

  // The four mandatory settings, their consistency and the deselection of
  // the reserve blocks.
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the device less the bad-block limit
  // plus both reserves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // The base check, then the per-partition bad-block counts.
  bool BadBlocksReadNotify() override;
  ~BBMgr_PalmMP() override;

  uint32_t m_dwBootCodeMaxBB;         // reserve at the end of the boot code partition
  uint32_t m_dwTokensMaxBB;           // reserve at the end of the tokens partition
  uint32_t m_dwTokensPhyStartBlock;   // first block of the tokens partition
  uint32_t m_dwOSImagePhyStartBlock;  // first block of the OS image partition

 private:
  bool InReserve(uint32_t logical) const;
};

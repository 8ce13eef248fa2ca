// Scheme 213 "MTK_MTD_MP": up to 32 partitions, each a physical start and a
// data size given in bytes, whose data lie packed one after the other in the
// image (partition n's data follow partition n - 1's). A logical block is
// found in its partition and skipped over the DUT's bad blocks from block 0,
// so bad blocks of earlier partitions also move later ones. Image blocks of
// no partition are deselected.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
 public:
  static constexpr uint32_t kParts = 32;

  BBMgr_MTK_MTD_MP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                   uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                   unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                   uint32_t value4, uint32_t value5, uint32_t markOffset);

  // The partition settings and the deselection of blocks outside them.
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the device blocks and the image blocks.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  ~BBMgr_MTK_MTD_MP() override;

  // True when the partition has a physical start.
  bool IsPartitionUsed(uint32_t partition) const;

  uint32_t m_phy_start[kParts];    // first device block; 0xFFFFFFFF = not in use
  uint32_t m_data_start[kParts];   // first image block of the partition's data
  uint32_t m_data_blocks[kParts];  // image blocks of data

 private:
  // First used partition holding the image block; kParts when none.
  uint32_t FindPartition(uint32_t logical) const;
};

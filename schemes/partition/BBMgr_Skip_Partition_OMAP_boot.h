// Scheme 120 "Skip with Partition style", boot copies: 16 partitions given in
// pages, laid out as scheme 66 does, except that every good block of
// partition 1 but its reserve of one receives the first image block (the
// boot block a boot ROM looks for in several places). Blocks outside the
// partitions keep the host's selection; no mark table.
#pragma once

#include <cstdint>

#include "schemes/partition/SmpPartitionScheme.h"

class BBMgr_SkipMPF_OMAP : public SmpPartitionScheme {
 public:
  BBMgr_SkipMPF_OMAP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  // Partition 1: the first image block, page by page, for every DUT.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_SkipMPF_OMAP() override;

  unsigned char* m_boot_blk_p;  // host work space holding the first image block
  uint32_t m_page_bytes;        // main plus spare bytes per page
};

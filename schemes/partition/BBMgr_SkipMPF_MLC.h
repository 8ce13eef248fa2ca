// Scheme 153 "Multiple Parition Skip for MLC": the QMP partition layout (16
// partitions in blocks, per-DUT maps, skipping inside each partition) with
// the 64-entry special mark table, and MLC programming: a page whose data,
// main and spare area, is all 0xFF is not programmed, so it keeps its erased
// state. Verify and every other operation hand out every page.
#pragma once

#include <cstdint>

#include "schemes/partition/QmpPartitionScheme.h"

class BBMgr_SkipMPF_MLC : public QmpPartitionScheme {
 public:
  BBMgr_SkipMPF_MLC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                    unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                    uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Settings, deselection outside the image ranges, the maps and, once, the
  // 64-entry mark table.
  void Initialize() override;
  // The layout's page; in a program run an all-0xFF page is handed out null.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  int HasSpecialBBmark() override;
  ~BBMgr_SkipMPF_MLC() override;

  uint32_t m_part_gap[kParts];
  unsigned char* m_ff_page;  // one page of 0xFF, main and spare, to compare with
};

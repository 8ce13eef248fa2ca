// Scheme 212 "FlashFX Pro 4.1 with OMAP": the layout and map pages of
// FlashFX Pro 3.0 with spare byte 3 of the map pages cleared, and the
// device's on-chip ECC on from a given logical block upward.
#pragma once

#include <cstdint>

#include "schemes/ftl/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
 public:
  BBMgrDatalight_v41_OMAP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                          uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                          FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                          uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                          uint32_t markOffset);

  void Initialize() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  // 0 (on-chip ECC off) below m_omap_ecc_blk_cnt, 15 (on) from there.
  int QueryExpOnChipECCState(int block) override;
  ~BBMgrDatalight_v41_OMAP() override;

  uint16_t m_ecc_pos = 2;          // reported only
  int32_t m_omap_ecc_blk_cnt = 4;  // first logical block with on-chip ECC
};

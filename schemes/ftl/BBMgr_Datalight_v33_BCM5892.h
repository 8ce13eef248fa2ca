// Scheme 208 "FlashFX Pro 3.3 with BCM5892": FlashFX Pro 3.3 with spare tags,
// the inverted 24-bit code of every main sector and a code of the tags in
// the spare area of the header pages.
#pragma once

#include <cstdint>

#include "schemes/ftl/BBMgr_Datalight_v33.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
 public:
  BBMgrDatalight_v33_BCM5892(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset);

  void Initialize() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgrDatalight_v33_BCM5892() override;

  uint16_t m_ecc_pos = 32;  // spare byte of sector 0's code
};

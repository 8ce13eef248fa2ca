// Scheme 99 "MTK File Trans format": up to 16 partitions from the settings;
// code partitions at the front laid out by skipping bad blocks, with a
// block-0 page, a partition list page and block table pages built into the
// image; then a file-system area of 256-block regions, each with a pattern
// page naming its unusable blocks, whose data blocks the image's FS block
// table places. Built pages carry MTK's software Hamming codes.
#pragma once

#include <cstdint>

#include "schemes/ftl/MtkFileTransScheme.h"

class BBMgr_MTK : public MtkFileTransScheme<BBMgr_MTK> {
 public:
  static constexpr bool kFdm45 = false;

  BBMgr_MTK(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
            uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
            uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
            uint32_t markOffset);
  ~BBMgr_MTK() override;

  uint32_t m_PartMFlag[16] = {};  // 1: "ENFB" and block table pages; FS: logical FS blocks
};

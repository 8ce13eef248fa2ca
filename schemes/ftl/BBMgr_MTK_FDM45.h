// Scheme 157 "MTK NAND FDM 4.5": the MTK file-translation layout with a fifth
// setting per partition ("Max blocks", the physical blocks reserved for it),
// "ENFB" and "RESB" tags, a FOTA code layout with a super-block header,
// partition page and tag list page in the second partition's first block
// (unless "Feature set" bit 0 selects the legacy layout), and with "Version"
// 2 a spare layout of 256-byte codes.
#pragma once

#include <cstdint>

#include "schemes/ftl/MtkFileTransScheme.h"

class BBMgr_MTK_FDM45 : public MtkFileTransScheme<BBMgr_MTK_FDM45> {
 public:
  static constexpr bool kFdm45 = true;

  BBMgr_MTK_FDM45(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                  uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                  uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                  uint32_t markOffset);
  ~BBMgr_MTK_FDM45() override;

  // The spare area of the second layout.
  void SetSpareAreaValues_Ver2(unsigned char* main, unsigned char* spare, bool fsPage);

  uint32_t m_PartMRFlag[16] = {};     // 1: "ENFB" and block table pages, 2: "RESB"
  uint32_t m_PartMaxBlocks[16] = {};  // physical blocks reserved; FS: logical FS blocks
  uint32_t m_Version = 0;             // 2: second spare layout
  uint32_t m_FeatureSet = 0;          // bit 0: legacy code layout
};

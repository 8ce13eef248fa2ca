// Scheme 43 "Qualcomm MSM EFS Skip": the layout of scheme 9, except that the
// image blocks between the code area and the image's file-system start keep
// being placed behind the code area, on the padding, for as long as it
// lasts; the ones that find no block there are unmapped and deselected for
// erasing. Only the padding check is made.
#pragma once

#include <cstdint>

#include "badblock/BBMgr_Qualcomm.h"

class BBMgr_QualcommSkipEFS : public BBMgr_Qualcomm {
 public:
  BBMgr_QualcommSkipEFS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                        uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                        FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                        uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_QualcommSkipEFS() override;

  void MapBlocks();

  uint32_t m_efs_img_start;
  uint32_t m_efs_dev_start;
  uint32_t m_efs_padding;
  uint32_t m_efs_code_size;
  const char* m_efs_dev_start_name;
  const char* m_efs_img_start_name;
  const char* m_efs_code_size_name;
  uint32_t* m_blk_map[4];
};

// Scheme 43 "Qualcomm MSM EFS Skip": the layout of scheme 9, except that the
// image blocks between the code area and the image's file-system start keep
// being placed behind the code area, on the padding, for as long as it
// lasts; the ones that find no block there are unmapped and deselected for
// erasing. Only the padding check is made.
#pragma once

#include <cstdint>

#include "schemes/partition/QualcommEfsScheme.h"

class BBMgr_QualcommSkipEFS : public QualcommEfsScheme {
 public:
  BBMgr_QualcommSkipEFS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                        uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                        FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                        uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_QualcommSkipEFS() override;

  void MapBlocks();
};

// Scheme 114 "X-Loader Skip": the Generic Multiple Partition scheme under
// another number.
#pragma once

#include <cstdint>

#include "schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
 public:
  BBMgr_XLoader_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
  ~BBMgr_XLoader_Skip() override;
};

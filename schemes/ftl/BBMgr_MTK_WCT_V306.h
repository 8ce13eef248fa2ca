// Scheme 185 "MTK WCT/SE2/CS5 Style V306": the MTK WCT layouts of scheme 178
// with the V306 rules: nothing on the debug port, a B-Image as the last code
// partition with a U-Image allowed in front of it (both with their own
// space-page records), attribute bit 6 putting an FMD5x partition's first
// block behind the others and giving it table pages in mode 1, ex-header
// fields written into each ex-header block's own pages, and the FS
// replacement records reset whenever new devices arrive.
#pragma once

#include <cstdint>

#include "schemes/ftl/BBMgr_MTK_WCT.h"

class BBMgr_MTK_WCT_V306 : public BBMgr_MTK_WCT {
 public:
  BBMgr_MTK_WCT_V306(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  // The base's, then (FMD5x) every DUT's FS replacement records cleared.
  void NewDevicesNotify() override;
  ~BBMgr_MTK_WCT_V306() override;
};

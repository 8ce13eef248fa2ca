// Scheme 214 "MTK_MTD_MP" (the HiFFS map-block form without boot area): the
// image keeps its block order; each DUT's bad blocks are replaced from the
// top of a reserved area of the bad-block limit plus two blocks at the
// device's end, whose first two good blocks hold the two copies of the map
// page that tells the target which block replaces which. Image blocks that
// would lie in the area (other than the two map blocks) are kept out of
// programming: the area's blocks receive the replaced blocks' data.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_TD_HIFFS : public BadBlockMgr {
 public:
  BBMgr_TD_HIFFS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);

  // Page buffers, the limit check, the two map blocks selected and the rest
  // of the reserved area deselected.
  void Initialize() override;
  // The block itself or its replacement; the map blocks on the area's first
  // two good blocks.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the device and the image blocks.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // The map pages for page 0 of the two map blocks; elsewhere the image.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, then the replacements and the map pages.
  bool BadBlocksReadNotify() override;
  ~BBMgr_TD_HIFFS() override;

  static constexpr uint32_t kEntries = 120;
  static constexpr uint32_t kMaxBad = 120;

  uint32_t m_mapBlk1;
  uint32_t m_mapBlk2;
  uint32_t m_reserveStart;
  uint32_t m_Map_PhyBlk_1[MAX_SOCKET_NUM];
  uint32_t m_Map_PhyBlk_2[MAX_SOCKET_NUM];
  unsigned char* m_mapPage2[MAX_SOCKET_NUM];
  unsigned char* m_mapPage1[MAX_SOCKET_NUM];

 private:
  void BuildPages(int dut);
};

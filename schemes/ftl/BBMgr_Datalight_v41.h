// Scheme 210 "Datalight FlashFX Pro 4.1": the layout and map pages of
// FlashFX Pro 3.0, with a block status byte 0x0F and two copies of a 22-bit
// line and column code of each covered 512-byte sector in the spare area of
// the map pages.
#pragma once

#include <cstdint>

#include "schemes/ftl/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
 public:
  BBMgrDatalight_v41(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgrDatalight_v41() override;

  uint16_t m_ecc1_pos = 12;       // spare byte of the first code copy
  uint16_t m_ecc2_pos = 8;        // spare byte of the second code copy
  uint16_t m_blk_status_pos = 0;  // spare byte of the block status byte
  uint8_t m_hw_ecc = 0;           // 1: the controller writes the code
  uint8_t m_header_ecc = 1;       // 1: status byte and code on the map pages
};

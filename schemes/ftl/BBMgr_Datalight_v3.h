// Scheme 76 "Datalight FlashFX Pro 3.0": the image one to one from block 0,
// a reserved area of B * 24 / 1024 blocks at the top of the device whose
// blocks replace the bad blocks below it, taken from the top down, and two
// copies of the block-map page, each in page 0 of one of two adjacent map
// blocks of the reserved area. Logical blocks D = image blocks - R and D + 1
// are the map blocks; the image's last R - 2 blocks are not programmed.
#pragma once

#include <cstdint>

#include "schemes/ftl/DatalightV3Scheme.h"

class BBMgrDatalight_v3 : public DatalightV3Scheme {
 public:
  BBMgrDatalight_v3(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                    unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                    uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  ~BBMgrDatalight_v3() override;

  // Builds both map pages of every DUT; non-zero when the host answered stop.
  virtual int BMPBufferGenerate();
  // Builds one DUT's map (filled with 0xFF by the caller), records the
  // replacements in the list's dwInfo and returns the upper map block.
  virtual uint32_t BlockMapGenerate(int dut, uint32_t* map, bool fromTop);

  // The header code of the FlashFX 4.1 map pages over n bytes: bits 21-6
  // the inverted line parities LP15..LP0 (byte index bits 0-7 only), bits
  // 5-0 the inverted column parities CP5..CP0.
  uint32_t DclEccGenerate(const unsigned char* data, uint32_t n);

 protected:
  // DUTs reported failing at this power-up: their replacements may run out
  // of reserved blocks without stopping the job.
  uint8_t m_failed_duts = 0;
  // DUTs whose reserved area holds no two adjacent free blocks.
  uint8_t m_no_map_pair = 0;

  // Reports a DUT the scheme cannot lay out; false when the host says stop.
  bool DutFail(int dut, const char* line);
};

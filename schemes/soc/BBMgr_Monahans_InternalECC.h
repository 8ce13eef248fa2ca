// Scheme 230 "Monahans with InternalECC": the relocation layout of scheme
// 108 (NR table in the last page of block 0, replacements downward from the
// top of the device) on a device whose on-chip ECC is on for every block:
// the table page's code room (spare bytes 8-15 of each 16-byte sector
// spare) is left 0xFF for the device to fill.
#pragma once

#include <cstdint>

#include "schemes/soc/NrRelocScheme.h"

class BBMgr_Monahans_InternalECC : public NrRelocScheme {
 public:
  BBMgr_Monahans_InternalECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset);
  void Initialize() override;
  // 15: the whole device is written and read with its on-chip ECC on.
  int QueryExpOnChipECCState(int block) override;
  ~BBMgr_Monahans_InternalECC() override;

 protected:
  // The on-chip ECC's room left 0xFF.
  void TableCodePut(unsigned char* page) override;
};

// Scheme 108 "Monahans BBM": the image one to one on every DUT; a bad block
// inside the image is replaced by a block taken downward from the top of
// the device (below "MON: Next Block of Reserved Area"), and each DUT's
// replacements are written as its NR relocation table in the last page of
// block 0, with the six-byte line/column code of each sector in spare bytes
// 40 + 6s when "Spare area" asks for a fresh ECC.
#pragma once

#include <cstdint>

#include "schemes/soc/NrRelocScheme.h"

class BBMgr_Monahans : public NrRelocScheme {
 public:
  BBMgr_Monahans(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);
  void Initialize() override;
  ~BBMgr_Monahans() override;

 protected:
  void TableCodePut(unsigned char* page) override;
};

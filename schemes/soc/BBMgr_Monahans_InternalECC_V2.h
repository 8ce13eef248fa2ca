// Scheme 233 "Monahans with InternalECC V2": the relocation layout of
// scheme 108 with the device's on-chip ECC off for the first "OMAP ECC
// Block Cnt" logical blocks (1 by default) and on for the rest; the table
// page carries the six-byte code of scheme 108 while that count is positive,
// else the 0xFF room for the on-chip code.
#pragma once

#include <cstdint>

#include "schemes/soc/NrRelocScheme.h"

class BBMgr_Monahans_InternalECC_V2 : public NrRelocScheme {
 public:
  BBMgr_Monahans_InternalECC_V2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                uint32_t markOffset);
  void Initialize() override;
  // 0 (off) below the leading block count, 15 (on) from it on.
  int QueryExpOnChipECCState(int block) override;
  ~BBMgr_Monahans_InternalECC_V2() override;

  int32_t m_omap_ecc_blk_cnt = 1;  // leading blocks written with the on-chip ECC off

 protected:
  // The six-byte code while the leading count is positive, else the
  // on-chip ECC's room left 0xFF.
  void TableCodePut(unsigned char* page) override;
};

// Scheme 201 "Monahans with AtmelECC": the relocation layout of scheme 108
// (NR table in the last page of block 0, replacements downward from the top
// of the device), with two three-byte SmartMedia codes per sector in spare
// bytes 40 + 6s of the table page.
#pragma once

#include <cstdint>

#include "schemes/soc/NrRelocScheme.h"

class BBMgr_Monahans_AtmelECC : public NrRelocScheme {
 public:
  BBMgr_Monahans_AtmelECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                          uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                          FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                          uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                          uint32_t markOffset);
  void Initialize() override;
  ~BBMgr_Monahans_AtmelECC() override;

  uint8_t m_ecc_byte_swap = 0;  // 1: a 16-bit device's ECC bytes are stored unexchanged

 protected:
  void EccSettingsRead() override;
  // Two three-byte codes per sector in spare bytes 40 + 6s.
  void TableCodePut(unsigned char* page) override;
};

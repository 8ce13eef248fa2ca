// Scheme 248 "Monahans with BCH ECC": the relocation layout of scheme 108
// with the boot ROM's BCH code (30 bytes over the first 2080 bytes of the
// page in device byte order) stored reversed in spare bytes 32-61 of the
// table page. It prints the texts of scheme 108.
#pragma once

#include <cstdint>

#include "schemes/soc/NrRelocScheme.h"

class BBMgr_Monahans_with_BCH_ECC : public NrRelocScheme {
 public:
  BBMgr_Monahans_with_BCH_ECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                              uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                              FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                              uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                              uint32_t markOffset);
  void Initialize() override;
  ~BBMgr_Monahans_with_BCH_ECC() override;

 protected:
  // The boot-ROM code of the table page into its spare bytes 32-61.
  void TableCodePut(unsigned char* page) override;
};

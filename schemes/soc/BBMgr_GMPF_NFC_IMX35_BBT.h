// Scheme 220 "Generic MPF NFC BBT ECC": up to 16 QMP partitions in blocks,
// bad blocks skipped inside every partition but the last; unless "BBT
// Enabled" says the image holds them, the scheme builds each DUT's Linux-style
// primary ("Bbt0", last device block) and mirror ("1tbB", second-last)
// table pages itself, with the i.MX NFC Reed-Solomon ECC of sectors 0 and 1,
// and relocates the primary table block to the last partition's highest
// good block, which is pre-programmed before the image. At power-up a table
// scan reads the tables back from devices programmed before.
#pragma once

#include <cstdint>

#include "schemes/soc/GmpfTableScheme.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public GmpfTableScheme {
 public:
  BBMgr_GMPF_NFC_IMX35_BBT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                           uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                           FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                           uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                           uint32_t markOffset);
  ~BBMgr_GMPF_NFC_IMX35_BBT() override;

  // The nine Reed-Solomon bytes of the NFC sector at page + offset (its 512
  // data bytes and spare bytes 0-6) into ecc[0..8].
  void ComputeNFC_ECC_IMX35(const unsigned char* page, unsigned char* ecc, uint32_t offset);

 protected:
  void SectorEcc(const unsigned char* page, unsigned char* ecc, uint32_t offset) override;
};

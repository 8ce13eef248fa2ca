// Scheme 234 "MPF MECC": the layout of scheme 220 (QMP partitions, bad
// blocks skipped in all but the last, the primary and mirror table pages in
// the last two device blocks unless "BBT Enabled" says the image holds
// them) with a four-byte Hamming code of each table sector's 512 data bytes
// in its spare bytes 7-10 in place of the Reed-Solomon code.
#pragma once

#include <cstdint>

#include "schemes/soc/GmpfTableScheme.h"

class BBMgr_MPF_MECC : public GmpfTableScheme {
 public:
  BBMgr_MPF_MECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                 uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                 uint32_t markOffset);
  ~BBMgr_MPF_MECC() override;

  // The four-byte line/column code of the 512 bytes at page + offset into
  // ecc[0..3]: the inverted odd (ecc[0..1]) and even (ecc[2..3]) parities,
  // 12 bits each (three column parities, then nine line parities).
  void ComputeECC_V1(const unsigned char* page, unsigned char* ecc, uint32_t offset);

 protected:
  void SectorEcc(const unsigned char* page, unsigned char* ecc, uint32_t offset) override;
};

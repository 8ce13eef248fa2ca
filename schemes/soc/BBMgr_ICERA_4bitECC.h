// Scheme 240 "BBM ICERA 4bit ECC": the ICERA layout of scheme 152 with a
// 52-bit BCH (t = 4) parity per 528-byte chunk in spare bytes 8-15 of each
// chunk's spare, and the header record also naming the physical block of
// the last block of boot-code copy 3 (bytes 56-59).
#pragma once

#include <cstdint>

#include "schemes/soc/IceraLayout.h"

class BBMgr_ICERA_4bitECC : public IceraLayout {
 public:
  BBMgr_ICERA_4bitECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                      unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                      uint32_t value4, uint32_t value5, uint32_t markOffset);
  void Initialize() override;
  // A bitmap page read back counts when its chunk parities match.
  int BB_TableAnalyzeResult(int index, unsigned short** data) override;
  ~BBMgr_ICERA_4bitECC() override;

  // In place: the BCH parity of every 528-byte chunk of a page buffer (in
  // buffer byte order) into spare bytes 8-15 of the chunk's spare.
  void Calculate4bitECC(unsigned char* page);

 protected:
  // The work page: a copy of src with its chunk parities, in buffer order.
  void EccPage(int dut, const unsigned char* src) override;
  // Bytes 56-59: the last block of boot-code copy 3.
  void HeaderFieldsAdd(unsigned char* record, int dut) override;
};

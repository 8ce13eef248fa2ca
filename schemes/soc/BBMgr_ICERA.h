// Scheme 152 "BBM ICERA": the layout an ICERA modem's boot code expects
// (IceraLayout.h), with a 16-bit code per 528-byte chunk in the spare area
// of the header record and bitmap pages.
#pragma once

#include <cstdint>

#include "schemes/soc/IceraLayout.h"

class BBMgr_ICERA : public IceraLayout {
 public:
  BBMgr_ICERA(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
              uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
              uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
              uint32_t markOffset);
  void Initialize() override;
  // A bitmap page read back counts when every chunk code matches.
  int BB_TableAnalyzeResult(int index, unsigned short** data) override;
  ~BBMgr_ICERA() override;

  // The 16-bit chunk code: bits 0-3 from the XOR of all bytes, bits 4 and up
  // the XOR of the indices of the bytes with odd parity.
  static uint32_t mphalnand_ECCCalculate(const unsigned char* data, uint32_t len);

 protected:
  // The work page: a copy of src with its chunk codes, in buffer order.
  void EccPage(int dut, const unsigned char* src) override;
};

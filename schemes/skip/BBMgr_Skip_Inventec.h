// Scheme 88 "Skip_Inventec": the skip layout of Skip Bad Blocks on large-page
// devices (64 spare words) with blocks 0 to 9 that must hold no bad block:
// a bad block there fails the socket as soon as it is reported (address
// block x 4096 + 2048, value 0) and is not listed. A special bad-block mark
// table is built for the algorithm, but the scheme does not ask for it to be
// used.
#pragma once

#include <cstdint>

#include "schemes/skip/GoodAreaSkipScheme.h"

class BBMgr_Skip_Inventec : public GoodAreaSkipScheme {
 public:
  BBMgr_Skip_Inventec(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                      unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                      uint32_t value4, uint32_t value5, uint32_t markOffset);
  ~BBMgr_Skip_Inventec() override;

 protected:
  void GoodAreaSet() override;
  void ByteMarksSet(unsigned short* t) override;
};

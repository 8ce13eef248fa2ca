// Scheme 88 "Skip_Inventec": the skip layout of Skip Bad Blocks on large-page
// devices (64 spare words) with blocks 0 to 9 that must hold no bad block:
// a bad block there fails the socket as soon as it is reported (address
// block x 4096 + 2048, value 0) and is not listed. A special bad-block mark
// table is built for the algorithm, but the scheme does not ask for it to be
// used.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Skip_Inventec : public BadBlockMgr {
 public:
  BBMgr_Skip_Inventec(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                      uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                      unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                      uint32_t value4, uint32_t value5, uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  int ReportBadBlock(unsigned short dutMask, uint32_t block) override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_Skip_Inventec() override;

  uint32_t m_good_area_start = 0;                // first block that must be good
  uint32_t m_good_area_size = 0;                 // blocks that must be good
  unsigned short* m_special_bbmark_p = nullptr;  // host memory, built at the first Initialize
};

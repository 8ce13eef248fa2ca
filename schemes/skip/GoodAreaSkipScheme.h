// Common ground of the skip schemes with an area that must hold no bad
// block (Skip_Inventec and Skip with Required Good Blocks): the skip layout
// of Skip Bad Blocks on large-page devices (64 spare words); a bad block in
// the area fails the socket as soon as it is reported (address
// block x 4096 + 2048, value 0) and is not listed. A special bad-block mark
// table is built for the algorithm, but the scheme does not ask for it to be
// used. Each scheme sets its area and the marks of byte-wide devices.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class GoodAreaSkipScheme : public BadBlockMgr {
 public:
  // Base, the large-page check, the area, then the mark table once.
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  int ReportBadBlock(unsigned short dutMask, uint32_t block) override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~GoodAreaSkipScheme() override;

  uint32_t m_good_area_start = 0;                // first block that must be good
  uint32_t m_good_area_size = 0;                 // blocks that must be good
  unsigned short* m_special_bbmark_p = nullptr;  // host memory, built at the first Initialize

 protected:
  // file names the scheme in raises and messages (it is also its class name).
  GoodAreaSkipScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset, const char* file);

  // Sets m_good_area_start and m_good_area_size.
  virtual void GoodAreaSet() = 0;
  // The marks of a byte-wide device into the zeroed table t.
  virtual void ByteMarksSet(unsigned short* t) = 0;

  const char* m_file;
};

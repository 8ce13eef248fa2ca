// Scheme 60 "Skip with Specail Bad Block Mark": the skip layout of Skip Bad
// Blocks, with a special bad-block mark table built from the settings
// "Bad Block Marker Offset" (mandatory: a spare-area word position) and
// "Bad Block Mark Masks" (which part of a 16-bit word must read all ones).
// Spare words 0 and 5 and the configured position are judged; the table has
// 32 entries and ends with the end code in entry 31.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Skip_BBMark : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  void Initialize() override;
  // The three-argument form with start 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_Skip_BBMark() override;

  // First operation after the base's 42: the skip translation from start.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start);

  static constexpr uint32_t kTableEntries = 32;
  unsigned short* m_special_bbmark_p = nullptr;  // host memory, built at the first Initialize
};

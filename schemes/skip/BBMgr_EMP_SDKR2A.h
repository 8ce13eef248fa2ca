// Scheme 146 "EMP File System for SDKR2A": the skip layout of Skip Bad Blocks
// for a file system whose two management blocks, 0 and 1, must be good. The
// marks are judged with a special table: spare positions 0, 1 and 5, by the
// low byte.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_EMP_SDKR2A : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_EMP_SDKR2A() override;

  unsigned short* m_special_bbmark_p = nullptr;  // host memory, built at the first Initialize
};

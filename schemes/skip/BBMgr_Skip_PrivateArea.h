// Scheme 107 "Skip Bad Blocks within PrivateArea": the skip layout of Skip
// Bad Blocks, limited to the logical blocks of the private area that the
// mandatory setting "Blocks of Private Area" gives (large-page devices).
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Skip_PRA : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  ~BBMgr_Skip_PRA() override;

  uint32_t m_pra_blocks = 0;  // logical blocks of the private area
};

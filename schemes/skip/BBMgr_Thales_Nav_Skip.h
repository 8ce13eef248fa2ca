// Scheme 23 "Thales Navigation Skip": the skip layout of Skip Bad Blocks
// under its own number; pages come from the image slice as the base hands
// them out.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Thales_Nav_Skip : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  ~BBMgr_Thales_Nav_Skip() override;
};

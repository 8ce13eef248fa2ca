// Scheme 150 "Magellan Navigation large blocks": the skip layout of Skip Bad
// Blocks with a fixed special bad-block mark table for 8-bit devices: spare
// byte 5 is the mark (64 entries, end code in entry 63).
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Magellan_Nav_Skip : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  int HasSpecialBBmark() override;
  unsigned short* GetSpecialBBmark() override;
  ~BBMgr_Magellan_Nav_Skip() override;

  static constexpr uint32_t kTableEntries = 64;
  unsigned short* m_special_bbmark_p = nullptr;  // host memory, built at the first Initialize
};

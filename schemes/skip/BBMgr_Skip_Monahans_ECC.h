// Scheme 192 "Skip With Monahans ECC": the skip layout of Skip Bad Blocks
// under its own number. It computes no ECC.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Skip_Monahans_ECC : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  // The three-argument form with start 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the room the scheme leaves.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  ~BBMgr_Skip_Monahans_ECC() override;

  // First operation after the base's 42: the skip translation from start.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start);
};

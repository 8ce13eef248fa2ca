// Scheme 1 "Skip Bad Blocks": the image keeps its block order and each DUT
// skips its own bad blocks. A DUT with more bad blocks than the limit, a bad
// block 0 or a bad block in the required-good area fails (the base's
// end-of-scan check). Most skip and partition schemes build on this class.
#pragma once

#include "badblock/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;

  // The three-argument form with start 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the device blocks less the limit.
  uint32_t NumBlocksProgGet() override;
  // The object's NumBlocksProgGet.
  uint32_t NumBlocksReadGet() override;
  ~BBMgr_Skip() override;

  // First operation after the base's 42: on each DUT the logical-th good
  // block at or after start (blocks below start count as good). A result at
  // or beyond the device's end raises 40 on any DUT, active or not.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start);

 protected:
  // The layouts with a block of their own behind the image: when logical
  // block lastLogical is selected for programming, every socket whose skip
  // translation puts it at or past limit is reported failing ("Image block
  // %u does not fit below block %u on Skt%d (%u bad blocks)"), except those
  // the base's check already refused. True when a report was answered with
  // stop.
  bool LastBlockCheck(uint32_t lastLogical, uint32_t limit);
};

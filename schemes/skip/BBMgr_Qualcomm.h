// Scheme 6 "Qualcomm MSM6100 style": behaves exactly as Skip Bad Blocks; it
// is the base class of the partition, file-system and SoC schemes that skip
// bad blocks in the same way.
#pragma once

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;

  void NewImageDataNotify() override;
  ~BBMgr_Qualcomm() override;
};

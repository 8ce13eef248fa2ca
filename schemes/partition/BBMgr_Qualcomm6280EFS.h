// Scheme 56 "Qualcomm MSM6280 EFS style": the layout of scheme 9, with a
// padding check over all of a DUT's bad blocks in front of the check up to
// the file-system start; a bad file-system start block is not refused on
// its own.
#pragma once

#include "schemes/partition/BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
 public:
  using BBMgr_QualcommEFS::BBMgr_QualcommEFS;

  bool BadBlocksReadNotify() override;
  ~BBMgr_Qualcomm6280EFS() override;
};

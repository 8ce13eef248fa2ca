// Scheme 9 "Qualcomm MSM6100 EFS style": an image of a boot/code area and a
// file-system area. The code area (the first "EFS: Boot/Code Partition
// Size" image blocks) goes onto the good blocks from block 0; the image's
// file-system area, from "EFS: Image Start block" on, goes onto the good
// blocks from "EFS: Device Start block" on. The image blocks between the two
// areas are not programmed; the device blocks between the code area and the
// device's file-system start take up the code area's bad blocks, and a DUT
// with more bad blocks up to that start than this padding is failed.
#pragma once

#include <cstdint>

#include "schemes/partition/QualcommEfsScheme.h"

class BBMgr_QualcommEFS : public QualcommEfsScheme {
 public:
  using QualcommEfsScheme::QualcommEfsScheme;

  // Settings, the maps, and the gap of the image deselected for programming.
  void Initialize() override;
  // The base check, the padding checks per DUT, then the maps.
  bool BadBlocksReadNotify() override;
  ~BBMgr_QualcommEFS() override;

  // Rebuilds the four maps from the DUTs' bad-block lists.
  void MapBlocks();
};

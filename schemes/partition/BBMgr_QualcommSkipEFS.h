// Scheme 43 "Qualcomm MSM EFS Skip": the layout of scheme 9, except that the
// image blocks between the code area and the image's file-system start keep
// being placed behind the code area, on the padding, for as long as it
// lasts; the ones that find no block there are unmapped and deselected for
// erasing. Only the padding check is made.
#pragma once

#include <cstdint>

#include "schemes/partition/QualcommEfsScheme.h"

class BBMgr_QualcommSkipEFS : public QualcommEfsScheme {
 public:
  using QualcommEfsScheme::QualcommEfsScheme;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_QualcommSkipEFS() override;

  void MapBlocks();
};

// Scheme 251 "Skip BCH24-EC": Skip Bad Blocks under its own number. It
// computes no ECC.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  ~BBMgr_Skip_BCH24EC() override;
};

// Scheme 114 "X-Loader Skip": the Generic Multiple Partition scheme under
// another number.
#pragma once

#include <cstdint>

#include "schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
 public:
  using BBMgr_GenericMPF::BBMgr_GenericMPF;
  ~BBMgr_XLoader_Skip() override;
};

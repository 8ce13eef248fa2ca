// The partition list of the XSR-style schemes: the numbered settings
// "Partition %d ID", "Partition %d Attribute", "Partition %d Start" and
// "Partition %d Length", read for 1, 2, ... in that order through the
// mandatory lookup until the first missing one.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

namespace xsr {

constexpr uint32_t kMaxPartitions = 31;

struct PartitionValues {
  uint32_t* id;
  uint32_t* attribute;
  uint32_t* start;
  uint32_t* length;
};

// Reads up to kMaxPartitions partitions into entries 0 .. of the arrays and
// returns how many were complete. The raise of the first missing setting
// ends the list; the event log then receives "Partition info number is %d"
// and the values of the last complete partition (zeros when there is
// none). Values read of the incomplete partition stay in the arrays.
uint32_t PartitionsRead(BadBlockMgr* scheme, FlashProgAPI* api, const char* file, const PartitionValues& v);

}  // namespace xsr

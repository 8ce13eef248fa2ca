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

// Entries of a partition page: one for the partition at the device start
// and one for every partition that starts elsewhere, but never more than
// the count read.
uint32_t PageEntryCount(const uint32_t* start, uint32_t count);

// Partition i's {ID, Attribute, Start, Length} into out. With a non-zero
// "Partition Table Format start size" Start and Length are given in bytes
// and become blocks of blockBytes.
void EntryGet(BadBlockMgr* scheme, const char* file, const PartitionValues& v, uint32_t i,
              uint32_t blockBytes, uint32_t out[4]);

}  // namespace xsr

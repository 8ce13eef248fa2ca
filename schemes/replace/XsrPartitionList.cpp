#include "schemes/replace/XsrPartitionList.h"

#include <cstdio>

namespace xsr {

uint32_t PartitionsRead(BadBlockMgr* scheme, FlashProgAPI* api, const char* file, const PartitionValues& v) {
  for (uint32_t i = 0; i < kMaxPartitions; ++i) {
    try {
      char name[48];
      snprintf(name, sizeof name, "Partition %u ID", i + 1);
      scheme->SFValueGetPrivate(name, &v.id[i], __LINE__, file);
      snprintf(name, sizeof name, "Partition %u Attribute", i + 1);
      scheme->SFValueGetPrivate(name, &v.attribute[i], __LINE__, file);
      snprintf(name, sizeof name, "Partition %u Start", i + 1);
      scheme->SFValueGetPrivate(name, &v.start[i], __LINE__, file);
      snprintf(name, sizeof name, "Partition %u Length", i + 1);
      scheme->SFValueGetPrivate(name, &v.length[i], __LINE__, file);
    } catch (...) {
      // The first missing setting ends the list.
      char line[160];
      snprintf(line, sizeof line, "Partition info number is %d \n", static_cast<int>(i));
      api->EvtLogWrite(line);
      const bool any = i > 0;
      const uint32_t j = any ? i - 1 : 0;
      snprintf(line, sizeof line,
               "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
               static_cast<int>(i), any ? v.id[j] : 0u, any ? v.attribute[j] : 0u, any ? v.start[j] : 0u,
               any ? v.length[j] : 0u);
      api->EvtLogWrite(line);
      return i;
    }
  }
  return kMaxPartitions;
}

uint32_t PageEntryCount(const uint32_t* start, uint32_t count) {
  uint32_t n = 1;
  for (uint32_t i = 0; i < count; ++i) n += start[i] != 0 ? 1 : 0;
  return n > count ? count : n;
}

void EntryGet(BadBlockMgr* scheme, const char* file, const PartitionValues& v, uint32_t i,
              uint32_t blockBytes, uint32_t out[4]) {
  uint32_t inBytes = 0;
  scheme->SFValueGetPrivate("Partition Table Format start size", &inBytes, __LINE__, file);
  const bool scale = inBytes != 0 && blockBytes != 0;
  out[0] = v.id[i];
  out[1] = v.attribute[i];
  out[2] = scale ? v.start[i] / blockBytes : v.start[i];
  out[3] = scale ? v.length[i] / blockBytes : v.length[i];
}

}  // namespace xsr

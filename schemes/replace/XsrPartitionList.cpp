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

}  // namespace xsr

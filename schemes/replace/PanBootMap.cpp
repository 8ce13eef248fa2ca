#include "schemes/replace/PanBootMap.h"

namespace pan {

bool BootMapBuild(const BadBlockMgr::BadBlkTable* list, uint32_t cnt, uint32_t bootBlocks,
                  uint32_t logicalEnd, uint32_t* map) {
  for (uint32_t k = 0; k < bootBlocks; ++k) map[k] = k;
  for (uint32_t i = 0; i < cnt; ++i) {
    const uint32_t k = list[i].dwBadBlk;
    if (k >= logicalEnd) continue;
    int64_t r = int64_t{bootBlocks} - 1 - i;
    for (uint32_t j = cnt; j-- > 0;) {
      const uint32_t b = list[j].dwBadBlk;
      if (b < bootBlocks && int64_t{b} >= r) --r;
    }
    if (r < int64_t{logicalEnd}) return false;
    map[k] = static_cast<uint32_t>(r);
  }
  return true;
}

}  // namespace pan

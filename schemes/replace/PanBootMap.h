// The boot-area map of the PAN No Map schemes: a listed bad block below the
// reserve is replaced by a good block counted down from the boot area's top.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

namespace pan {

// Fills map[0 .. bootBlocks) for one socket: every block itself, then for
// list entry i whose block lies below logicalEnd the (i + 1)-th block of the
// boot area that is not listed, counted down from its top. False, with the
// entries before it filled, when such a replacement would lie below
// logicalEnd.
bool BootMapBuild(const BadBlockMgr::BadBlkTable* list, uint32_t cnt, uint32_t bootBlocks,
                  uint32_t logicalEnd, uint32_t* map);

}  // namespace pan

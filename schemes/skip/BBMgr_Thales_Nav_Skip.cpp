// Scheme 23 "Thales Navigation Skip": the skip layout of Skip Bad Blocks
// under its own number; pages come from the image slice as the base hands
// them out.
#include "schemes/skip/BBMgr_Thales_Nav_Skip.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Thales_Nav_Skip, 23, "Thales Navigation Skip", "BBMgr_Thales_Nav_Skip");

namespace {

const char kFile[] = "BBMgr_Thales_Nav_Skip";

}  // namespace

void BBMgr_Thales_Nav_Skip::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  SkipTranslateAll(logical, physical, 0, __LINE__, kFile);
}

uint32_t BBMgr_Thales_Nav_Skip::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Thales_Nav_Skip::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Thales_Nav_Skip::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                        unsigned char* data[4], ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
}

BBMgr_Thales_Nav_Skip::~BBMgr_Thales_Nav_Skip() {
  plat::DebugPrintf("BBMgr_Thales_Nav_Skip: dtor\n");
}

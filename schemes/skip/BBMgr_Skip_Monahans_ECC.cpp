// Scheme 192 "Skip With Monahans ECC": the skip layout of Skip Bad Blocks
// under its own number. It computes no ECC.
#include "schemes/skip/BBMgr_Skip_Monahans_ECC.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_Monahans_ECC, 192, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC");

namespace {

const char kFile[] = "BBMgr_Skip_Monahans_ECC";

}  // namespace

void BBMgr_Skip_Monahans_ECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

void BBMgr_Skip_Monahans_ECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) {
  SkipTranslateAll(logical, physical, start, __LINE__, kFile);
}

uint32_t BBMgr_Skip_Monahans_ECC::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Skip_Monahans_ECC::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

BBMgr_Skip_Monahans_ECC::~BBMgr_Skip_Monahans_ECC() {
  plat::DebugPrintf("BBMgr_Skip_Monahans_ECC: dtor\n");
}

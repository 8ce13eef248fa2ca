// Scheme 6 "Qualcomm MSM6100 style": the skip layout of BBMgr_Skip.
#include "schemes/skip/BBMgr_Qualcomm.h"

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Qualcomm, 6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm");

void BBMgr_Qualcomm::NewImageDataNotify() {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() {
  plat::DebugPrintf("BBMgr_Qualcomm: dtor\n");
}

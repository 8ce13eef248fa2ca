// Scheme 251 "Skip BCH24-EC": Skip Bad Blocks under its own number. It
// computes no ECC.
#include "schemes/skip/BBMgr_Skip_BCH24EC.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_BCH24EC, 251, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC");

BBMgr_Skip_BCH24EC::~BBMgr_Skip_BCH24EC() {
  plat::DebugPrintf("BBMgr_Skip_BCH24EC: dtor\n");
}

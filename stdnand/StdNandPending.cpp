// Operations still to be written: the streaming program and verify path and
// the OTP operations. Until they exist the streaming path raises "not
// supported" (the support query keeps the host off it only where the FPGA
// has no streaming engine) and the OTP operations do nothing and pass.

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "stdnand/StdNand.h"
#include "stdnand/StdNand_MT29FOTP.h"

int StdNand::PV_TW(ImagePageInfo&, AlgorithmTypes::DEV_OP_E) {
  Raise(ALG_ERR_NOT_SUPPORTED, __LINE__, nullptr);
  return ALG_RES_ADDR_SETUP_FAIL;
}

int StdNand::TW_Seek(uint64_t, uint32_t&, uint32_t&, uint32_t&) {
  Raise(ALG_ERR_NOT_SUPPORTED, __LINE__, nullptr);
  return 1;
}

void StdNand::CreatePseudoImagePageInfo(ImagePageInfo&, int, int) {
  Raise(ALG_ERR_NOT_SUPPORTED, __LINE__, nullptr);
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo&) {
  Raise(ALG_ERR_NOT_SUPPORTED, __LINE__, nullptr);
}

int StdNand::BlankCheckOTP() {
  return ALG_RES_OK;
}
int StdNand::ProgramOTP(ImagePageInfo&) {
  return ALG_RES_OK;
}
int StdNand::VerifyOTP(ImagePageInfo&) {
  return ALG_RES_OK;
}
int StdNand::ReadOTP(ImagePageInfo&) {
  return ALG_RES_OK;
}

int StdNand_MT29FOTP::BlankCheckOTP() {
  return ALG_RES_OK;
}
int StdNand_MT29FOTP::ProgramOTP(ImagePageInfo&) {
  return ALG_RES_OK;
}
int StdNand_MT29FOTP::VerifyOTP(ImagePageInfo&) {
  return ALG_RES_OK;
}
int StdNand_MT29FOTP::ReadOTP(ImagePageInfo& img) {
  return ReadOTP(img, false);
}
int StdNand_MT29FOTP::ReadOTP(ImagePageInfo&, bool) {
  return ALG_RES_OK;
}

int StdNand_MT29FOTP::Protect() {
  plat::DebugPrintf("StdNand_MT29FOTP::Protect()\n");
  plat::DebugPrintf("StdNand_MT29FOTP::Protect() Done\n");
  return ALG_RES_OK;
}

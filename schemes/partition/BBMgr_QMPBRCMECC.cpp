// Scheme 231 "QMP with BRCM ECC".
#include "schemes/partition/BBMgr_QMPBRCMECC.h"

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_QMP_BRCM_ECC, 231, "QMP with BRCM ECC", "BBMgr_QMPBRCMECC");

BBMgr_QMP_BRCM_ECC::BBMgr_QMP_BRCM_ECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : BBMgr_QualcommMPF(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                        data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgr_QMP_BRCM_ECC construct\n");
}

void BBMgr_QMP_BRCM_ECC::Initialize() {
  plat::DebugPrintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
  BBMgr_QualcommMPF::Initialize();
}

BBMgr_QMP_BRCM_ECC::~BBMgr_QMP_BRCM_ECC() {
  plat::DebugPrintf("BBMgr_QMP_BRCM_ECC Destruct()\n");
}

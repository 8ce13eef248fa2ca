// Scheme 66 "Skip with Partition style".
#include "schemes/partition/BBMgr_Skip_Partition.h"

#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_SkipMPF, 66, "Skip with Partition style", "BBMgr_Skip_Partition");

BBMgr_SkipMPF::BBMgr_SkipMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset)
    : SmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {
  m_slots = 28;
  m_file_name = "BBMgr_Skip_Partition";
}

void BBMgr_SkipMPF::Initialize() {
  BadBlockMgr::Initialize();
  InitializeTemplate();
}

int BBMgr_SkipMPF::HasSpecialBBmark() {
  return 1;
}

BBMgr_SkipMPF::~BBMgr_SkipMPF() {
  plat::DebugPrintf("BBMgr_SkipMPF: dtor\n");
}

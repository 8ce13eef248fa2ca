// Scheme 149 "Skip with Partition style" without boot copies.
#include "schemes/partition/BBMgr_Skip_Partition_NO_OMAP_boot.h"

#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_SkipMPF_No_OMAP, 149, "Skip with Partition style",
                   "BBMgr_Skip_Partition_NO_OMAP_boot");

BBMgr_SkipMPF_No_OMAP::BBMgr_SkipMPF_No_OMAP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                             FlashProgAPI* flashapi_p, unsigned char data_width,
                                             uint32_t value1, uint32_t value2, uint32_t value3,
                                             uint32_t value4, uint32_t value5, uint32_t markOffset)
    : SmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {
  m_slots = 16;
  m_file_name = "BBMgr_Skip_Partition_NO_OMAP_boot";
}

void BBMgr_SkipMPF_No_OMAP::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitions();
  DeselectReserves(0);
  m_api_p->SectorEnableCommit();
  partmap::CheckOnDevice(*this, __LINE__, MapLayout());
  partmap::AllocMaps(*this, m_blk_map);
}

BBMgr_SkipMPF_No_OMAP::~BBMgr_SkipMPF_No_OMAP() {
  plat::DebugPrintf("BBMgr_SkipMPF_No_OMAP: dtor\n");
}

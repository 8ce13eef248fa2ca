// Scheme 215 "Skip with Partition V21 style".
#include "schemes/partition/BBMgr_Skip_Partition_V21.h"

#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_SkipMPF_V21, 215, "Skip with Partition V21 style", "BBMgr_Skip_Partition_V21");

BBMgr_SkipMPF_V21::BBMgr_SkipMPF_V21(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                     FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                     uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                     uint32_t markOffset)
    : SmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_special_start(509),
      m_special_end(3708) {
  m_slots = 28;
  m_file_name = "BBMgr_Skip_Partition_V21";
}

void BBMgr_SkipMPF_V21::Initialize() {
  BadBlockMgr::Initialize();
  m_special_start = 509;
  m_special_end = 3708;
  m_api_p->SFValueGet("SWP: Special Range Start Block", &m_special_start);
  m_api_p->SFValueGet("SWP: Special Range End Block", &m_special_end);
  if (((m_special_end - m_special_start + 1) & 1u) != 0) {
    partmap::RaiseParameter(*this, __LINE__, m_file_name,
                            "The special Range must have even number of blocks!");
    return;
  }
  InitializeTemplate();
}

int BBMgr_SkipMPF_V21::HasSpecialBBmark() {
  return 1;
}

void BBMgr_SkipMPF_V21::MapBlocks() {
  partmap::Layout l = MapLayout();
  l.paired = true;
  l.pairStart = m_special_start;
  l.pairEnd = m_special_end;
  partmap::MapBlocks(*this, m_blk_map, l);
}

BBMgr_SkipMPF_V21::~BBMgr_SkipMPF_V21() {
  plat::DebugPrintf("BBMgr_SkipMPF_V21: dtor\n");
}

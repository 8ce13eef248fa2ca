// Scheme 217: the QMP layout, mark table of 16 entries for a 512-byte main
// area, 64 for 2048 bytes and 224 for 4096 bytes; other main areas take one
// entry per spare byte (at least seven), as the QMP template does.
#include "schemes/partition/BBMgr_Skip_MPF_OMAP.h"

#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_HarmanMPF.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_Skip_MPF_OMAP, 217, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP");

namespace {

const char kFile[] = "BBMgr_Skip_MPF_OMAP";
constexpr uint32_t kMarkTableMin = 7;

}  // namespace

BBMgr_Skip_MPF_OMAP::BBMgr_Skip_MPF_OMAP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                         uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                         uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_gap{} {
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on SKT %d \n";
}

BBMgr_Skip_MPF_OMAP::~BBMgr_Skip_MPF_OMAP() {
  plat::DebugPrintf("BBMgr_Skip_MPF_OMAP: dtor\n");
}

void BBMgr_Skip_MPF_OMAP::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  qmpcopy::DeselectOutsidePartitions(*this, m_part_gap, true, true);
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p != nullptr) return;
  uint32_t entries;
  switch (m_mainarea_sz_bytes) {
    case 512:
      entries = 16;
      break;
    case 2048:
      entries = 64;
      break;
    case 4096:
      entries = 224;
      break;
    default:
      entries = m_spare_sz_bytes < kMarkTableMin ? kMarkTableMin : m_spare_sz_bytes;
      break;
  }
  partmap::BuildMarkTable(*this, m_special_bbmark_p, entries, kFile);
}

int BBMgr_Skip_MPF_OMAP::HasSpecialBBmark() {
  return 1;
}

// Scheme 259 "Skip with mixed ECC".
#include "schemes/partition/BBMgr_Skip_MixedECC.h"

#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_HarmanMPF.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_Skip_MixedECC, 259, "Skip with mixed ECC", "BBMgr_Skip_MixedECC");

namespace {

const char kFile[] = "BBMgr_Skip_MixedECC";

// One entry per spare byte, at least enough for entry 5 and the end code.
constexpr uint32_t kMarkTableMin = 7;

constexpr int kEccOn = 15;
constexpr int kEccOff = 0;
// Partition 2, whose first block is the first one with the on-chip ECC.
constexpr uint32_t kEccPartition = 1;

}  // namespace

BBMgr_Skip_MixedECC::BBMgr_Skip_MixedECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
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

BBMgr_Skip_MixedECC::~BBMgr_Skip_MixedECC() {
  plat::DebugPrintf("BBMgr_Skip_MixedECC: dtor\n");
}

void BBMgr_Skip_MixedECC::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  qmpcopy::DeselectOutsidePartitions(*this, m_part_gap, true, true);
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p == nullptr) {
    const uint32_t entries = m_spare_sz_bytes < kMarkTableMin ? kMarkTableMin : m_spare_sz_bytes;
    partmap::BuildMarkTable(*this, m_special_bbmark_p, entries, kFile);
  }
}

void BBMgr_Skip_MixedECC::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  // The base's page in one buffer; DUTs without a block for it left out.
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
}

unsigned short* BBMgr_Skip_MixedECC::GetSpecialBBmark() {
  return BadBlockMgr::GetSpecialBBmark();
}

int BBMgr_Skip_MixedECC::QueryExpOnChipECCState(int block) {
  return static_cast<uint32_t>(block) < m_part_start[kEccPartition] ? kEccOff : kEccOn;
}

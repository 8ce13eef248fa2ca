// Scheme 221 "Harman Multiple Partition V2 style".
#include "schemes/partition/BBMgr_HarmanMPF_V2.h"

#include <cstdio>

#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_HarmanMPF.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_HarmanMPF_V2, 221, "Harman Multiple Partition V2 style", "BBMgr_HarmanMPF_V2");

namespace {

const char kFile[] = "BBMgr_HarmanMPF_V2";
constexpr uint32_t kMarkEntries = 64;
// Partitions from this one on (counted from 1) carry a valid-page count.
constexpr uint32_t kFirstCounted = 5;

}  // namespace

BBMgr_HarmanMPF_V2::BBMgr_HarmanMPF_V2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_gap{},
      m_used_parts(0),
      m_valid_pages{},
      m_valid_name{} {
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on DUT%d \n";
}

BBMgr_HarmanMPF_V2::~BBMgr_HarmanMPF_V2() {
  plat::DebugPrintf("BBMgr_HarmanMPF_V2: dtor\n");
}

void BBMgr_HarmanMPF_V2::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  m_used_parts = 0;
  while (m_used_parts < kParts && m_part_start[m_used_parts] != partmap::kUnusedPartition) ++m_used_parts;
  for (uint32_t n = kFirstCounted; n <= m_used_parts; ++n) {
    snprintf(m_valid_name, sizeof m_valid_name, "QMP Partition %d validpagecnt", static_cast<int>(n));
    SFValueGetPrivate(m_valid_name, &m_valid_pages[n - 1], __LINE__, kFile);
  }
  qmpcopy::DeselectOutsidePartitions(*this, m_part_gap, true, true);
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p == nullptr) partmap::BuildMarkTable(*this, m_special_bbmark_p, kMarkEntries, kFile);
}

void BBMgr_HarmanMPF_V2::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                     ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  for (uint32_t n = kFirstCounted; n <= m_used_parts; ++n) {
    const uint32_t i = n - 1;
    if (block != m_part_start[i] + m_part_len[i] - 1) continue;
    // Wraps when the count is below the whole blocks in front: then no page
    // is held back.
    const uint32_t v = m_valid_pages[i] - (m_part_len[i] - 1) * m_pages_per_blk;
    if (page > v && page < m_pages_per_blk) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
      return;
    }
  }
  QmpPartitionScheme::PageDataGet(block, page, mode, data, info);
}

int BBMgr_HarmanMPF_V2::HasSpecialBBmark() {
  return 1;
}

#include "schemes/partition/SmpPartitionScheme.h"

#include <cstdio>

#include "schemes/partition/PartitionMap.h"

namespace {

constexpr uint32_t kMarkEntries = 64;

}  // namespace

SmpPartitionScheme::SmpPartitionScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_start{},
      m_part_end{},
      m_part_len{},
      m_part_size{},
      m_part_bad_cnt{},
      m_part_cnt(0),
      m_special_bbmark_p(nullptr),
      m_part_reserve{},
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_slots(kMaxParts),
      m_file_name("BBMgr_Skip_Partition") {}

SmpPartitionScheme::~SmpPartitionScheme() {
  partmap::FreeMaps(*this, m_blk_map);
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
}

void SmpPartitionScheme::InitializeTemplate() {
  ReadPartitions();
  DeselectReserves(0);
  DeselectGaps();
  m_api_p->SectorEnableCommit();
  partmap::CheckOnDevice(*this, __LINE__, MapLayout());
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p == nullptr) BuildMarkTable();
}

void SmpPartitionScheme::ReadPartitions() {
  SFValueGetPrivate("SMP Partition Number", &m_part_cnt, __LINE__, m_file_name);
  if (m_part_cnt > m_slots) {
    // More partitions than slots would run past the partition arrays.
    const uint32_t asked = m_part_cnt;
    m_part_cnt = 0;
    char msg[96];
    snprintf(msg, sizeof msg, "SMP Partition Number %u exceeds the %u partitions supported.",
             static_cast<unsigned>(asked), static_cast<unsigned>(m_slots));
    partmap::RaiseParameter(*this, __LINE__, m_file_name, msg);
    return;
  }
  const uint32_t ppb = m_pages_per_blk;
  for (uint32_t n = 1; n <= m_part_cnt; ++n) {
    char name[40];
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t length = 0;
    snprintf(name, sizeof name, "SMP Partition %u Start", static_cast<unsigned>(n));
    SFValueGetPrivate(name, &start, __LINE__, m_file_name);
    snprintf(name, sizeof name, "SMP Partition %u End", static_cast<unsigned>(n));
    SFValueGetPrivate(name, &end, __LINE__, m_file_name);
    snprintf(name, sizeof name, "SMP Partition %u Length", static_cast<unsigned>(n));
    SFValueGetPrivate(name, &length, __LINE__, m_file_name);

    const uint32_t j = n - 1;
    m_part_start[j] = start / ppb;
    m_part_end[j] = end / ppb;
    m_part_len[j] = length / ppb + (length % ppb != 0 ? 1 : 0);
    m_part_size[j] = m_part_end[j] - m_part_start[j] + 1;
    m_part_reserve[j] = m_part_end[j] - (m_part_start[j] + m_part_len[j] - 1);
    // An end equal to the block count passes here; MapBlocks refuses it.
    if (m_part_end[j] > m_dev_blocks && m_part_end[j] != partmap::kUnusedPartition) {
      partmap::RaiseOffDevice(*this, __LINE__, m_file_name, "Partition End Address exceeds device size.", n,
                              m_part_start[j], m_part_end[j], m_part_len[j]);
      return;
    }
  }
}

void SmpPartitionScheme::DeselectReserves(uint32_t first) {
  for (uint32_t j = m_part_cnt; j-- > first;) {
    // Signed: a Length beyond the partition leaves no reserve to deselect.
    const int64_t end = m_part_end[j];
    const int64_t reserve = end - (int64_t{m_part_start[j]} + int64_t{m_part_len[j]} - 1);
    if (reserve > 0) partmap::DeselectDown(*this, end - reserve + 1, end + 1);
  }
}

void SmpPartitionScheme::DeselectGaps() {
  uint32_t j = 0;
  uint64_t b = 0;
  while (b < m_dev_blocks) {
    if (j >= m_part_cnt || b < m_part_start[j]) {
      m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 0);
      ++b;
    } else {
      // Jump behind partition j. Never backwards: a partition out of order
      // only moves the cursor on.
      if (m_part_end[j] >= b) b = uint64_t{m_part_end[j]} + 1;
      ++j;
    }
  }
}

void SmpPartitionScheme::BuildMarkTable() {
  partmap::BuildMarkTable(*this, m_special_bbmark_p, kMarkEntries, m_file_name);
}

void SmpPartitionScheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  partmap::Translate(*this, m_blk_map, logical, physical);
}

uint32_t SmpPartitionScheme::NumBlocksProgGet() {
  return m_dev_blocks;
}

void SmpPartitionScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                     ImagePageInfo& info) {
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
}

void SmpPartitionScheme::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                         ImagePageInfo& info) {
  partmap::PageDataGetRead(*this, m_blk_map, block, page, data, info);
}

bool SmpPartitionScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  return false;
}

unsigned short* SmpPartitionScheme::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

partmap::Layout SmpPartitionScheme::MapLayout() {
  partmap::Layout l{};
  l.count = m_part_cnt;
  l.stride = kMaxParts;
  l.start = m_part_start;
  l.end = m_part_end;
  l.len = m_part_len;
  l.badCnt = &m_part_bad_cnt[0][0];
  l.startMarksUnused = false;
  l.shortMsg = "Not enough blocks in partition %d on DUT%d \n";
  l.file = m_file_name;
  l.firstNumber = 1;
  return l;
}

void SmpPartitionScheme::MapBlocks() {
  partmap::MapBlocks(*this, m_blk_map, MapLayout());
}

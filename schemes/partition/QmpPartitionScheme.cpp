/*
 * Handles partition layouts with a fixed number of slots, kParts. It reads each slot's Start, End
 * and Length into member arrays, describes them as a partmap::Layout and leaves mapping, bounds
 * check and page lookup to the partmap functions. ReadPartitionSettings has to run before
 * CheckPartitionsOnDevice and MapBlocks, since both take their layout from those arrays.
 * BadBlocksReadNotify starts the mapping at power-up.
 */
#include "schemes/partition/QmpPartitionScheme.h"

#include "schemes/partition/PartitionMap.h"

QmpPartitionScheme::QmpPartitionScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_start{},
      m_part_end{},
      m_part_len{},
      m_part_size{},
      m_part_bad_cnt{},
      m_special_bbmark_p(nullptr),
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_part_len_name{},
      m_part_start_name{},
      m_part_end_name{},
      m_file_name("BBMgr_QualcommMPF"),
      m_short_fmt("Not enough blocks in partition %d on SKT %d \n") {}

QmpPartitionScheme::~QmpPartitionScheme() {
  partmap::FreeMaps(*this, m_blk_map);
  // The table is host memory, so it is returned through the host while m_api_p is still at hand.
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
}

void QmpPartitionScheme::ReadPartitionSettings() {
  for (uint32_t i = 0; i < kParts; ++i) {
    // The settings count from 1, so slot 0 is read from "QMP Partition 1 Start".
    m_part_start_name[i] = partmap::QmpSettingName("Start", i + 1);
    m_part_end_name[i] = partmap::QmpSettingName("End", i + 1);
    m_part_len_name[i] = partmap::QmpSettingName("Length", i + 1);
  }
  for (uint32_t i = 0; i < kParts; ++i) {
    SFValueGetPrivate(m_part_start_name[i], &m_part_start[i], __LINE__, m_file_name);
    SFValueGetPrivate(m_part_end_name[i], &m_part_end[i], __LINE__, m_file_name);
    SFValueGetPrivate(m_part_len_name[i], &m_part_len[i], __LINE__, m_file_name);
    // End is inclusive, hence the + 1. A slot with 0xFFFFFFFF in both Start and End gets size 1,
    // not 0.
    m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
    // An end equal to the block count passes here; MapBlocks refuses it.
    if (m_part_end[i] > m_dev_blocks && m_part_end[i] != partmap::kUnusedPartition) {
      partmap::RaiseOffDevice(*this, __LINE__, m_file_name, "Partition End Address exceeds device size.",
                              i + 1, m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
  }
}

void QmpPartitionScheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  partmap::Translate(*this, m_blk_map, logical, physical);
}

uint32_t QmpPartitionScheme::NumBlocksProgGet() {
  return m_dev_blocks;
}

void QmpPartitionScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                     ImagePageInfo& info) {
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
}

void QmpPartitionScheme::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                         ImagePageInfo& info) {
  partmap::PageDataGetRead(*this, m_blk_map, block, page, data, info);
}

// The maps are rebuilt only when the base lets the power-up go on; otherwise they stay as they
// were.
bool QmpPartitionScheme::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) MapBlocks();
  return stop;
}

// Null until a table has been built; the object keeps ownership and frees it in the destructor.
unsigned short* QmpPartitionScheme::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

// The layout points into this object's arrays, so MapBlocks counts bad blocks straight into
// m_part_bad_cnt. The {} leaves paired false, so logical blocks are placed one by one.
partmap::Layout QmpPartitionScheme::MapLayout() {
  partmap::Layout l{};
  l.count = kParts;
  // The DUT rows lie one after another: the count for slot i on DUT d is at d * kParts + i.
  l.stride = kParts;
  l.start = m_part_start;
  l.end = m_part_end;
  l.len = m_part_len;
  l.badCnt = &m_part_bad_cnt[0][0];
  l.startMarksUnused = true;
  l.shortMsg = m_short_fmt;
  l.file = m_file_name;
  l.firstNumber = 1;
  return l;
}

void QmpPartitionScheme::MapBlocks() {
  partmap::MapBlocks(*this, m_blk_map, MapLayout());
}

// Checks the same layout that MapBlocks walks, so both agree on which slots are in use and where
// they end.
void QmpPartitionScheme::CheckPartitionsOnDevice() {
  partmap::CheckOnDevice(*this, __LINE__, MapLayout());
}

// An index past the last slot counts as unused and never reaches the array.
bool QmpPartitionScheme::IsPartitionUsed(uint32_t index) const {
  return index < kParts && m_part_start[index] != partmap::kUnusedPartition;
}

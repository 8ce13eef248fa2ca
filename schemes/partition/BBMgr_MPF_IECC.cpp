// Scheme 257 "MPF IECC".
//
// The checks leave the used partitions as a leading run in ascending block
// order: a used partition behind an unused one fails the overlap check,
// because the unused one's End is 0xFFFFFFFF.
#include "schemes/partition/BBMgr_MPF_IECC.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_MPF_IECC, 257, "MPF IECC", "BBMgr_MPF_IECC");

namespace {

const char kFile[] = "BBMgr_MPF_IECC";

constexpr uint32_t kMarkEntries = 64;
constexpr unsigned short kGoodIfWordFF = 1;
constexpr unsigned short kGoodIfLowByteFF = 3;
constexpr unsigned short kGoodIfFirstByteFF = 5;
constexpr unsigned short kMarkEnd = 15;

constexpr int kEccOn = 15;
constexpr int kEccOff = 0;
constexpr int kTablePages = 4;

}  // namespace

BBMgr_MPF_IECC::BBMgr_MPF_IECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_used_parts(0),
      m_iecc_start_blk(0),
      m_dbg_level(1),
      m_msg{} {
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on DUT%d \n";
}

BBMgr_MPF_IECC::~BBMgr_MPF_IECC() = default;

void BBMgr_MPF_IECC::Initialize() {
  m_dbg_level = 1;
  m_api_p->SFValueGet("Debug Messages in Eventlog", &m_dbg_level);
  m_iecc_start_blk = 0;
  m_api_p->SFValueGet("Internal ECC Starting Block #", &m_iecc_start_blk);
  snprintf(m_msg, sizeof m_msg, "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", __DATE__,
           __TIME__, static_cast<int>(m_iecc_start_blk), static_cast<int>(m_dbg_level));
  m_api_p->EvtLogWrite(m_msg);

  BadBlockMgr::Initialize();
  ReadAndCheckPartitions();
  CheckPartitionsOnDevice();

  m_used_parts = 0;
  for (uint32_t i = 0; i < kParts; ++i) {
    if (m_part_start[i] != partmap::kUnusedPartition) m_used_parts = i + 1;
  }
  SelectImageRanges();

  for (auto& map : m_blk_map) {
    if (map != nullptr) continue;
    map = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4u));
    if (map == nullptr) {
      partmap::RaiseParameter(*this, __LINE__, kFile, "Malloc is not successful.");
      return;
    }
    for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
  }

  if (m_special_bbmark_p == nullptr) BuildMarkTable();
}

void BBMgr_MPF_IECC::ReadAndCheckPartitions() {
  for (uint32_t i = 0; i < kParts; ++i) {
    m_part_start_name[i] = partmap::QmpSettingName("Start", i + 1);
    m_part_end_name[i] = partmap::QmpSettingName("End", i + 1);
    m_part_len_name[i] = partmap::QmpSettingName("Length", i + 1);
  }
  for (uint32_t i = 0; i < kParts; ++i) {
    SFValueGetPrivate(m_part_start_name[i], &m_part_start[i], __LINE__, kFile);
    SFValueGetPrivate(m_part_end_name[i], &m_part_end[i], __LINE__, kFile);
    SFValueGetPrivate(m_part_len_name[i], &m_part_len[i], __LINE__, kFile);
    m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
    if (m_part_end[i] == partmap::kUnusedPartition) continue;
    if (m_part_end[i] > m_dev_blocks) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition End Address exceeds device size.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
    const char* fault = nullptr;
    if (m_part_end[i] < m_part_start[i]) {
      fault = "Partition Start address exceeds end address.";
    } else if (m_part_size[i] < m_part_len[i]) {
      fault = "Partition length exceeds partition size.";
    } else if (i > 0 && m_part_start[i] <= m_part_end[i - 1]) {
      fault = "Partition overlap.";
    }
    if (fault != nullptr) {
      partmap::RaiseParameter(*this, __LINE__, kFile, fault);
      return;
    }
  }
}

void BBMgr_MPF_IECC::SelectImageRanges() {
  for (uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  for (uint32_t i = 0; i < m_used_parts; ++i) {
    if (m_part_start[i] == partmap::kUnusedPartition) continue;
    // Only blocks of the device are selected, whatever a partition without
    // an End or one ending on the block count asks for.
    uint64_t end = uint64_t{m_part_start[i]} + m_part_len[i];
    if (end > m_dev_blocks) end = m_dev_blocks;
    for (uint64_t b = m_part_start[i]; b < end; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 1);
  }
  m_api_p->SectorEnableCommit();
}

void BBMgr_MPF_IECC::BuildMarkTable() {
  unsigned short* table = static_cast<unsigned short*>(m_api_p->MemAlloc(kMarkEntries * 2u));
  if (table != nullptr) {
    for (uint32_t i = 0; i + 1 < kMarkEntries; ++i) table[i] = 0;
    table[kMarkEntries - 1] = kMarkEnd;
  }
  m_special_bbmark_p = table;
  uint32_t valid = 0, offset = 0, masks = 0;
  m_api_p->SFValueGet("Special BB Mark Valid", &valid);
  m_api_p->SFValueGet("Bad Block Marker Offset", &offset);
  m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
  if (table == nullptr) return;

  // An offset on or past the end code is not used, so the table keeps its end.
  const bool atOffset = valid != 0 && offset < kMarkEntries - 1;
  if (m_data_width == 8) {
    // A small page has its mark at spare byte 5, a large one at byte 0.
    table[m_mainarea_sz == 512 ? 5 : 0] = kGoodIfLowByteFF;
    if (atOffset) table[offset] = kGoodIfLowByteFF;
  } else if (m_data_width == 16) {
    unsigned short code = kGoodIfWordFF;
    if (valid != 0 && masks == 1) code = kGoodIfLowByteFF;
    if (valid != 0 && masks == 2) code = kGoodIfFirstByteFF;
    table[0] = code;
    if (m_mainarea_sz == 256) table[5] = code;
    if (atOffset) table[offset] = code;
  } else {
    partmap::RaiseParameter(*this, __LINE__, kFile, "device data width specified nither 16 nor 8!?");
  }
}

void BBMgr_MPF_IECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical >= m_dev_blocks) {
    Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Wrong Block # Passed In");
    return;
  }
  partmap::Translate(*this, m_blk_map, logical, physical);
}

void BBMgr_MPF_IECC::MapBlocksWithIdentity() {
  partmap::Layout l{};
  l.count = m_used_parts;
  l.stride = kParts;
  l.start = m_part_start;
  l.end = m_part_end;
  l.len = m_part_len;
  l.badCnt = &m_part_bad_cnt[0][0];
  l.startMarksUnused = true;
  l.shortMsg = m_short_fmt;
  l.file = kFile;
  partmap::MapBlocks(*this, m_blk_map, l);

  // A block outside every partition keeps its own place.
  for (uint32_t* map : m_blk_map) {
    if (map == nullptr) continue;
    uint32_t j = 0;
    for (uint32_t b = 0; b < m_dev_blocks; ++b) {
      while (j < m_used_parts && (m_part_start[j] == partmap::kUnusedPartition || m_part_end[j] < b)) ++j;
      const bool inside = j < m_used_parts && m_part_start[j] <= b;
      if (!inside) map[b] = b;
    }
  }
}

void BBMgr_MPF_IECC::ReportPartitions() {
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = MAX_SOCKET_NUM - 1; d >= 0; --d) {
    if ((active & (1u << d)) == 0) continue;
    for (uint32_t i = 0; i < m_used_parts; ++i) {
      if (i == 0) m_api_p->EvtLogWrite("Skt P StartB EndB Size BB");
      if (m_part_start[i] == partmap::kUnusedPartition) continue;
      snprintf(m_msg, sizeof m_msg, "%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(d + 1)),
               static_cast<unsigned>(i), static_cast<int>(m_part_start[i]), static_cast<int>(m_part_end[i]),
               static_cast<int>(m_part_len[i]), static_cast<int>(m_part_bad_cnt[d][i]));
      m_api_p->EvtLogWrite(m_msg);
    }
  }
}

void BBMgr_MPF_IECC::ReportMappedBadBlocks() {
  for (int d = MAX_SOCKET_NUM - 1; d >= 0; --d) {
    if (m_bad_blk_list[d] == nullptr) continue;
    for (uint32_t j = 0; j < m_bad_blk_cnt[d]; ++j) {
      const uint32_t b = m_bad_blk_list[d][j].dwBadBlk;
      snprintf(m_msg, sizeof m_msg, "SKT:%d, Blocks mapped %d --> %d", SocketNumChange(d + 1),
               static_cast<int>(b), static_cast<int>(partmap::MapEntry(*this, m_blk_map, d, b)));
      m_api_p->EvtLogWrite(m_msg);
    }
  }
}

bool BBMgr_MPF_IECC::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocksWithIdentity();
  ReportPartitions();
  ReportMappedBadBlocks();
  return false;
}

int BBMgr_MPF_IECC::HasSpecialBBmark() {
  return 1;
}

int BBMgr_MPF_IECC::BB_QueryStyle() {
  return BBMARK_TABLE;
}

int BBMgr_MPF_IECC::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || index >= kTablePages) return 0;
  page = 0;
  block = static_cast<int>(m_dev_blocks) - kTablePages + index;
  return 1;
}

int BBMgr_MPF_IECC::QueryExpOnChipECCState(int block) {
  return int64_t{block} >= int64_t{m_iecc_start_blk} ? kEccOn : kEccOff;
}

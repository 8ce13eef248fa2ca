#include "schemes/soc/GmpfTableBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "schemes/partition/PartitionMap.h"

namespace {

constexpr uint32_t kMarkEntries = 64;
constexpr unsigned short kGoodIfWordFF = 1;
constexpr unsigned short kGoodIfLowByteFF = 3;
constexpr unsigned short kGoodIfFirstByteFF = 5;
constexpr unsigned short kMarkEnd = 15;

}  // namespace

GmpfTableBase::GmpfTableBase(const char* file, uint32_t dev_blocks, uint32_t img_blocks,
                             uint32_t pages_per_blk, uint32_t blk_bad_max, uint32_t mainarea_sz,
                             uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                             uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                             uint32_t value5, uint32_t markOffset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset),
      m_file(file) {}

GmpfTableBase::~GmpfTableBase() {
  partmap::FreeMaps(*this, m_blk_map);
  for (auto& page : m_bbt_page) {
    if (page != nullptr) m_api_p->MemFree(page);
    page = nullptr;
  }
  if (m_bb_mark_tbl != nullptr) m_api_p->MemFree(m_bb_mark_tbl);
  if (m_bbt_info != nullptr) m_api_p->MemFree(m_bbt_info);
  m_bb_mark_tbl = nullptr;
  m_bbt_info = nullptr;
}

void GmpfTableBase::Log(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(m_msg, sizeof m_msg, fmt, ap);
  va_end(ap);
  m_api_p->EvtLogWrite(m_msg);
}

bool GmpfTableBase::IsPartitionUsed(uint32_t partition) const {
  return partition < kParts && m_part_start[partition] != partmap::kUnusedPartition;
}

void GmpfTableBase::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical >= m_dev_blocks) {
    Raise(ALG_ERR_INTERNAL, __LINE__, m_file, "Wrong Block # Passed In");
    return;
  }
  partmap::Translate(*this, m_blk_map, logical, physical);
}

uint32_t GmpfTableBase::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t GmpfTableBase::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void GmpfTableBase::SwapEndianBuff(unsigned char* buffer, uint32_t bytes) {
  for (uint32_t i = 0; i + 1 < bytes; i += 2) {
    const unsigned char t = buffer[i];
    buffer[i] = buffer[i + 1];
    buffer[i + 1] = t;
  }
}

int GmpfTableBase::HasSpecialBBmark() {
  return 1;
}

unsigned short* GmpfTableBase::GetSpecialBBmark() {
  return m_bb_mark_tbl;
}

int GmpfTableBase::BB_QueryStyle() {
  return BBMARK_TABLE;
}

int GmpfTableBase::BB_InitialHandleBBMark() {
  m_bbt_found_idx = -1;
  // Each scan judges the devices now in the sockets.
  for (auto& blk : m_bbt_found_blk) blk = 0;
  if (m_bbt_info != nullptr) memset(m_bbt_info, 0, m_dev_blocks);
  return 1;
}

int GmpfTableBase::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || index >= kTablePages) return 0;
  block = static_cast<int>(m_dev_blocks) - kTablePages + index;
  page = 0;
  return 1;
}

int GmpfTableBase::BB_TableGetNumPages() {
  return kTablePages;
}

void GmpfTableBase::Flexmemcpy(unsigned char* dst, const unsigned short* src, uint32_t words,
                               unsigned char width) {
  if (width == 0) width = static_cast<unsigned char>(m_data_width);
  if (words == 0) words = m_page_sz;
  if (width != 8 && width != 16) {
    partmap::RaiseParameter(*this, __LINE__, m_file, "Flexmemcpy Error\n");
    return;
  }
  // The base copy turns the scanned words into device bytes; only the
  // defaults and the message are this family's own.
  BBTable_Flexmemcpy(dst, reinterpret_cast<unsigned char*>(const_cast<unsigned short*>(src)), words, width);
}

int GmpfTableBase::BB_GetBadBlockInfo(unsigned char* badBlockInfo) {
  const uint16_t active = ActiveDUTMaskGet();
  if (m_bbt_found_idx == -1) {
    // No socket's table pages carry the signature: say where they were
    // looked for, should the algorithm stop on it.
    char reason[96];
    snprintf(reason, sizeof reason, "no table signature on page 0 of blocks %u-%u",
             static_cast<unsigned>(m_dev_blocks - kTablePages), static_cast<unsigned>(m_dev_blocks - 1));
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if ((active & (1u << d)) != 0) TableFaultSet(d, reason);
    }
  }
  if (badBlockInfo == nullptr || m_bbt_found_idx == -1) return 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0 || m_bbt_found_blk[d] != 0) continue;
    Log("Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_bbt_found_idx));
    m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0x4242, 1);
  }
  memcpy(badBlockInfo, m_bbt_info, m_dev_blocks);
  return 1;
}

void GmpfTableBase::BuildMarkTable(bool raiseIfNoMemory) {
  auto* table = static_cast<unsigned short*>(m_api_p->MemAlloc(kMarkEntries * 2u));
  if (table == nullptr) {
    if (raiseIfNoMemory) partmap::RaiseParameter(*this, __LINE__, m_file, "Malloc is not successful.");
    return;
  }
  for (uint32_t i = 0; i + 1 < kMarkEntries; ++i) table[i] = 0;
  table[kMarkEntries - 1] = kMarkEnd;
  m_bb_mark_tbl = table;
  uint32_t valid = 0, offset = 0, masks = 0;
  m_api_p->SFValueGet("Special BB Mark Valid", &valid);
  m_api_p->SFValueGet("Bad Block Marker Offset", &offset);
  m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
  // An offset on or past the end code is not used, so the table keeps its end.
  const bool atOffset = valid != 0 && offset < kMarkEntries - 1;
  if (m_data_width == 8) {
    table[m_mainarea_sz == 512 ? 5 : 0] = kGoodIfLowByteFF;
    if (atOffset) table[offset] = kGoodIfLowByteFF;
  } else if (m_data_width == 16) {
    unsigned short code = kGoodIfWordFF;
    if (masks == 1) code = kGoodIfLowByteFF;
    if (masks == 2) code = kGoodIfFirstByteFF;
    table[0] = code;
    if (m_mainarea_sz == 256) table[5] = code;
    if (atOffset) table[offset] = code;
  } else {
    partmap::RaiseParameter(*this, __LINE__, m_file, "device data width specified nither 16 nor 8!?");
  }
}

bool GmpfTableBase::SkipWalk(uint32_t* map, const BadBlkTable* list, uint32_t cnt, uint32_t partition) {
  const uint32_t start = m_part_start[partition], end = m_part_end[partition];
  uint32_t k = 0;
  while (k < cnt && list[k].dwBadBlk < start) ++k;
  uint64_t p = start;
  const uint64_t imageEnd = uint64_t{start} + m_part_len[partition];
  bool unplaced = false;
  for (uint64_t l = start; l <= end; ++l) {
    while (k < cnt && list[k].dwBadBlk == p) {
      ++p;
      ++k;
    }
    if (p <= end) {
      map[l] = static_cast<uint32_t>(p);
    } else {
      map[l] = partmap::kUnmapped;
      unplaced = unplaced || l < imageEnd;
    }
    ++p;
  }
  return unplaced;
}

void GmpfTableBase::ReadPartitions(const char* lengthFault) {
  for (uint32_t i = 0; i < kParts; ++i) {
    SFValueGetPrivate(partmap::QmpSettingName("Start", i + 1), &m_part_start[i], __LINE__, m_file);
    SFValueGetPrivate(partmap::QmpSettingName("End", i + 1), &m_part_end[i], __LINE__, m_file);
    SFValueGetPrivate(partmap::QmpSettingName("Length", i + 1), &m_part_len[i], __LINE__, m_file);
    m_part_span[i] = m_part_end[i] - m_part_start[i] + 1;
    if (m_part_end[i] == partmap::kUnusedPartition) continue;
    if (m_part_end[i] >= m_dev_blocks) {
      partmap::RaiseOffDevice(*this, __LINE__, m_file, "Partition End Address exceeds device size.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
    const char* fault = nullptr;
    if (m_part_end[i] < m_part_start[i]) {
      fault = "Partition Start address exceeds end address.";
    } else if (m_part_span[i] < m_part_len[i]) {
      fault = lengthFault;
    } else if (i > 0 && m_part_start[i] <= m_part_end[i - 1]) {
      fault = "Partition overlap.";
    }
    if (fault != nullptr) {
      partmap::RaiseParameter(*this, __LINE__, m_file, fault);
      return;
    }
  }
  // What the per-partition checks let through (a partition in use without
  // an End) would stop the map on its assert at power-up.
  for (uint32_t i = 0; i < kParts; ++i) {
    if (IsPartitionUsed(i))
      partmap::CheckOnDevice(*this, __LINE__, m_file, i + 1, m_part_start[i], m_part_end[i], m_part_len[i]);
  }
}

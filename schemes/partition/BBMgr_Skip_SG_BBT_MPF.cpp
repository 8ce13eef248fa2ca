// Scheme 244 "Skip_SG_BBT_MPF".
//
// Work space: DUT d owns 4 pages from 4 d P (P = page bytes, main plus
// spare): BBT0 header, BBT0 block map, BBT1 header, BBT1 block map, each laid
// out as on the device. Header: "BBT", the copy number at byte 8, 2 at byte
// 13, the DUT's listed bad blocks at bytes 16-19 (little-endian), zeros up to
// byte 30, 0xFF after. Block map: two bits per block, 11 good, 00 bad. Spare
// bytes 2m and 2m + 1 hold the code of main bytes 256m..256m+255 (m = 0..7),
// low byte first.
//
// Only the partitions' image ranges and the two top blocks are selected for
// programming. The top logical block goes to the DUT's highest good block
// (BBT0), the one below it to the next good block (BBT1); pages 2 and up of
// both carry the image. A partition that reaches the table blocks would put
// an image block on one of them: that image block stays unmapped and the DUT
// is reported, since the table would overwrite it.
#include "schemes/partition/BBMgr_Skip_SG_BBT_MPF.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"
#include "schemes/skip/BBMgr_Skip_SG_BBT.h"

BB_REGISTER_SCHEME(BBMgr_SG_BBT_MPF, 244, "Skip_SG_BBT_MPF", "BBMgr_Skip_SG_BBT_MPF");

namespace {

const char kFile[] = "BBMgr_Skip_SG_BBT_MPF";

constexpr uint32_t kMainWords = 2048;
constexpr uint32_t kMarkOffset = 48;
constexpr uint32_t kPresetZeroBytes = 31;
constexpr int kTablePages = 4;  // per DUT: two copies of two pages
// Four DUTs of four 2112-byte pages, the least the work space must hold.
constexpr uint32_t kMinWorkSpace = 0x8400;

}  // namespace

BBMgr_SG_BBT_MPF::BBMgr_SG_BBT_MPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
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
      m_part_attr{},
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_top_phys{},
      m_bbt_p(nullptr) {
  if (m_mainarea_sz != kMainWords) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Not supported NAND GEOMETRY ");
    return;
  }
  m_bbmark_offset = kMarkOffset;
}

BBMgr_SG_BBT_MPF::~BBMgr_SG_BBT_MPF() {
  plat::DebugPrintf("BBMgr_SG_BBT_MPF: dtor\n");
  partmap::FreeMaps(*this, m_blk_map);
}

void BBMgr_SG_BBT_MPF::ReadPartitionSettings() {
  static const char* const kFields[4] = {"Start", "End", "Length", "Attribute"};
  for (uint32_t i = 0; i < kParts; ++i) {
    uint32_t* const values[4] = {&m_part_start[i], &m_part_end[i], &m_part_len[i], &m_part_attr[i]};
    for (int f = 0; f < 4; ++f) {
      char name[40];
      snprintf(name, sizeof name, "QMP Partition %d %s", static_cast<int>(i + 1), kFields[f]);
      SFValueGetPrivate(name, values[f], __LINE__, kFile);
    }
    m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
    if (m_part_end[i] > m_dev_blocks && m_part_end[i] != partmap::kUnusedPartition) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition End Address exceeds device size.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
  }
}

void BBMgr_SG_BBT_MPF::SelectImageRanges() {
  for (uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  const int64_t dev = m_dev_blocks;
  for (uint32_t i = 0; i < kParts; ++i) {
    if (m_part_start[i] == partmap::kUnusedPartition) continue;
    // Signed as the settings mean them, in 64 bits so that no sum wraps
    // back into the device.
    const int64_t start = static_cast<int32_t>(m_part_start[i]);
    const int64_t end = start + static_cast<int32_t>(m_part_len[i]);
    if (start < 0 || start > dev) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition Start Address is invalid value.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
    if (end < 0 || end > dev) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition Length is invalid value.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
    for (int64_t b = start; b < end; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 1);
  }
  if (m_dev_blocks >= 2) {
    m_api_p->SectorEnableSet(1, m_dev_blocks - 1, 1);
    m_api_p->SectorEnableSet(1, m_dev_blocks - 2, 1);
  }
  m_api_p->SectorEnableCommit();
}

void BBMgr_SG_BBT_MPF::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  partmap::AllocMaps(*this, m_blk_map);
  SelectImageRanges();
  for (uint32_t i = 0; i < kParts; ++i) {
    if (m_part_start[i] != partmap::kUnusedPartition)
      partmap::CheckOnDevice(*this, __LINE__, kFile, i + 1, m_part_start[i], m_part_end[i], m_part_len[i]);
  }

  void* ws = nullptr;
  const uint32_t size = m_api_p->WorkSpaceGet(&ws);
  // Four DUTs of four pages; a page longer than 2112 bytes needs more.
  uint64_t need = uint64_t{MAX_SOCKET_NUM} * kTablePages * m_page_sz_bytes;
  if (need < kMinWorkSpace) need = kMinWorkSpace;
  if (ws == nullptr || size < need) {
    Raise(ALG_ERR_WORKSPACE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
    return;
  }
  m_bbt_p = static_cast<unsigned char*>(ws);
}

unsigned char* BBMgr_SG_BBT_MPF::TablePage(int dut, int copy, int page) const {
  return m_bbt_p + (size_t{kTablePages} * dut + 2 * copy + page) * m_page_sz_bytes;
}

void BBMgr_SG_BBT_MPF::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_bbt_p == nullptr) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (int copy = 0; copy < 2; ++copy) {
      unsigned char* p = TablePage(d, copy, 0);
      memset(p, 0x00, kPresetZeroBytes);
      memset(p + kPresetZeroBytes, 0xFF, 2 * size_t{m_page_sz_bytes} - kPresetZeroBytes);
    }
  }
}

int64_t BBMgr_SG_BBT_MPF::TopGoodBlock(int dut, uint32_t logical) const {
  // Down from the logical block: count the listed bad blocks between p and
  // the last block looked at, step down by that many, until none is left.
  const BadBlkTable* list = m_bad_blk_list[dut];
  const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[dut] : 0;
  int64_t p = logical;
  int64_t limit = int64_t{m_dev_blocks} - 1;
  for (;;) {
    uint32_t c = 0;
    for (uint32_t j = 0; j < cnt; ++j) {
      const int64_t b = list[j].dwBadBlk;
      if (b >= p && b <= limit) ++c;
    }
    if (c == 0) break;
    limit = p - 1;
    p -= c;
  }
  return p >= 0 ? p : -1;
}

bool BBMgr_SG_BBT_MPF::FreeTableBlocks(int dut) {
  uint32_t* map = m_blk_map[dut];
  const uint32_t bbt0 = map[m_dev_blocks - 1], bbt1 = map[m_dev_blocks - 2];
  bool clash = false;
  for (uint32_t l = 0; l < m_dev_blocks - 2; ++l) {
    if (map[l] == partmap::kUnmapped || (map[l] != bbt0 && map[l] != bbt1)) continue;
    map[l] = partmap::kUnmapped;
    for (uint32_t i = 0; i < kParts; ++i) {
      if (m_part_start[i] == partmap::kUnusedPartition) continue;
      if (l >= m_part_start[i] && uint64_t{l} < uint64_t{m_part_start[i]} + m_part_len[i]) clash = true;
    }
  }
  return clash;
}

void BBMgr_SG_BBT_MPF::BuildTables(int dut) {
  for (int copy = 0; copy < 2; ++copy)
    BBMgr_SG_BBT::TablePagesFill(TablePage(dut, copy, 0), TablePage(dut, copy, 1), copy, m_bad_blk_list[dut],
                                 m_bad_blk_cnt[dut], m_mainarea_sz_bytes, m_page_sz_bytes);
}

bool BBMgr_SG_BBT_MPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;

  partmap::Layout l{};
  l.count = kParts;
  l.stride = kParts;
  l.start = m_part_start;
  l.end = m_part_end;
  l.len = m_part_len;
  l.badCnt = &m_part_bad_cnt[0][0];
  l.startMarksUnused = true;
  l.shortMsg = "Not enough blocks in partition %d on DUT%d \n";
  l.file = kFile;
  partmap::MapBlocks(*this, m_blk_map, l);
  if (m_dev_blocks < 2) return false;

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] == nullptr) continue;
    for (uint32_t logical : {m_dev_blocks - 1, m_dev_blocks - 2}) {
      const int64_t p = TopGoodBlock(d, logical);
      m_top_phys[d] = p >= 0 ? static_cast<uint32_t>(p) : partmap::kUnmapped;
      m_blk_map[d][logical] = m_top_phys[d];
    }
    if (FreeTableBlocks(d)) {
      char msg[80];
      snprintf(msg, sizeof msg, "Not enough good blocks for the bad block table on Skt%d",
               SocketNumChange(d + 1));
      DutUnusable(d, msg);  // goes on whatever the host answers
    }
  }

  if (m_bbt_p != nullptr) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) BuildTables(d);
  }
  return false;
}

void BBMgr_SG_BBT_MPF::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  partmap::Translate(*this, m_blk_map, logical, physical);
}

uint32_t BBMgr_SG_BBT_MPF::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t BBMgr_SG_BBT_MPF::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_SG_BBT_MPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                   ImagePageInfo& info) {
  if (uint64_t{block} + 2 < m_dev_blocks || block >= m_dev_blocks || page >= 2 || m_bbt_p == nullptr) {
    partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
    return;
  }
  const int copy = block == m_dev_blocks - 1 ? 0 : 1;
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    // A DUT with no good block left for the copy gets nothing.
    const bool placed = !partmap::Unmapped(*this, partmap::MapEntry(*this, m_blk_map, d, block));
    data[d] = placed ? TablePage(d, copy, static_cast<int>(page)) : nullptr;
  }
}

void BBMgr_SG_BBT_MPF::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                       ImagePageInfo& info) {
  partmap::PageDataGetRead(*this, m_blk_map, block, page, data, info);
}

#include "schemes/partition/BBMgr_MBBS_MPF.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_MBBS_MPF, 243, "Multi bad block scheme multi partition style", "BBMgr_MBBS_MPF");

namespace {

const char kFile[] = "BBMgr_MBBS_MPF";

// The mark table needs room for entry 5 and the end code behind it.
constexpr uint32_t kMarkTableMin = 7;

uint32_t Clip(uint32_t index) {
  return index < QmpPartitionScheme::kParts ? index : QmpPartitionScheme::kParts - 1;
}

}  // namespace

BBMgr_MBBS_MPF::BBMgr_MBBS_MPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_bbs_part{0, 1},
      m_bad_flag_p{nullptr, nullptr, nullptr, nullptr},
      m_part_gap{} {
  m_file_name = kFile;
}

BBMgr_MBBS_MPF::~BBMgr_MBBS_MPF() {
  plat::DebugPrintf("BBMgr_MBBS_MPF: dtor\n");
  partmap::FreeMaps(*this, m_blk_map);
  for (unsigned char*& f : m_bad_flag_p) {
    if (f != nullptr) m_api_p->MemFree(f);
    f = nullptr;
  }
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
}

void BBMgr_MBBS_MPF::ReadPartitions(BadBlockMgr& s, const char* file, uint32_t start[kParts],
                                    uint32_t end[kParts], uint32_t len[kParts], uint32_t size[kParts],
                                    bool debug) {
  char name[48];
  for (uint32_t i = 0; i < kParts; ++i) {
    uint32_t st = 0;
    uint32_t ln = 0;
    uint32_t sz = 0;
    snprintf(name, sizeof name, "ALG_MBBS: Partition %u Start", i);
    bool found = s.m_api_p->SFValueGet(name, &st) != 0;
    if (found) {
      snprintf(name, sizeof name, "ALG_MBBS: Partition %u Length", i);
      found = s.m_api_p->SFValueGet(name, &ln) != 0;
    }
    if (found) {
      snprintf(name, sizeof name, "ALG_MBBS: Partition %u Size", i);
      found = s.m_api_p->SFValueGet(name, &sz) != 0;
    }
    if (found) {
      if (ln > sz) {
        partmap::RaiseParameter(s, __LINE__, file, "Partition size too small for data.");
        return;
      }
      // Counted in 64 bits so that a huge Start + Size cannot wrap past the
      // check; an unused predecessor (-1, -1) always fails it.
      if (i >= 2 && uint64_t{start[i - 1]} + size[i - 1] > st) {
        partmap::RaiseParameter(s, __LINE__, file, "Partition overlap.");
        return;
      }
      partmap::CheckOnDevice(s, __LINE__, file, i, st, sz == 0 ? partmap::kNoEnd : uint64_t{st} + sz - 1, ln);
      start[i] = st;
      len[i] = ln;
      size[i] = sz;
      end[i] = st + sz - 1;
    } else {
      start[i] = end[i] = len[i] = size[i] = partmap::kUnusedPartition;
    }
    if (debug)
      plat::DebugPrintf("Partition %u Start 0x%X Length 0x%X Size 0x%X\n", i, start[i], len[i], size[i]);
  }
}

void BBMgr_MBBS_MPF::DeselectGaps(BadBlockMgr& s, const uint32_t start[kParts], const uint32_t len[kParts],
                                  uint32_t gap[kParts]) {
  // Partitions 0 to n used and the rest unused, in ascending order, is the
  // layout this follows. Other layouts take the nearest used partition below
  // as the predecessor and deselect the tail only behind the last used one;
  // overlaps deselect nothing, and nothing outside the device is touched.
  auto used = [&](int i) { return start[i] != partmap::kUnusedPartition; };
  auto imageEnd = [&](int i) { return int64_t{start[i]} + int64_t{len[i]}; };
  auto usedAbove = [&](int i) {
    for (int k = i + 1; k < static_cast<int>(kParts); ++k) {
      if (used(k)) return true;
    }
    return false;
  };
  const int64_t dev = s.m_dev_blocks;
  for (int i = static_cast<int>(kParts) - 1; i >= 0; --i) {
    int64_t g = 0;
    if (used(i)) {
      if (i == static_cast<int>(kParts) - 1 && imageEnd(i) != dev) partmap::DeselectDown(s, imageEnd(i), dev);
      int pred = i - 1;
      while (pred >= 0 && !used(pred)) --pred;
      const int64_t st = start[i];
      g = pred >= 0 ? st - imageEnd(pred) : st;
      if (g > 0) partmap::DeselectDown(s, st - g, st);
    } else if (i > 0 && used(i - 1) && !usedAbove(i)) {
      g = dev - imageEnd(i - 1);
      if (g > 0) partmap::DeselectDown(s, imageEnd(i - 1), dev);
    }
    gap[i] = g > 0 ? static_cast<uint32_t>(g) : 0;
    s.m_api_p->SectorEnableCommit();
  }
}

void BBMgr_MBBS_MPF::ReportShort(BadBlockMgr& s, uint32_t index, int dut) {
  char msg[96];
  snprintf(msg, sizeof msg, "Not enough blocks in partition %d on SKT %d \n", static_cast<int>(index),
           SocketNumChange(dut + 1));
  s.m_api_p->EvtLogWrite(msg);
  s.m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1);
}

void BBMgr_MBBS_MPF::SkipPartition(BadBlockMgr& s, int dut, uint32_t index, uint32_t start, uint32_t end,
                                   uint32_t len, uint32_t size, uint32_t* map, const char* file) {
  const BadBlkTable* list = s.m_bad_blk_list[dut];
  const uint32_t cnt = list != nullptr ? s.m_bad_blk_cnt[dut] : 0;
  uint32_t bad = 0;
  for (uint32_t i = 0; i < cnt; ++i) {
    if (start <= list[i].dwBadBlk && list[i].dwBadBlk <= end) ++bad;
  }
  if (bad > size - len) ReportShort(s, index, dut);
  if (end >= s.m_dev_blocks) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, file, "assert failed: endPart<m_dev_blocks");
    return;
  }
  if (static_cast<int32_t>(start) < 0) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, file, "assert failed: logBlock>=0");
    return;
  }
  if (map == nullptr || start > end) return;
  uint32_t k = 0;
  while (k < cnt && list[k].dwBadBlk < start) ++k;
  // end is below the device's block count, so p cannot wrap.
  uint32_t p = start;
  for (uint32_t lb = start; lb <= end; ++lb) {
    while (k < cnt && list[k].dwBadBlk == p) {
      ++p;
      ++k;
    }
    // No good block left inside the partition: the block stays unmapped and
    // never lands on the next partition or past the device.
    map[lb] = p <= end ? p : partmap::kUnmapped;
    ++p;
  }
}

void BBMgr_MBBS_MPF::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitions(*this, kFile, m_part_start, m_part_end, m_part_len, m_part_size, false);
  // Without a partition in use nothing is mapped: the job would pass with
  // no image block on any device.
  bool used = false;
  for (uint32_t i = 0; i < kParts; ++i) used = used || m_part_start[i] != partmap::kUnusedPartition;
  if (!used) {
    partmap::RaiseParameter(*this, __LINE__, kFile,
                            "No partition is set: \"ALG_MBBS: Partition N Start\", \"Length\" and \"Size\" "
                            "place the image; set them for at least one partition.");
    return;
  }

  char name[40];
  for (uint32_t j = 0; j < 2; ++j) {
    m_bbs_part[j] = j;
    snprintf(name, sizeof name, "ALG_MBBS: BBS %u partition", j);
    m_api_p->SFValueGet(name, &m_bbs_part[j]);
    m_api_p->SectorEnableCommit();
  }

  DeselectGaps(*this, m_part_start, m_part_len, m_part_gap);

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] == nullptr) {
      m_blk_map[d] = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4u));
      if (m_blk_map[d] != nullptr) memset(m_blk_map[d], 0xFF, size_t{m_dev_blocks} * 4u);
    }
    if (m_bad_flag_p[d] == nullptr) {
      m_bad_flag_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_dev_blocks));
      if (m_bad_flag_p[d] != nullptr) memset(m_bad_flag_p[d], 0, m_dev_blocks);
    }
  }

  if (m_special_bbmark_p == nullptr) {
    const uint32_t entries = m_spare_sz_bytes < kMarkTableMin ? kMarkTableMin : m_spare_sz_bytes;
    partmap::BuildMarkTable(*this, m_special_bbmark_p, entries, kFile);
  }
}

void BBMgr_MBBS_MPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
}

bool BBMgr_MBBS_MPF::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) MapBlocks();
  return stop;
}

int BBMgr_MBBS_MPF::HasSpecialBBmark() {
  return 1;
}

bool BBMgr_MBBS_MPF::BBMDisturbBlankCheck() {
  return true;
}

void BBMgr_MBBS_MPF::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] != nullptr) memset(m_blk_map[d], 0xFF, size_t{m_dev_blocks} * 4u);
    unsigned char* flag = m_bad_flag_p[d];
    if (flag != nullptr) {
      memset(flag, 0, m_dev_blocks);
      const BadBlkTable* list = m_bad_blk_list[d];
      const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        if (list[i].dwBadBlk < m_dev_blocks) flag[list[i].dwBadBlk] = 1;
      }
    }
    MapBlocks_Branch1(d, 0, m_bbs_part[0]);
    MapBlocks_Branch2(d, m_bbs_part[0] + 1, m_bbs_part[1]);
    MapBlocks_Branch3(d, m_bbs_part[1] + 1);
  }
}

bool BBMgr_MBBS_MPF::FixedPartition(uint32_t a) const {
  return a < kParts && m_part_start[a] != partmap::kUnusedPartition;
}

void BBMgr_MBBS_MPF::MapBlocks_Branch1(int dut, uint32_t first, uint32_t last) {
  uint32_t* map = m_blk_map[dut];
  const unsigned char* flag = m_bad_flag_p[dut];
  if (map == nullptr || flag == nullptr || first > last || first >= kParts) return;
  // Settings of 16 or more name no partition: the run ends at the last one.
  // An unused partition inside the run has no blocks to walk.
  for (uint32_t a = first; a <= Clip(last); ++a) {
    if (!FixedPartition(a)) continue;
    const uint32_t start = m_part_start[a];
    const uint32_t end = m_part_end[a];
    bool anyGood = false;
    if (end >= start) {
      for (uint32_t b = start; b <= end && b < m_dev_blocks; ++b) {
        map[b] = partmap::kUnmapped;
        if (flag[b] == 0) {
          map[b] = b;
          anyGood = true;
        }
      }
    }
    if (!anyGood) {
      ReportShort(*this, a, dut);
      return;
    }
  }
}

void BBMgr_MBBS_MPF::MapBlocks_Branch2(int dut, uint32_t first, uint32_t last) {
  uint32_t* map = m_blk_map[dut];
  const unsigned char* flag = m_bad_flag_p[dut];
  if (map == nullptr || flag == nullptr || first > last || first >= kParts) return;
  for (uint32_t a = first; a <= Clip(last); ++a) {
    if (!FixedPartition(a)) continue;
    const uint32_t start = m_part_start[a];
    const uint32_t end = m_part_end[a];
    bool anyGood = false;
    if (end >= start) {
      // Pairs stay inside the partition and the device: the lone last block
      // of an odd-sized partition is judged and written on its own.
      for (uint64_t b = start; b <= end && b < m_dev_blocks; b += 2) {
        const bool second = b + 1 <= end && b + 1 < m_dev_blocks;
        const bool good = flag[b] == 0 && (!second || flag[b + 1] == 0);
        map[b] = good ? static_cast<uint32_t>(b) : partmap::kUnmapped;
        if (second) map[b + 1] = good ? static_cast<uint32_t>(b + 1) : partmap::kUnmapped;
        anyGood = anyGood || good;
      }
    }
    if (!anyGood) {
      ReportShort(*this, a, dut);
      return;
    }
  }
}

void BBMgr_MBBS_MPF::MapBlocks_Branch3(int dut, uint32_t first) {
  for (uint32_t a = first; a < kParts; ++a) {
    if (m_part_start[a] == partmap::kUnusedPartition) continue;
    SkipPartition(*this, dut, a, m_part_start[a], m_part_end[a], m_part_len[a], m_part_size[a],
                  m_blk_map[dut], kFile);
  }
}

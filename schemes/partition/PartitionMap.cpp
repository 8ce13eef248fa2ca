#include "schemes/partition/PartitionMap.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"

namespace partmap {

namespace {

void ReportShort(BadBlockMgr& s, const Layout& l, uint32_t partition, int dut) {
  char msg[96];
  snprintf(msg, sizeof msg, l.shortMsg, static_cast<int>(partition), BadBlockMgr::SocketNumChange(dut + 1));
  s.m_api_p->EvtLogWrite(msg);
  s.m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1);
}

// Walks one partition on one DUT: logical blocks start..end onto the good
// blocks from start on. list[k] is the DUT's first listed block not below
// start; the invariant list[k] >= p holds throughout because the list is
// ascending.
void WalkPartition(uint32_t* map, const BadBlockMgr::BadBlkTable* list, uint32_t cnt, uint32_t start,
                   uint32_t end, const Layout& l) {
  uint32_t k = 0;
  while (k < cnt && list[k].dwBadBlk < start) ++k;
  const bool paired = l.paired && start <= l.pairStart && l.pairEnd <= end;
  uint32_t p = start;
  // end is below the device's block count, so lb + 2 cannot wrap.
  for (uint32_t lb = start; lb <= end;) {
    if (paired && lb >= l.pairStart && lb < l.pairEnd) {
      // A pair is skipped whole when either of its blocks is bad; pairs
      // follow p and are not aligned to even block numbers.
      while (k < cnt && (list[k].dwBadBlk == p || list[k].dwBadBlk == p + 1)) {
        while (k < cnt && (list[k].dwBadBlk == p || list[k].dwBadBlk == p + 1)) ++k;
        p += 2;
      }
      map[lb] = p;
      map[lb + 1] = p + 1;
      p += 2;
      lb += 2;
      continue;
    }
    while (k < cnt && list[k].dwBadBlk == p) {
      ++p;
      ++k;
    }
    map[lb] = p;
    ++p;
    ++lb;
  }
}

}  // namespace

void MapBlocks(BadBlockMgr& s, uint32_t* const map[4], const Layout& l) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    uint32_t* m = map[d];
    if (m != nullptr) {
      for (uint32_t b = 0; b < s.m_dev_blocks; ++b) m[b] = kUnmapped;
    }
    uint32_t* badCnt = l.badCnt + size_t{l.stride} * static_cast<size_t>(d);
    for (uint32_t j = 0; j < l.stride; ++j) badCnt[j] = 0;

    const BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? s.m_bad_blk_cnt[d] : 0;

    for (uint32_t j = 0; j < l.count; ++j) {
      const uint32_t start = l.start[j];
      const uint32_t end = l.end[j];
      if (l.startMarksUnused && start == kUnusedPartition) continue;

      uint32_t bad = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        const uint32_t b = list[i].dwBadBlk;
        if (start <= b && b <= end) ++bad;
      }
      badCnt[j] = bad;

      // Spare blocks counted in signed 64 bits: a Length larger than the
      // partition leaves a negative reserve, which every DUT falls short of.
      const int64_t spare = int64_t{end} - int64_t{start} + 1 - int64_t{l.len[j]};
      bool reported = false;
      if (int64_t{bad} > spare) {
        ReportShort(s, l, j, d);
        reported = true;
      }

      if (end >= s.m_dev_blocks) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, l.file, "assert failed: endPart<m_dev_blocks");
        return;
      }
      if (static_cast<int32_t>(start) < 0) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, l.file, "assert failed: logBlock>=0");
        return;
      }
      if (static_cast<int32_t>(start) > static_cast<int32_t>(end) || m == nullptr) continue;

      WalkPartition(m, list, cnt, start, end, l);

      // Image blocks that found no good block inside the partition are
      // unmapped, so they never land on the next partition's blocks or past
      // the device. Without a shortage report (pairs can need more blocks
      // than the count shows) the DUT is reported here.
      const uint64_t imageEnd = uint64_t{start} + l.len[j];
      const uint64_t last = imageEnd <= uint64_t{end} + 1 ? imageEnd : uint64_t{end} + 1;
      bool unplaced = false;
      for (uint64_t lb = start; lb < last; ++lb) {
        if (m[lb] > end) {
          m[lb] = kUnmapped;
          unplaced = true;
        }
      }
      if (unplaced && !reported) ReportShort(s, l, j, d);
    }
  }
}

void Translate(const BadBlockMgr& s, uint32_t* const map[4], uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) physical[d] = MapEntry(s, map, d, logical);
}

bool UnmappedEverywhere(const BadBlockMgr& s, uint32_t* const map[4], uint32_t logical) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (!Unmapped(s, MapEntry(s, map, d, logical))) return false;
  }
  return true;
}

bool UnmappedOnActiveDut(const BadBlockMgr& s, uint32_t* const map[4], uint32_t logical) {
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) != 0 && Unmapped(s, MapEntry(s, map, d, logical))) return true;
  }
  return false;
}

void PageDataGet(BadBlockMgr& s, uint32_t* const map[4], uint32_t block, uint32_t page,
                 BadBlockMgr::DATA_MODE_E& mode, unsigned char* data[4], ImagePageInfo& info) {
  if (UnmappedEverywhere(s, map, block)) {
    mode = BadBlockMgr::DATA_MODE_COMMON;
    for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) data[d] = nullptr;
    return;
  }
  s.BadBlockMgr::PageDataGet(block, page, mode, data, info);
  LeaveOutUnmapped(s, map, block, mode, data);
}

void PageDataGetRead(BadBlockMgr& s, uint32_t* const map[4], uint32_t block, uint32_t page,
                     unsigned char*& data, ImagePageInfo& info) {
  if (UnmappedOnActiveDut(s, map, block)) {
    data = nullptr;
    return;
  }
  s.BadBlockMgr::PageDataGetRead(block, page, data, info);
}

void LeaveOutUnmapped(const BadBlockMgr& s, uint32_t* const map[4], uint32_t logical,
                      BadBlockMgr::DATA_MODE_E& mode, unsigned char* data[4]) {
  unsigned missing = 0;
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (Unmapped(s, MapEntry(s, map, d, logical))) missing |= 1u << d;
  }
  if (missing == 0) return;
  if (missing == 0xF) {
    mode = BadBlockMgr::DATA_MODE_COMMON;
    for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) data[d] = nullptr;
    return;
  }
  unsigned char* common = data[0];
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (mode == BadBlockMgr::DATA_MODE_COMMON) data[d] = common;
    if ((missing & (1u << d)) != 0) data[d] = nullptr;
  }
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
}

void AllocMaps(BadBlockMgr& s, uint32_t* map[4]) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (map[d] != nullptr) continue;
    map[d] = static_cast<uint32_t*>(s.m_api_p->MemAlloc(s.m_dev_blocks * 4u));
    // Unmapped until the first power-up builds the map.
    if (map[d] != nullptr) {
      for (uint32_t b = 0; b < s.m_dev_blocks; ++b) map[d][b] = kUnmapped;
    }
  }
}

void FreeMaps(BadBlockMgr& s, uint32_t* map[4]) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (map[d] != nullptr) s.m_api_p->MemFree(map[d]);
    map[d] = nullptr;
  }
}

void DeselectDown(BadBlockMgr& s, int64_t lo, int64_t hi) {
  if (lo < 0) lo = 0;
  if (hi > int64_t{s.m_dev_blocks}) hi = s.m_dev_blocks;
  for (int64_t b = hi - 1; b >= lo; --b) s.m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 0);
}

void BuildMarkTable(BadBlockMgr& s, unsigned short*& table, uint32_t entries, const char* file) {
  constexpr unsigned short kGoodIfWordFF = 1;
  constexpr unsigned short kGoodIfLowByteFF = 3;
  constexpr unsigned short kGoodIfFirstByteFF = 5;
  constexpr unsigned short kEnd = 15;

  table = static_cast<unsigned short*>(s.m_api_p->MemAlloc(entries * 2u));
  if (table != nullptr) {
    for (uint32_t i = 0; i + 1 < entries; ++i) table[i] = 0;
    table[entries - 1] = kEnd;
  }
  uint32_t valid = 0;
  uint32_t offset = 0;
  uint32_t masks = 0;
  s.m_api_p->SFValueGet("Special BB Mark Valid", &valid);
  s.m_api_p->SFValueGet("Bad Block Marker Offset", &offset);
  s.m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
  if (table == nullptr) return;

  unsigned short code;
  if (s.m_dev_word_size == 1) {
    code = kGoodIfLowByteFF;
  } else if (s.m_dev_word_size == 2) {
    code = kGoodIfWordFF;
    if (valid != 0 && masks == 1) code = kGoodIfLowByteFF;
    if (valid != 0 && masks == 2) code = kGoodIfFirstByteFF;
  } else {
    RaiseParameter(s, __LINE__, file, "device data width specified niether 16 nor 8!?");
    return;
  }
  table[0] = code;
  if (s.m_mainarea_sz_bytes == 512) table[5] = code;
  if (valid != 0 && offset < entries - 1) table[offset] = code;
}

const char* QmpSettingName(const char* field, uint32_t n) {
  static const struct Names {
    char text[3][16][28];
    Names() {
      static const char* const kFields[3] = {"Start", "End", "Length"};
      for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < 16; ++i)
          snprintf(text[f][i], sizeof text[f][i], "QMP Partition %d %s", i + 1, kFields[f]);
      }
    }
  } names;
  if (n < 1 || n > 16) return nullptr;
  const int f = strcmp(field, "Start") == 0 ? 0 : strcmp(field, "End") == 0 ? 1 : 2;
  return names.text[f][n - 1];
}

void RaiseParameter(BadBlockMgr& s, unsigned short line, const char* file, const char* message) {
  if (s.m_api_p != nullptr) s.m_api_p->ExceptionThrow(ALG_ERR_PARAMETER, line, file, message);
  ExcErrorMsg(ALG_ERR_PARAMETER, line, file, message);
}

void RaiseOffDevice(BadBlockMgr& s, unsigned short line, const char* file, const char* lead, uint32_t number,
                    uint64_t start, uint64_t end, uint64_t len) {
  char msg[256];
  const uint64_t blocks = s.m_dev_blocks;
  const unsigned long long last = blocks == 0 ? 0 : blocks - 1;
  int n = 0;
  if (lead != nullptr) n = snprintf(msg, sizeof msg, "%s ", lead);
  if (n < 0 || static_cast<size_t>(n) >= sizeof msg) n = 0;
  if (end == kNoEnd) {
    snprintf(msg + n, sizeof msg - n,
             "Partition %u (Start %llu, Length %llu) reaches past the device's last block %llu.",
             static_cast<unsigned>(number), static_cast<unsigned long long>(start),
             static_cast<unsigned long long>(len), last);
  } else {
    snprintf(msg + n, sizeof msg - n,
             "Partition %u (Start %llu, End %llu, Length %llu) reaches past the device's last block %llu.",
             static_cast<unsigned>(number), static_cast<unsigned long long>(start),
             static_cast<unsigned long long>(end), static_cast<unsigned long long>(len), last);
  }
  RaiseParameter(s, line, file, msg);
}

void CheckOnDevice(BadBlockMgr& s, unsigned short line, const char* file, uint32_t number, uint64_t start,
                   uint64_t end, uint64_t len) {
  const uint64_t blocks = s.m_dev_blocks;
  // An empty partition may sit on the block count (start = end + 1).
  const bool endPast = end != kNoEnd && end >= blocks;
  if (!endPast && start <= blocks && start + len <= blocks) return;
  RaiseOffDevice(s, line, file, nullptr, number, start, end, len);
}

void CheckOnDevice(BadBlockMgr& s, unsigned short line, const Layout& l) {
  for (uint32_t j = 0; j < l.count; ++j) {
    if (l.startMarksUnused && l.start[j] == kUnusedPartition) continue;
    CheckOnDevice(s, line, l.file, l.firstNumber + j, l.start[j], l.end[j], l.len[j]);
  }
}

}  // namespace partmap

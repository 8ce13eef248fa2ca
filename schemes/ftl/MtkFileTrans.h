// The operations the MTK file-translation schemes share, over a scheme class
// S with their members (m_PartStart .. m_BadBlksInRegion). S::kFdm45 selects
// the FDM 4.5 variant with its "MRFlag" and "Max blocks" settings, "Version"
// and "Feature set".
//
// Layout: code partitions at the front, each logical block on the next good
// block; then the file-system area of R regions of 256 blocks, each with a
// pattern block and up to 244 data blocks, which the image's FS block table
// places region by region.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/ftl/MtkEcc.h"

namespace mtk {

constexpr uint32_t kUnused = 0xFFFFFFFFu;
constexpr uint32_t kRegionBlocks = 256;
constexpr uint32_t kRegionData = 244;
constexpr int kParts = 16;

inline bool Listed(const BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t b) {
  for (uint32_t i = 0; i < n; ++i) {
    if (list[i].dwBadBlk == b) return true;
  }
  return false;
}

// The skip rule from start: start + k moved up past the listed blocks in
// [start, result], without a device-end check.
inline uint64_t SkipFrom(const BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t start, uint32_t k) {
  uint64_t p = uint64_t{start} + k;
  uint64_t counted = 0;
  for (;;) {
    uint64_t bad = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (list[i].dwBadBlk >= start && list[i].dwBadBlk <= p) ++bad;
    }
    if (bad == counted) return p;
    p += bad - counted;
    counted = bad;
  }
}

inline uint32_t Clip(uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

template <class S>
uint32_t TagFlag(const S& s, int i) {
  if constexpr (S::kFdm45) {
    return s.m_PartMRFlag[i];
  } else {
    return s.m_PartMFlag[i];
  }
}

// The legacy code layout: every scheme 99, and FDM 4.5 with "Feature set" bit 0.
template <class S>
bool Legacy(const S& s) {
  if constexpr (S::kFdm45) {
    return (s.m_FeatureSet & 1u) != 0;
  } else {
    return true;
  }
}

template <class S>
void SchemeInitialize(S& s, const char* file) {
  s.BadBlockMgr::Initialize();
  const uint32_t dev = s.m_dev_blocks;
  // Without an FS partition the whole device is code area.
  s.m_FS_Start = dev;
  bool found = false;
  char name[64];
  for (int i = 0; i < kParts; ++i) {
    auto get = [&](const char* what, uint32_t* v) {
      snprintf(name, sizeof name, "MTK Partition %d %s", i + 1, what);
      s.SFValueGetPrivate(name, v, __LINE__, file);
    };
    get("Start", &s.m_PartStart[i]);
    get("Size", &s.m_PartSize[i]);
    get("CodeFlag", &s.m_PartCodeFlag[i]);
    if constexpr (S::kFdm45) {
      get("MRFlag", &s.m_PartMRFlag[i]);
      get("Max blocks", &s.m_PartMaxBlocks[i]);
    } else {
      get("MFlag", &s.m_PartMFlag[i]);
    }
    if (s.m_PartStart[i] > dev && s.m_PartStart[i] != kUnused) {
      ExcErrorMsg(ALG_ERR_PARAMETER, __LINE__, file, "Partition Address exceeds device size.");
      return;
    }
    if (found || s.m_PartCodeFlag[i] != 0) continue;
    found = true;
    if (s.m_PartStart[i] == kUnused) {
      s.m_FS_Start = dev;
      s.m_HasFS = 0;
    } else {
      s.m_FS_Start = s.m_PartStart[i];
      s.m_HasFS = 1;
      s.m_region_num = s.m_PartSize[i] / kRegionBlocks;
      s.m_Codepart_num = static_cast<uint32_t>(i);
      if constexpr (S::kFdm45) {
        s.m_logical_blk_num = s.m_PartMaxBlocks[i];
      } else {
        s.m_logical_blk_num = s.m_PartMFlag[i];
      }
    }
    if constexpr (!S::kFdm45) {
      plat::DebugPrintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n",
                        static_cast<int>(s.m_region_num), static_cast<int>(s.m_logical_blk_num),
                        static_cast<int>(s.m_Codepart_num));
    }
  }
  if constexpr (S::kFdm45) {
    s.SFValueGetPrivate("Version", &s.m_Version, __LINE__, file);
    s.SFValueGetPrivate("Feature set", &s.m_FeatureSet, __LINE__, file);
  }
  // The FS area's regions, and its data blocks with the pattern blocks
  // behind them, must lie on the device: the walks over them run to the
  // settings' values (near 2^32 they ran for minutes).
  if (s.m_HasFS != 0) {
    const uint32_t fs = s.m_Codepart_num;
    const uint64_t f = s.m_FS_Start;
    if (f + s.m_PartSize[fs] > dev || f + s.m_logical_blk_num + s.m_region_num > dev) {
      char msg[160];
      snprintf(msg, sizeof msg,
               "FS partition %u (Start %u, Size %u, %u FS blocks) reaches past the device's last block %u.",
               fs + 1, s.m_FS_Start, s.m_PartSize[fs], s.m_logical_blk_num, dev - 1);
      ExcErrorMsg(ALG_ERR_PARAMETER, __LINE__, file, msg);
      return;
    }
  }

  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (s.m_BlkMap[d] == nullptr) {
      s.m_BlkMap[d] = static_cast<uint32_t*>(s.m_api_p->MemAlloc(dev * 4));
      if (s.m_BlkMap[d] == nullptr) {
        ExcErrorMsg(ALG_ERR_PARAMETER, __LINE__, file, "Malloc is not successful.");
        return;
      }
      memset(s.m_BlkMap[d], 0xFF, size_t{dev} * 4);
    }
    if (s.m_PageBuf[d] == nullptr) {
      s.m_PageBuf[d] = new unsigned char[s.m_pagebuf_sz_bytes];
      memset(s.m_PageBuf[d], 0xFF, s.m_pagebuf_sz_bytes);
    }
    if (s.m_HasFS != 0 && s.m_BadBlksInRegion[d] == nullptr) {
      s.m_BadBlksInRegion[d] = new uint32_t[s.m_region_num > 0 ? s.m_region_num : 1]();
    }
  }
  if (s.m_HasFS == 0) return;

  const uint32_t f = s.m_FS_Start, l = s.m_logical_blk_num, r = s.m_region_num;
  for (uint32_t i = 0; i < s.m_Codepart_num; ++i) {
    if (s.m_PartStart[i] < dev) s.m_api_p->SectorEnableSet(1, s.m_PartStart[i], 1);
  }
  for (uint32_t k = 0; k < r; ++k) s.m_api_p->SectorEnableSet(1, f + l + k, 1);
  // With no code partition in front of the FS area nothing lies between.
  uint32_t end = f;
  if (s.m_Codepart_num > 0) {
    const uint32_t last = s.m_Codepart_num - 1;
    end = s.m_PartStart[last] + s.m_PartSize[last];
  }
  for (uint32_t b = end; b < f; ++b) s.m_api_p->SectorEnableSet(1, b, 0);
  if constexpr (!S::kFdm45) {
    plat::DebugPrintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(end), static_cast<int>(f));
  }
  for (uint64_t b = uint64_t{f} + l + r; b < dev; ++b)
    s.m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 0);
  if constexpr (!S::kFdm45) {
    plat::DebugPrintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(f + l + r), static_cast<int>(dev));
  }
  s.m_api_p->SectorEnableCommit();
}

template <class S>
void SchemeTranslate(S& s, uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    const uint32_t p =
        (s.m_BlkMap[d] != nullptr && logical < s.m_dev_blocks) ? s.m_BlkMap[d][logical] : kUnused;
    if (p == kUnused) {
      plat::DebugPrintf("unused %d blk in %d has called\n", static_cast<int>(logical), d);
      physical[d] = s.m_dev_blocks - 1;
    } else {
      physical[d] = p;
    }
  }
}

template <class S>
bool SchemeNotify(S& s) {
  if (s.BadBlockMgr::BadBlocksReadNotify()) return true;
  const uint32_t f = s.m_FS_Start, l = s.m_logical_blk_num, r = s.m_region_num;
  bool stop = false;
  char line[128];
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    const BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[d];
    const uint32_t cnt = s.m_bad_blk_cnt[d];
    const int skt = BadBlockMgr::SocketNumChange(d + 1);
    line[0] = '\0';
    if (cnt > s.m_blk_bad_max) {
      snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
               static_cast<int>(cnt), skt, static_cast<int>(s.m_blk_bad_max));
    } else if (s.m_HasFS != 0) {
      uint32_t n = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        const uint64_t b = list[i].dwBadBlk;
        if (b >= f && b < uint64_t{f} + uint64_t{kRegionBlocks} * r) ++n;
      }
      // Signed: more FS blocks than the regions offer leave no allowance.
      const int64_t allowed = int64_t{kRegionData} * r - l;
      if (int64_t{n} > allowed) {
        snprintf(line, sizeof line,
                 "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                 static_cast<int>(n), skt, static_cast<int>(allowed));
      }
    }
    if (line[0] == '\0' && Legacy(s) && s.m_HasFS != 0 && s.m_Codepart_num > 0) {
      // The code partitions must not be pushed into the FS area.
      const uint32_t last = s.m_Codepart_num - 1;
      const uint64_t end = uint64_t{s.m_PartStart[last]} + s.m_PartSize[last];
      if (end > 0 && end <= f && SkipFrom(list, cnt, 0, static_cast<uint32_t>(end - 1)) >= f) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < cnt; ++i) n += list[i].dwBadBlk < f ? 1 : 0;
        snprintf(line, sizeof line,
                 "Found too many bad blocks in code area: %d, on DUT%d, max allowed is %d \n",
                 static_cast<int>(n), skt, static_cast<int>(f - end));
      }
    }
    if (line[0] == '\0') continue;
    s.m_api_p->EvtLogWrite(line);
    if (s.m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0)
      stop = true;
  }
  if (stop) return true;
  s.MapBlocks();
  return false;
}

template <class S>
void SchemeMapBlocks(S& s) {
  const uint32_t dev = s.m_dev_blocks, f = s.m_FS_Start, l = s.m_logical_blk_num, r = s.m_region_num;
  const uint64_t blockBytes = uint64_t{s.m_page_sz_bytes} * s.m_pages_per_blk;
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    uint32_t* map = s.m_BlkMap[d];
    if (map == nullptr) continue;
    const BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[d];
    const uint32_t cnt = s.m_bad_blk_cnt[d];
    for (uint32_t b = 0; b < dev; ++b) map[b] = kUnused;
    auto set = [&](uint64_t logical, uint64_t physical) {
      if (logical < dev) map[logical] = Clip(physical);
    };

    if (Legacy(s)) {
      for (uint32_t b = 0; b < f && b < dev; ++b) set(b, SkipFrom(list, cnt, 0, b));
    } else if constexpr (S::kFdm45) {
      int n = 2;
      while (n < kParts && s.m_PartCodeFlag[n] == 1) ++n;
      int h = 2;
      while (h < n && s.m_PartMaxBlocks[h] == 0) ++h;
      const uint32_t e = h == n ? f : s.m_PartStart[h];
      for (uint32_t b = 0; b < e && b < dev; ++b) set(b, SkipFrom(list, cnt, 0, b));
      auto at = [&](uint64_t logical) { return logical < dev ? map[logical] : kUnused; };
      for (int k = h; k < n; ++k) {
        const uint32_t prevStart = s.m_PartStart[k - 1], prevMax = s.m_PartMaxBlocks[k - 1];
        const uint64_t p = prevMax != 0 ? uint64_t{at(prevStart)} + prevMax
                                        : uint64_t{at(uint64_t{prevStart} + s.m_PartSize[k - 1] - 1)} + 1;
        uint64_t c = p;
        for (uint32_t i = 0; i < s.m_PartSize[k]; ++i) {
          while (c <= 0xFFFFFFFFu && Listed(list, cnt, static_cast<uint32_t>(c))) ++c;
          set(uint64_t{s.m_PartStart[k]} + i, c++);
        }
      }
    }

    if (s.m_HasFS == 0) continue;
    uint32_t* bad = s.m_BadBlksInRegion[d];
    std::vector<uint32_t> capacity(r);
    const uint32_t regions = r;
    uint32_t sum = 0;
    for (uint32_t k = 0; k < regions; ++k) {
      const uint64_t q = uint64_t{f} + uint64_t{kRegionBlocks} * k;
      uint32_t n = 0;
      for (uint32_t i = 0; i < cnt; ++i) n += (list[i].dwBadBlk >= q && list[i].dwBadBlk < q + 256) ? 1 : 0;
      bad[k] = n;
      sum += kRegionData - n;
      capacity[k] = sum;
      if constexpr (!S::kFdm45) {
        plat::DebugPrintf("m_BadBlksInRegion[%d][%d] = %d\n", d, static_cast<int>(k), static_cast<int>(n));
      }
    }
    auto q = [&](uint32_t k) { return static_cast<uint32_t>(uint64_t{f} + uint64_t{kRegionBlocks} * k); };
    auto pattern = [&](uint32_t k) {
      const uint64_t logical = uint64_t{f} + l + k;
      const uint64_t physical = SkipFrom(list, cnt, q(k), 0);
      set(logical, physical);
      if constexpr (!S::kFdm45) {
        plat::DebugPrintf("Make Pattern blk %d ==> %d\n", static_cast<int>(logical),
                          static_cast<int>(physical));
      }
    };
    if (l == 0) {
      for (uint32_t k = 0; k < regions; ++k) pattern(k);
      continue;
    }
    uint32_t c = 0, k = 0;
    for (uint32_t i = 0; i < l; ++i) {
      unsigned char raw[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      void* dst = raw;
      s.m_api_p->ImageBufGet((uint64_t{f} + l + r) * blockBytes + 4 * uint64_t{i}, &dst, 4);
      const uint32_t v = plat::GetLE32(raw);
      uint32_t j = 0;
      for (uint32_t m = 0; m < regions; ++m) j += capacity[m] <= v ? 1 : 0;
      // A value past the last region's capacity stays in the last region.
      if (regions > 0 && j >= regions) j = regions - 1;
      if (j > c) {
        for (uint32_t m = c + 1; m < j; ++m) pattern(m);
        k = 0;
        c = j;
      }
      if (k == 0) pattern(j);
      ++k;
      set(uint64_t{f} + i, SkipFrom(list, cnt, q(j), k));
    }
    for (uint32_t m = c + 1; m < regions; ++m) pattern(m);
  }
}

// Spare area of a built page (see mtk::SpareLayoutFill); a page is large
// with 2048 main words, and pattern pages code their first two sectors.
template <class S>
void SpareFill(S& s, unsigned char* main, unsigned char* spare, bool pattern, uint32_t value, bool second) {
  SpareLayoutFill(main, spare, s.m_spare_sz_bytes, s.m_mainarea_sz == 2048, pattern, pattern, value, second,
                  2);
}

template <class S>
void SchemePageDataGet(S& s, uint32_t block, uint32_t page, BadBlockMgr::DATA_MODE_E& mode,
                       unsigned char* data[4], ImagePageInfo& info) {
  s.BadBlockMgr::PageDataGet(block, page, mode, data, info);
  const uint32_t dev = s.m_dev_blocks, f = s.m_FS_Start, l = s.m_logical_blk_num, r = s.m_region_num;
  const uint32_t m = s.m_mainarea_sz_bytes, bytes = s.m_pagebuf_sz_bytes;
  const uint32_t last = s.m_pages_per_blk - 1;
  bool second = false;
  if constexpr (S::kFdm45) second = s.m_Version == 2;
  const unsigned char* image = data[0];

  enum Kind { kBlock0, kPattern, kList, kSuper, kPartition, kTags, kTable } kind;
  int part = -1;
  uint32_t region = 0;
  if (block == 0 && page == 0) {
    kind = kBlock0;
  } else if (block >= f) {
    if (uint64_t{block} < uint64_t{f} + l || uint64_t{block} >= uint64_t{f} + l + r || page != 0) return;
    kind = kPattern;
    region = block - (f + l);
  } else if (Legacy(s) && block == s.m_PartStart[1] && page == last) {
    kind = kList;
  } else if (!Legacy(s) && block == s.m_PartStart[1] && page <= 2) {
    kind = page == 0 ? kSuper : (page == 1 ? kPartition : kTags);
  } else {
    for (uint32_t i = 0; i < s.m_Codepart_num && i < kParts; ++i) {
      if (s.m_PartStart[i] == block && TagFlag(s, static_cast<int>(i)) == 1 && s.m_PartCodeFlag[i] == 1) {
        part = static_cast<int>(i);
        break;
      }
    }
    if (part < 0) return;
    const uint64_t e = s.m_mainarea_sz / 4, size = s.m_PartSize[part];
    if (uint64_t{page} * e > size) return;
    kind = kTable;
  }

  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = s.m_PageBuf[d];
    const uint32_t* map = s.m_BlkMap[d];
    auto phys = [&](uint64_t x) { return x < dev ? map[x] : kUnused; };
    auto at = [&](uint32_t off, uint32_t v) {
      if (off + 4 <= m) plat::PutLE32(buf + off, v);
    };
    auto tag = [&](uint32_t off, uint32_t flag) {
      if (off + 4 > m) return;
      if (flag == 1) memcpy(buf + off, "ENFB", 4);
      if (S::kFdm45 && flag == 2) memcpy(buf + off, "RESB", 4);
    };
    memset(buf, 0xFF, bytes);
    memcpy(buf, image, bytes);
    bool pattern = false, spare = true;
    uint32_t value = 0;
    switch (kind) {
      case kBlock0:
        for (uint32_t g = 0; g < 8; ++g) {
          for (uint32_t j = 1; j <= 6; ++j) {
            const uint32_t off = 50 + 64 * g + 2 * (j - 1);
            if (off + 2 <= m)
              plat::PutLE16(buf + off, static_cast<uint16_t>(j < s.m_PartSize[0] ? phys(j) : 0));
          }
        }
        break;
      case kPattern:
        pattern = true;
        value = s.m_BadBlksInRegion[d][region] + 12;
        at(64, value);
        at(320, value);
        if constexpr (!S::kFdm45) {
          plat::DebugPrintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", d, static_cast<int>(region),
                            static_cast<int>(s.m_BadBlksInRegion[d][region]), static_cast<int>(value));
        }
        break;
      case kList:
        for (uint32_t j = 1; j <= 10; ++j) {
          at(8 + 16 * (j - 1), j < s.m_Codepart_num ? phys(s.m_PartStart[j]) : 0);
          tag(12 + 16 * (j - 1), TagFlag(s, static_cast<int>(j)));
        }
        if constexpr (S::kFdm45) {
          at(160, s.m_Codepart_num - 1);
        } else {
          plat::PutLE16(buf + 160, static_cast<uint16_t>(s.m_Codepart_num - 1));
        }
        break;
      case kSuper:
        memcpy(buf, "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
        spare = false;
        break;
      case kPartition:
        if constexpr (S::kFdm45) {
          auto record = [&](uint32_t off, uint32_t j) {
            uint32_t v[3] = {0, 0, 0};
            if (j < s.m_Codepart_num) {
              const uint32_t first = phys(s.m_PartStart[j]);
              const uint32_t end = phys(uint64_t{s.m_PartStart[j]} + s.m_PartSize[j] - 1);
              v[0] = first;
              v[1] = end;
              v[2] = s.m_PartMaxBlocks[j] != 0 ? first + s.m_PartMaxBlocks[j] - 1 : end;
            }
            for (int i = 0; i < 3; ++i) at(off + 4 * i, v[i]);
          };
          at(4, s.m_Codepart_num - 2);
          for (uint32_t j = 2; j <= 11; ++j) record(8 + 12 * (j - 2), j);
          memset(buf + 128, 0xFF, 16);
          for (uint32_t j = 12; j <= 15; ++j) record(144 + 12 * (j - 12), j);
          memset(buf + 192, 0, 76);
          uint32_t sum = 0;
          for (uint32_t w = 0; w < 67; ++w) sum += plat::GetLE32(buf + 4 * w);
          at(268, sum);
        }
        break;
      case kTags:
        for (uint32_t j = 2; j <= 11; ++j) {
          at(8 + 16 * (j - 2), j < s.m_Codepart_num ? phys(s.m_PartStart[j]) : 0);
          tag(12 + 16 * (j - 2), TagFlag(s, static_cast<int>(j)));
        }
        at(160, s.m_Codepart_num - 2);
        break;
      case kTable: {
        const uint64_t e = s.m_mainarea_sz / 4, size = s.m_PartSize[part];
        const uint64_t first = uint64_t{page} * e;
        const uint64_t count = size - first < e ? size - first : e;
        for (uint64_t t = 0; t < count; ++t) {
          at(static_cast<uint32_t>(4 * t), phys(uint64_t{s.m_PartStart[part]} + 1 + first + t));
        }
        break;
      }
    }
    if (spare) SpareFill(s, buf, buf + m, pattern, value, second);
    data[d] = buf;
  }
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
}

}  // namespace mtk

// Scheme 178 "MTK WCT/SE2/CS5 Style": MTK code partitions with partition
// pages, and the FMD4x or FMD5x file-system layout.
#include "schemes/ftl/BBMgr_MTK_WCT.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/ftl/MtkEcc.h"
#include "schemes/ftl/MtkFileTrans.h"

BB_REGISTER_SCHEME(BBMgr_MTK_WCT, 178, "MTK WCT/SE2/CS5 Style", "BBMgr_MTK_WCT");

namespace {

const char kFile[] = "BBMgr_MTK_WCT";

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kRecBytes = 10;
constexpr uint32_t kExHeaderBytes = 128;

}  // namespace

BBMgr_MTK_WCT::BBMgr_MTK_WCT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset) {
  Debug("BBMgr_MTK_WCT: ctor\n");
}

BBMgr_MTK_WCT::BBMgr_MTK_WCT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset, bool v306)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset),
      m_v306(v306) {
  Debug("BBMgr_MTK_WCT: ctor\n");
}

void BBMgr_MTK_WCT::Debug(const char* fmt, ...) const {
  // The V306 variant writes nothing to the debug port.
  if (m_v306) return;
  va_list ap;
  va_start(ap, fmt);
  plat::DebugVPrintf(fmt, ap);
  va_end(ap);
}

// ---- Image access --------------------------------------------------------------

bool BBMgr_MTK_WCT::ImageRead(uint64_t offset, unsigned char* buf, uint32_t n) {
  // Whole 16-bit words, so the exchange pairs the bytes as the device does.
  const uint64_t first = offset & ~uint64_t{1};
  const uint32_t lead = static_cast<uint32_t>(offset - first);
  const uint32_t len = (lead + n + 1) & ~1u;
  unsigned char tmp[64];
  unsigned char* win = len <= sizeof tmp ? tmp : new unsigned char[len];
  memset(win, 0xFF, len);
  void* dst = win;
  const uint32_t got = m_api_p->ImageBufGet(first, &dst, len);
  if (m_dev_word_size == 2) SwapBuff(win, len);
  memcpy(buf, win + lead, n);
  if (win != tmp) delete[] win;
  return got >= len;
}

uint32_t BBMgr_MTK_WCT::ImageWord(uint64_t offset) {
  unsigned char b[4];
  ImageRead(offset, b, 4);
  return plat::GetLE32(b);
}

uint32_t BBMgr_MTK_WCT::GetBlkDataInFile(uint32_t index) {
  const uint64_t p = uint64_t{m_MapTableOffset} + 4 + 4 * uint64_t{index};
  return ImageWord(p + (p / m_mainarea_sz_bytes) * m_spare_sz_bytes);
}

uint32_t BBMgr_MTK_WCT::GetPhyBlkForFS(uint32_t offset, uint32_t index) {
  return ImageWord(uint64_t{offset} + 4 * uint64_t{index});
}

bool BBMgr_MTK_WCT::RegionRead(uint32_t g, Region& r) {
  unsigned char h[48];
  const uint64_t at = uint64_t{m_page_sz_bytes} * m_pages_per_blk * g;
  if (!ImageRead(at, h, sizeof h)) return false;
  r.g = g;
  r.h = plat::GetLE32(h);
  r.groupNum = plat::GetLE32(h + 4);
  r.physBlkNum = plat::GetLE32(h + 8);
  r.dataBlkNum = plat::GetLE32(h + 12);
  r.rvdStart = plat::GetLE32(h + 20);
  r.rvdStartLog = plat::GetLE32(h + 24);
  r.tableSize = plat::GetLE32(h + 28);
  return true;
}

uint32_t BBMgr_MTK_WCT::RegionEntry(const Region& r, uint32_t k) {
  return ImageWord(uint64_t{m_page_sz_bytes} * m_pages_per_blk * r.g + 48 + 4 * uint64_t{k});
}

uint32_t BBMgr_MTK_WCT::Disks(uint32_t start[16], uint32_t size[16]) {
  if (Mode() != 1) {
    start[0] = m_FS_Start_L;
    size[0] = m_logical_blk_num;
    return 1;
  }
  uint32_t n = 0;
  for (uint32_t i = m_num_code_partitions; i < m_num_partitions && i < 16; ++i, ++n) {
    start[n] = m_dwPartitionStartBlock[i];
    size[n] = m_dwPartitionSize[i];
  }
  return n;
}

void BBMgr_MTK_WCT::GetExtBlkData(unsigned char* buffer) {
  const uint32_t m = m_mainarea_sz_bytes;
  const uint64_t blockAt = uint64_t{m_page_sz_bytes} * m_pages_per_blk * m_ex_header0;
  const uint32_t page = m_ex_addr / m, off = m_ex_addr % m;
  const uint32_t first = m - off < kExHeaderBytes ? m - off : kExHeaderBytes;
  ImageRead(blockAt + uint64_t{page} * m_page_sz_bytes + off, buffer, first);
  if (first < kExHeaderBytes) {
    ImageRead(blockAt + uint64_t{page + 1} * m_page_sz_bytes, buffer + first, kExHeaderBytes - first);
  }
}

// ---- Initialisation -----------------------------------------------------------

void BBMgr_MTK_WCT::Initialize() {
  BadBlockMgr::Initialize();
  Debug("BBMgr_MTK_WCT: Initialize\n");
  const uint32_t dev = m_dev_blocks;
  m_api_p->SFValueGet("FMD Version", &m_FMDVersion);
  m_api_p->SFValueGet("ECC Version", &m_ECCVersion);
  m_api_p->SFValueGet("Feature set", &m_Feature);
  m_api_p->SFValueGet("Map Table Offset", &m_MapTableOffset);
  Debug("m_Feature = 0x%4X\n", static_cast<unsigned>(m_Feature));
  Debug("FMD Version = 0x%4X\n", static_cast<unsigned>(m_FMDVersion));

  if (Mode() == 1) {
    // V306 keeps the FS start past the device until the FS partition sets it.
    if (m_v306) m_FS_Start_L = dev;
    uint32_t v = 0;
    m_api_p->SFValueGet("Ex-Header Block", &v);
    m_ex_header0 = v & 0xFFFFu;
    m_ex_header1 = v >> 16;
    m_api_p->SFValueGet("Ex-Header Addr", &m_ex_addr);
    Debug("m_ex_header0 = 0x%4X\n", static_cast<unsigned>(m_ex_header0));
    Debug("m_ex_header1 = 0x%4X\n", static_cast<unsigned>(m_ex_header1));
    Debug("m_ex_addr = 0x%4X\n", static_cast<unsigned>(m_ex_addr));
  } else {
    m_api_p->SFValueGet("FielSystem Start Block", &m_FS_Start_L);
    if (m_FS_Start_L == kNone) {
      m_FS_Start_L = dev;
    } else {
      m_HasFS = 1;
      m_logical_blk_num = ImageWord(m_MapTableOffset);
      m_api_p->SFValueGet("FielSystem Start Physical Block", &m_FS_Start_P);
      m_api_p->SFValueGet("FileSystem Physical number of Blocks", &m_FS_PhysBlocks);
      m_region_num = static_cast<uint16_t>(m_FS_PhysBlocks / 256);
    }
  }

  uint32_t p = 0;
  m_api_p->SFValueGet("Max Partitions", &p);
  if (p == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image Error: Number of Partitions set to 0.");
    return;
  }
  // The partition arrays hold 16 entries.
  if (p > 16) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image Error: Number of Partitions exceeds 16.");
    return;
  }
  m_num_partitions = p;
  if (Mode() != 1 || m_v306) m_num_code_partitions = p;
  bool fsFound = false;
  char name[48];
  for (uint32_t i = 0; i < p; ++i) {
    snprintf(name, sizeof name, "MTK Partition %d Start", static_cast<int>(i));
    m_api_p->SFValueGet(name, &m_dwPartitionStartBlock[i]);
    snprintf(name, sizeof name, "MTK Partition %d Size", static_cast<int>(i));
    m_api_p->SFValueGet(name, &m_dwPartitionSize[i]);
    snprintf(name, sizeof name, "MTK Partition %d Attribute", static_cast<int>(i));
    m_api_p->SFValueGet(name, &m_dwPartitionAttribute[i]);
    snprintf(name, sizeof name, "MTK Partition %d Max Blks", static_cast<int>(i));
    m_api_p->SFValueGet(name, &m_dwPartitionMaxblocks[i]);
    if (m_dwPartitionStartBlock[i] > dev && m_dwPartitionStartBlock[i] != kNone) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Partition Address exceeds device size.");
      return;
    }
    if (Mode() == 1 && !fsFound && (m_dwPartitionAttribute[i] & 0x04u) != 0) {
      fsFound = true;
      m_num_code_partitions = i;
      m_HasFS = 1;
    }
    Debug("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", static_cast<int>(i),
          static_cast<unsigned>(m_dwPartitionMaxblocks[i]),
          static_cast<unsigned>(m_dwPartitionAttribute[i] & 1u));
  }
  if (Mode() == 1 && !fsFound) {
    // Mode 1 without an FS partition: every partition is a code partition
    // and there is no FS area, as in the other modes; otherwise partitions 1
    // and up would get no blocks and all land on the device's last block.
    m_num_code_partitions = p;
    m_FS_Start_L = dev;
  }
  m_num_fs_partitions = p - m_num_code_partitions;
  Debug("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n", static_cast<int>(p),
        static_cast<int>(m_num_code_partitions), static_cast<int>(m_num_fs_partitions));

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    auto alloc = [&](uint32_t*& map) {
      if (map != nullptr) return;
      map = static_cast<uint32_t*>(m_api_p->MemAlloc(dev * 4));
      if (map == nullptr) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Malloc is not successful.");
        return;
      }
      memset(map, 0xFF, size_t{dev} * 4);
    };
    alloc(m_dwBlockMap[d]);
    if (m_PageBuf[d] == nullptr) {
      m_PageBuf[d] = new unsigned char[m_pagebuf_sz_bytes];
      memset(m_PageBuf[d], 0xFF, m_pagebuf_sz_bytes);
    }
    if (Fmd5()) alloc(m_RemapIdx[d]);
  }
  if (!Fmd5() && m_pattern_data == nullptr) {
    m_pattern_data = new unsigned char[m_pagebuf_sz_bytes];
    const uint64_t at = m_MapTableOffset >= m_pagebuf_sz_bytes ? m_MapTableOffset - m_pagebuf_sz_bytes : 0;
    memset(m_pattern_data, 0xFF, m_pagebuf_sz_bytes);
    void* dst = m_pattern_data;
    m_api_p->ImageBufGet(at, &dst, m_pagebuf_sz_bytes);
    Debug("Make m_pattern_data : %4X\n", static_cast<unsigned>(m_MapTableOffset));
  }

  const uint32_t s0 = m_dwPartitionStartBlock[0] < dev ? m_dwPartitionStartBlock[0] : dev;
  for (uint32_t b = 0; b < s0; ++b) {
    m_api_p->SectorEnableSet(1, b, 0);
    Debug("header_blk = %d does not programmed\n", static_cast<int>(b));
  }
  if (!m_v306) m_api_p->SectorEnableCommit();

  if (m_HasFS != 0) {
    if (Fmd5()) {
      Debug("Make MakeFSData\n");
      if (Mode() == 1) m_FS_Start_L = m_dwPartitionStartBlock[m_num_code_partitions];
      MakeFSData();
    } else {
      const uint64_t f = m_FS_Start_L, l = m_logical_blk_num, r = m_region_num;
      for (uint64_t k = 0; k < r; ++k) {
        if (f + l + k < dev) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(f + l + k), 1);
        Debug("pattern block %d programmed\n", static_cast<int>(f + l + k));
      }
      if (!m_v306) m_api_p->SectorEnableCommit();
      for (uint64_t b = f + l + r; b < dev; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 0);
      if (!m_v306) m_api_p->SectorEnableCommit();
    }
    Debug("Make m_dwReMapIndex\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (Fmd5()) {
        if (m_FSRemapRec[d] == nullptr) {
          m_FSRemapRec[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_blk_bad_max * kRecBytes));
          if (m_FSRemapRec[d] == nullptr) {
            Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Malloc is not successful.");
            return;
          }
          memset(m_FSRemapRec[d], 0xFF, size_t{m_blk_bad_max} * kRecBytes);
        }
      } else if (m_BadBlksInRegion[d] == nullptr) {
        m_BadBlksInRegion[d] = new uint32_t[m_region_num > 0 ? m_region_num : 1]();
      }
    }
  }

  const uint32_t c = m_num_code_partitions;
  for (uint32_t i = 0; i < c; ++i) {
    const uint32_t st = m_dwPartitionStartBlock[i];
    if (st >= dev) continue;
    m_api_p->SectorEnableSet(1, st, 1);
    Debug("m_dwPartitionStartBlock %d programmed\n", static_cast<int>(st));
    const uint64_t end = uint64_t{st} + m_dwPartitionSize[i];
    // The gap runs up to the next used partition: an unused one (Start
    // 0xFFFFFFFF) ends no range, so the partitions behind it stay selected.
    uint32_t next = m_FS_Start_L;
    for (uint32_t j = i + 1; j < c; ++j) {
      if (m_dwPartitionStartBlock[j] != kNone) {
        next = m_dwPartitionStartBlock[j];
        break;
      }
    }
    for (uint64_t b = end; b < next && b < dev; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 0);
    Debug("part_end = %d ~ next_st = %d does not programmed\n", static_cast<int>(end),
          static_cast<int>(next));
    m_api_p->SectorEnableCommit();
  }
  if (m_v306) m_api_p->SectorEnableCommit();

  if (Mode() == 1 && m_v306) {
    // The ex-header is built per request in a work area; a U-Image may stand
    // in front of a B-Image, which must be the last code partition.
    if (m_ExHeaderWork == nullptr) m_ExHeaderWork = new unsigned char[kExHeaderBytes];
    memset(m_ExHeaderWork, 0xFF, kExHeaderBytes);
    const bool lastIsB = c > 0 && (m_dwPartitionAttribute[c - 1] & 0x80u) != 0;
    for (uint32_t i = 0; i + 1 < c; ++i) {
      if ((m_dwPartitionAttribute[i] & 0x80u) != 0) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "B-Image is not the last code image");
        return;
      }
      if ((m_dwPartitionAttribute[i] & 0x10u) != 0) {
        if (!lastIsB) {
          Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "U-Image is not the last code image");
          return;
        }
        m_UImageIdx = static_cast<int32_t>(i);
      }
    }
  } else if (Mode() == 1) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (m_ExHeader[d] == nullptr) m_ExHeader[d] = new unsigned char[kExHeaderBytes]();
    }
    for (uint32_t i = 0; i + 1 < c; ++i) {
      if ((m_dwPartitionAttribute[i] & 0x10u) != 0) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "U-Image is not the last code image");
        return;
      }
    }
  }
  Debug("end of BBMgr_MTK_WCT: Initialize\n");
}

void BBMgr_MTK_WCT::MakeFSData() {
  Debug("BBMgr_MTK_WCT: MakeFSData\n");
  uint32_t start[16], size[16];
  const uint32_t disks = Disks(start, size);
  Debug("disk_loop = %d\n", static_cast<int>(disks));
  uint32_t regions = 0;
  // Blocks some region spans: header, mapping-table and data blocks.
  std::vector<bool> spanned(m_dev_blocks, false);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      LeaveOutUnspanned(spanned);
      Debug("m_region_num = %d \n", static_cast<int>(regions));
      m_region_num = static_cast<uint16_t>(regions);
      if (m_logical_remap_blk == nullptr) {
        m_logical_remap_blk = static_cast<RemapBlk*>(m_api_p->MemAlloc((regions > 0 ? regions : 1) * 8));
        if (m_logical_remap_blk == nullptr) {
          Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Malloc is not successful.");
          return;
        }
        memset(m_logical_remap_blk, 0xFF, size_t{regions > 0 ? regions : 1} * 8);
      }
    }
    uint32_t n = 0;
    for (uint32_t dk = 0; dk < disks; ++dk) {
      if (pass == 0) {
        Debug("disk_start = %d, disk_num_blks = %d, \n", static_cast<int>(start[dk]),
              static_cast<int>(size[dk]));
      }
      for (uint64_t k = 0; k < size[dk];) {
        Region r;
        const uint64_t g = start[dk] + k;
        // A header the image does not hold ends the disk.
        if (g >= m_dev_blocks || !RegionRead(static_cast<uint32_t>(g), r)) break;
        if (pass == 0) {
          for (uint64_t b = g; b < g + r.h && b < m_dev_blocks; ++b)
            m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 0);
          if (!m_v306) m_api_p->SectorEnableCommit();
          if (g + r.h < m_dev_blocks) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(g + r.h), 1);
          m_api_p->SectorEnableCommit();
          for (uint64_t b = g; b <= g + r.h + r.dataBlkNum && b < m_dev_blocks; ++b) spanned[b] = true;
          ++regions;
        } else if (n < regions) {
          m_logical_remap_blk[n].log_blk_num = static_cast<uint32_t>(g + r.h);
          m_logical_remap_blk[n].mapping_table_size = r.tableSize;
          Debug("region_num = %d \n", static_cast<int>(n));
          Debug("m_logical_remap_blk[%d].log_blk_num = %d \n", static_cast<int>(n),
                static_cast<int>(g + r.h));
          Debug("m_logical_remap_blk[%d].mapping_table_size = %d \n", static_cast<int>(n),
                static_cast<int>(r.tableSize));
          ++n;
        }
        k += uint64_t{r.h} + r.dataBlkNum + 1;
        if (pass == 0) Debug("logical_blk_idx = %d \n", static_cast<int>(k));
      }
    }
  }
}

void BBMgr_MTK_WCT::LeaveOutUnspanned(const std::vector<bool>& spanned) {
  // A logical block from the FS start on that no region spans (behind the
  // last FS partition or region, between FS partitions) and no code
  // partition holds gets no physical block, so it is not programmed;
  // otherwise all of them would land on the device's last block.
  std::vector<bool> code(m_dev_blocks, false);
  for (uint32_t i = 0; i < m_num_code_partitions && i < 16; ++i) {
    const uint64_t st = m_dwPartitionStartBlock[i];
    for (uint64_t b = st; b < st + m_dwPartitionSize[i] && b < m_dev_blocks; ++b) code[b] = true;
  }
  for (uint32_t b = m_FS_Start_L; b < m_dev_blocks; ++b) {
    if (!spanned[b] && !code[b]) m_api_p->SectorEnableSet(1, b, 0);
  }
  if (!m_v306) m_api_p->SectorEnableCommit();
}

// ---- Power-up ------------------------------------------------------------------

uint32_t BBMgr_MTK_WCT::X(int dut, uint64_t logical) const {
  if (logical >= m_dev_blocks) return kNone;
  const uint32_t* t = Fmd5() ? m_RemapIdx[dut] : m_dwBlockMap[dut];
  return t != nullptr ? t[logical] : kNone;
}

bool BBMgr_MTK_WCT::Report(int dut, const char* line) {
  m_api_p->EvtLogWrite(line);
  return m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1) != 0;
}

bool BBMgr_MTK_WCT::BadBlocksReadNotify() {
  Debug("BBMgr_MTK_WCT: BadBlocksReadNotify\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  int result = 0;
  char line[128];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const int skt = SocketNumChange(d + 1);
    const uint32_t cnt = m_bad_blk_cnt[d];
    line[0] = '\0';
    if (cnt > m_blk_bad_max) {
      snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
               static_cast<int>(cnt), skt, static_cast<int>(m_blk_bad_max));
    } else if (m_HasFS != 0 && Mode() != 1) {
      uint32_t n = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        const uint64_t b = m_bad_blk_list[d][i].dwBadBlk;
        if (b >= m_FS_Start_P && b < uint64_t{m_FS_Start_P} + m_FS_PhysBlocks) ++n;
      }
      // Signed: more FS blocks than the regions offer leave no allowance.
      const int64_t allowed = int64_t{244} * m_region_num - m_logical_blk_num;
      if (int64_t{n} > allowed) {
        snprintf(line, sizeof line,
                 "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                 static_cast<int>(n), skt, static_cast<int>(allowed));
      }
    }
    if (line[0] != '\0' && !Report(d, line)) result = 1;
  }
  if (result != 0) return true;
  result = Fmd5() ? FMD5MapBlocks() : FMD4MapBlocks();
  if (result == 0 && Mode() == 1 && !m_v306) MakeExHeaderPage();
  return result != 0;
}

int BBMgr_MTK_WCT::FMD4MapBlocks() {
  Debug("BBMgr_MTK_WCT: FMD4MapBlocks\n");
  const uint32_t dev = m_dev_blocks, c = m_num_code_partitions, f = m_FS_Start_L, l = m_logical_blk_num;
  const uint32_t r = m_region_num;
  const uint32_t* st = m_dwPartitionStartBlock;
  const uint32_t* sz = m_dwPartitionSize;
  const uint32_t* mx = m_dwPartitionMaxblocks;
  int result = 0;
  char line[128];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* map = m_dwBlockMap[d];
    if (map == nullptr) continue;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    const int skt = SocketNumChange(d + 1);
    for (uint32_t b = 0; b < dev; ++b) map[b] = kNone;
    auto set = [&](uint64_t logical, uint64_t physical) {
      if (logical < dev) map[logical] = mtk::Clip(physical);
    };
    auto at = [&](uint64_t logical) { return logical < dev ? map[logical] : kNone; };
    auto skip = [&](uint64_t from, uint64_t to, uint64_t shift) {
      for (uint64_t a = from; a < to && a < dev; ++a) {
        set(a, mtk::SkipFrom(list, cnt, 0, static_cast<uint32_t>(a - st[0] + shift)));
      }
    };
    auto follow = [&](uint32_t h) {
      // Each partition follows the nearest used one in front of it; an
      // unused partition (Start 0xFFFFFFFF) takes no blocks.
      uint32_t prev = h - 1;
      while (prev > 0 && st[prev] == kNone) --prev;
      for (uint32_t k = h; k < c && k < 16; ++k) {
        if (st[k] == kNone) continue;
        const uint64_t p = mx[prev] != 0 ? uint64_t{at(st[prev])} + mx[prev]
                                         : uint64_t{at(uint64_t{st[prev]} + sz[prev] - 1)} + 1;
        prev = k;
        uint64_t cand = p;
        for (uint32_t i = 0; i < sz[k]; ++i) {
          while (cand <= 0xFFFFFFFFu && mtk::Listed(list, cnt, static_cast<uint32_t>(cand))) ++cand;
          set(uint64_t{st[k]} + i, cand++);
        }
      }
    };
    const uint32_t mode = Mode();
    if (mode == 3 || mode == 0) {
      // Mode 0 names no code layout; its code blocks skip as in mode 3.
      skip(st[0], f, 0);
    } else {
      const uint32_t first = mode == 2 ? 2 : 4;
      uint32_t h = first;
      while (h < c && mx[h] == 0) ++h;
      const uint32_t e = h >= c ? f : st[h];
      if (mode == 2) {
        skip(st[0], e, 0);
      } else {
        const uint32_t s3 = st[3] < e ? st[3] : e;
        skip(st[0], s3, 0);
        skip(s3, e, 5);
      }
      follow(h);
    }
    if (m_HasFS == 0) continue;

    // The FS regions must begin above every programmed code block.
    uint64_t top = 0;
    bool any = false;
    for (uint32_t i = 0; i < c && i < 16; ++i) {
      for (uint64_t a = st[i]; a < uint64_t{st[i]} + sz[i] && a < dev; ++a) {
        if (map[a] == kNone) continue;
        top = map[a] > top ? map[a] : top;
        any = true;
      }
    }
    if (any && m_FS_Start_P <= top) {
      snprintf(line, sizeof line, "FS Image start after %d, on DUT%d, currently %d \n",
               static_cast<int>(m_FS_Start_P), skt, static_cast<int>(top));
      if (!Report(d, line)) result = 1;
      continue;
    }
    if (mode == 1) {
      // Every DUT is reported: an unreported one would have its unmapped
      // blocks all programmed onto the device's last block.
      if (!Report(d, "Format 3 does not use FMD4x \n")) result = 1;
      continue;
    }

    Debug("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n", static_cast<int>(f),
          static_cast<int>(l), static_cast<int>(m_FS_Start_P));
    uint32_t* bad = m_BadBlksInRegion[d];
    std::vector<uint32_t> capacity(r);
    uint32_t sum = 0;
    auto q = [&](uint32_t k) { return mtk::Clip(uint64_t{m_FS_Start_P} + 256 * uint64_t{k}); };
    for (uint32_t k = 0; k < r; ++k) {
      uint32_t n = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        n += (list[i].dwBadBlk >= q(k) && uint64_t{list[i].dwBadBlk} < uint64_t{q(k)} + 256) ? 1 : 0;
      }
      bad[k] = n;
      sum += 244 - n;
      capacity[k] = sum;
      Debug("m_BadBlksInRegion[%d][%d] = %d\n", d, static_cast<int>(k), static_cast<int>(n));
      Debug("logical_blk_Offset[%d] = %d\n", static_cast<int>(k), static_cast<int>(sum));
      Debug("region_start[%d] = %d\n", static_cast<int>(k), static_cast<int>(q(k)));
    }
    auto pattern = [&](uint32_t k, const char* what) {
      const uint64_t logical = uint64_t{f} + l + k;
      const uint64_t physical = mtk::SkipFrom(list, cnt, q(k), 0);
      set(logical, physical);
      Debug("%sMake Pattern blk for region%d : %d ==> %d\n", what, static_cast<int>(k),
            static_cast<int>(logical), static_cast<int>(physical));
    };
    if (l == 0) {
      for (uint32_t k = 0; k < r; ++k) pattern(k, "LAST ");
      continue;
    }
    // L comes from the image unchecked. Data block i is logical F + i and the
    // pattern blocks lie past F + L, so once F + i reaches the device every
    // later assignment falls outside the map: the walk stops there.
    const uint32_t walk = f >= dev ? 0 : (l < dev - f ? l : dev - f);
    uint32_t cur = 0, k = 0;
    for (uint32_t i = 0; i < walk; ++i) {
      const uint32_t v = GetPhyBlkForFS(m_MapTableOffset + 4, i);
      uint32_t j = 0;
      for (uint32_t m = 0; m < r; ++m) j += capacity[m] <= v ? 1 : 0;
      // A value past the last region's capacity stays in the last region.
      if (r > 0 && j >= r) j = r - 1;
      if (j > cur) {
        // When the first data block lies past region 0, region 0 gets its
        // pattern block too instead of leaving it unmapped.
        for (uint32_t m = i == 0 ? 0 : cur + 1; m < j; ++m) pattern(m, "No DATA ");
        k = 0;
        cur = j;
      }
      if (k == 0) pattern(j, "");
      ++k;
      set(uint64_t{f} + i, mtk::SkipFrom(list, cnt, q(j), k));
    }
    for (uint32_t m = cur + 1; m < r; ++m) pattern(m, "LAST ");
  }
  return result;
}

int BBMgr_MTK_WCT::FMD5MapBlocks() {
  Debug("BBMgr_MTK_WCT: FMD5MapBlocks\n");
  const uint32_t dev = m_dev_blocks, c = m_num_code_partitions;
  const uint32_t* st = m_dwPartitionStartBlock;
  const uint32_t* sz = m_dwPartitionSize;
  const uint32_t* mx = m_dwPartitionMaxblocks;
  // The code remap table has at most one entry per device block.
  const uint32_t tableBound = dev;
  int result = 0;
  char line[128];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* map = m_dwBlockMap[d];
    uint32_t* idxMap = m_RemapIdx[d];
    if (map == nullptr || idxMap == nullptr) continue;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    const int skt = SocketNumChange(d + 1);
    auto bad = [&](uint32_t b) { return mtk::Listed(list, cnt, b); };
    auto fail = [&](const char* text) {
      if (!Report(d, text)) result = 1;
    };
    for (uint32_t b = 0; b < dev; ++b) map[b] = idxMap[b] = kNone;
    m_FSRemapCnt[d] = 0;

    for (uint32_t k = 0; k < sz[0]; ++k) {
      const uint64_t logical = uint64_t{st[0]} + k;
      if (logical >= dev) break;
      map[logical] = mtk::Clip(mtk::SkipFrom(list, cnt, 0, k));
      Debug("m_dwBlockMap[%d][%d] = %d \n", d, static_cast<int>(logical), static_cast<int>(map[logical]));
    }
    uint64_t next = uint64_t{st[0]} + sz[0];
    uint32_t idx = 0;
    bool codeOk = true;
    if (c > 1) {
      const uint32_t lastBlock = sz[0] > 0 && next - 1 < dev ? map[next - 1] : kNone;
      uint32_t i = 0;
      while (i < tableBound && GetBlkDataInFile(i) != lastBlock) ++i;
      if (i == tableBound) {
        snprintf(line, sizeof line, "Code remap table does not hold block %d, on DUT%d \n",
                 static_cast<int>(lastBlock), skt);
        fail(line);
        codeOk = false;
      }
      idx = i + 1;
      Debug("remap_idx = %d, m_dwPartitionStartBlock[1] = %d, fs_start_blk = %d \n", static_cast<int>(idx),
            static_cast<int>(st[1]), static_cast<int>(m_FS_Start_L));
    }
    // An unused partition (Start 0xFFFFFFFF) takes no entries; the Max Blks
    // rule and the gap in front of partition 3 look at the last used one.
    uint32_t prev = 0;
    for (uint32_t b = 1; codeOk && b < c && b < 16; ++b) {
      if (st[b] == kNone) continue;
      if (prev > 0 && mx[prev] != 0 && st[prev] < dev) idx = idxMap[st[prev]] + mx[prev];
      prev = b;
      if (st[3] == next) idx += 5;
      for (uint32_t i = 0; i < sz[b] && codeOk; ++i) {
        while (idx < tableBound && bad(GetBlkDataInFile(idx))) ++idx;
        if (idx >= tableBound) {
          snprintf(line, sizeof line, "Code remap table has no good block left, on DUT%d \n", skt);
          fail(line);
          codeOk = false;
          break;
        }
        const uint64_t logical = uint64_t{st[b]} + i;
        if (logical < dev) {
          map[logical] = GetBlkDataInFile(idx);
          idxMap[logical] = idx;
        }
        ++idx;
      }
      // V306, attribute bit 6: the first block goes behind the others. The
      // five-entry gap in front of partition 3 still follows the partition's
      // end, rotated or not.
      if (m_v306 && codeOk && (m_dwPartitionAttribute[b] & 0x40u) != 0 && sz[b] > 1 &&
          uint64_t{st[b]} + sz[b] <= dev) {
        const uint32_t first = st[b], last = st[b] + sz[b] - 1;
        const uint32_t m0 = map[first], i0 = idxMap[first];
        for (uint32_t a = first; a < last; ++a) {
          map[a] = map[a + 1];
          idxMap[a] = idxMap[a + 1];
        }
        map[last] = m0;
        idxMap[last] = i0;
      }
      next = uint64_t{st[b]} + sz[b];
    }

    if (m_HasFS == 0) continue;
    uint32_t dstart[16], dsize[16];
    const uint32_t disks = Disks(dstart, dsize);
    Debug("disk_loop = %d\n", static_cast<int>(disks));
    unsigned char* rec = m_FSRemapRec[d];
    // V306 resets the records when new devices arrive.
    if (!m_v306) memset(rec, 0xFF, size_t{m_blk_bad_max} * kRecBytes);
    uint32_t n = 0, q = 0;
    bool regionsOk = true;
    for (uint32_t dk = 0; dk < disks && regionsOk; ++dk) {
      Debug("disk_start = %d, disk_num_blks = %d, \n", static_cast<int>(dstart[dk]),
            static_cast<int>(dsize[dk]));
      for (uint64_t k = 0; k < dsize[dk] && regionsOk;) {
        Region rg;
        const uint64_t g = dstart[dk] + k;
        if (g >= dev || !RegionRead(static_cast<uint32_t>(g), rg)) break;
        Debug("Region.GroupNum = %d\n", static_cast<int>(rg.groupNum));
        Debug("PhysicalBlkNum = %d, DataBlknum = %d\n", static_cast<int>(rg.physBlkNum),
              static_cast<int>(rg.dataBlkNum));
        Debug("RvdBlkStartLogAddr = %d, RvdBlkStartAddr = %d\n", static_cast<int>(rg.rvdStartLog),
              static_cast<int>(rg.rvdStart));
        Debug("Region.DataBlknum = %d\n", static_cast<int>(rg.dataBlkNum));
        // One reserve pointer per group; the mapping table has room for 8.
        uint32_t rvd[8];
        for (uint32_t& v : rvd) v = rg.rvdStart;
        const uint64_t dataAt = g + rg.h + 1;
        for (uint32_t j = 0; j < rg.dataBlkNum; ++j) {
          const uint32_t e = RegionEntry(rg, j);
          uint32_t block = e >> 8;
          const uint32_t group = e & 0xFFu;
          if (bad(block) && (group >= rg.groupNum || group >= 8)) {
            snprintf(line, sizeof line, "Region %d has no reserve for group %d, on DUT%d \n",
                     static_cast<int>(n), static_cast<int>(group), skt);
            fail(line);
            regionsOk = false;
            break;
          }
          while (bad(block)) {
            while (rvd[group] < rg.physBlkNum && (RegionEntry(rg, rvd[group]) & 0xFFu) != group) ++rvd[group];
            if (rvd[group] >= rg.physBlkNum || q >= m_blk_bad_max) {
              snprintf(line, sizeof line, "Region %d reserve of group %d used up, on DUT%d \n",
                       static_cast<int>(n), static_cast<int>(group), skt);
              fail(line);
              regionsOk = false;
              break;
            }
            block = RegionEntry(rg, rvd[group]) >> 8;
            const uint32_t mIdx = rg.groupNum != 0 ? rvd[group] / rg.groupNum : 0xFFFFu;
            unsigned char* r = rec + kRecBytes * q;
            r[0] = static_cast<unsigned char>(n);
            plat::PutLE16(r + 2, static_cast<uint16_t>(j));
            r[4] = static_cast<unsigned char>(group);
            plat::PutLE16(r + 6, static_cast<uint16_t>(mIdx + 1));
            plat::PutLE16(r + 8, static_cast<uint16_t>(mIdx));
            ++q;
            ++rvd[group];
          }
          if (!regionsOk) break;
          if (dataAt + j < dev) map[dataAt + j] = block;
          if (j == 0 && dk == 0 && block < m_FS_Start_P) {
            snprintf(line, sizeof line, "FS Image start after %d, on DUT%d, currently %d \n",
                     static_cast<int>(m_FS_Start_P), skt, static_cast<int>(block));
            fail(line);
          }
        }
        if (!regionsOk) break;

        int64_t idx2 = int64_t{rg.physBlkNum} - 1;
        for (;;) {
          Debug("remap_idx = %d  RvdBlkIdx[0]  = %d \n", static_cast<int>(idx2), static_cast<int>(rvd[0]));
          if (int64_t{rvd[0]} >= idx2) {
            snprintf(line, sizeof line,
                     "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", skt);
            fail(line);
            break;
          }
          uint32_t e = RegionEntry(rg, static_cast<uint32_t>(idx2));
          while (bad(e >> 8) && idx2 > int64_t{rvd[0]}) e = RegionEntry(rg, static_cast<uint32_t>(--idx2));
          Debug("physical_blk = %d  \n", static_cast<int>(e));
          --idx2;
          if (!bad(e >> 8) && (e & 0xFFu) == 0) {
            if (g + rg.h < dev) map[g + rg.h] = e >> 8;
            Debug("FS map block : m_dwBlockMap[%d][%d] = %d  \n", d, static_cast<int>(g + rg.h),
                  static_cast<int>(e >> 8));
            break;
          }
        }
        ++n;
        k += uint64_t{rg.h} + rg.dataBlkNum + 1;
      }
    }
    m_FSRemapCnt[d] = q;
  }
  return result;
}

void BBMgr_MTK_WCT::MakeExHeaderPage() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* h = m_ExHeader[d];
    if (h == nullptr) continue;
    GetExtBlkData(h);
    MakeExHeaderPage(h, d);
  }
}

void BBMgr_MTK_WCT::MakeExHeaderPage(unsigned char* buffer, int dut) {
  const uint32_t* st = m_dwPartitionStartBlock;
  const uint64_t i0 = m_ex_header0 != 0 ? st[1] : 0;
  const uint64_t last = uint64_t{st[1]} + m_dwPartitionSize[1] - 1;
  for (uint32_t k = 0; k < 10 && i0 + k <= last; ++k) plat::PutLE32(buffer + 32 + 8 * k, X(dut, i0 + k));
  plat::PutLE32(buffer + 108, X(dut, last));
}

// ---- Pages -----------------------------------------------------------------------

void BBMgr_MTK_WCT::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint32_t p =
        (m_dwBlockMap[d] != nullptr && logical < m_dev_blocks) ? m_dwBlockMap[d][logical] : kNone;
    if (p == kNone) {
      if (d == 0) Debug("unused %d blk has called\n", static_cast<int>(logical));
      physical[d] = m_dev_blocks - 1;
    } else {
      physical[d] = p;
    }
  }
}

uint32_t BBMgr_MTK_WCT::NumBlocksProgGet() {
  return m_dev_blocks - m_blk_bad_max;
}

void BBMgr_MTK_WCT::MakeListHeaderPage(unsigned char* page, int /*dut*/) {
  memcpy(page, "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
}

void BBMgr_MTK_WCT::MakeSpacePage(unsigned char* page, int dut) {
  if (m_v306) {
    MakeSpacePageV306(page, dut);
    return;
  }
  const uint32_t c = m_num_code_partitions;
  const uint32_t* st = m_dwPartitionStartBlock;
  const bool uImage = c > 0 && (m_dwPartitionAttribute[c - 1] & 0x10u) != 0;
  const uint32_t e = Mode() == 1 ? 3 : 2;
  const uint32_t limit = (Mode() == 1 && uImage) ? c - 1 : c;
  const uint32_t count = Mode() == 1 ? (uImage ? c - 4 : c - 3) : c - 2;
  plat::PutLE32(page + 4, count);
  auto record = [&](uint32_t off, uint32_t i) {
    uint32_t v[3] = {0, 0, 0};
    if (i < limit && i < 16) {
      const uint32_t first = X(dut, st[i]);
      const uint32_t end = X(dut, uint64_t{st[i]} + m_dwPartitionSize[i] - 1);
      v[0] = first;
      v[1] = end;
      v[2] = m_dwPartitionMaxblocks[i] != 0 ? first + m_dwPartitionMaxblocks[i] - 1 : end;
    }
    for (int k = 0; k < 3; ++k) plat::PutLE32(page + off + 4 * k, v[k]);
  };
  for (uint32_t i = e; i < e + 10; ++i) record(8 + 12 * (i - e), i);
  memset(page + 128, 0xFF, 16);
  if (uImage) {
    plat::PutLE32(page + 128, X(dut, st[c - 1]));
    plat::PutLE32(page + 132, X(dut, uint64_t{st[c - 1]} + m_dwPartitionSize[c - 1] - 1));
  }
  for (uint32_t i = e + 10; i < e + 14; ++i) record(144 + 12 * (i - e - 10), i);
  memset(page + 192, 0, 76);
  uint32_t sum = 0;
  for (uint32_t w = 0; w < 67; ++w) sum += plat::GetLE32(page + 4 * w);
  plat::PutLE32(page + 268, sum);
}

void BBMgr_MTK_WCT::MakeSpacePageV306(unsigned char* page, int dut) {
  const uint32_t c = m_num_code_partitions;
  const uint32_t* st = m_dwPartitionStartBlock;
  const bool md1 = Mode() == 1;
  const bool bImage = c > 0 && (m_dwPartitionAttribute[c - 1] & 0x80u) != 0;
  const uint32_t index = md1 && bImage ? c - 1 : c;
  const int64_t u = UImageCounted(index);
  const uint32_t e = md1 ? 3 : 2;
  plat::PutLE32(page + 4, md1 ? index - 3 - (u >= 0 ? 1 : 0) : c - 2);
  auto record = [&](uint32_t off, uint32_t i) {
    uint32_t v[3] = {0, 0, 0};
    if (i < index && i < 16 && static_cast<int64_t>(i) != u) {
      const uint32_t first = X(dut, st[i]);
      const uint32_t end = X(dut, uint64_t{st[i]} + m_dwPartitionSize[i] - 1);
      v[0] = first;
      v[1] = end;
      v[2] = m_dwPartitionMaxblocks[i] != 0 ? first + m_dwPartitionMaxblocks[i] - 1 : end;
    }
    for (int k = 0; k < 3; ++k) plat::PutLE32(page + off + 4 * k, v[k]);
  };
  for (uint32_t i = e; i < e + 10; ++i) record(8 + 12 * (i - e), i);
  memset(page + 128, 0xFF, 16);
  if (u >= 0) {
    plat::PutLE32(page + 128, X(dut, st[u]));
    plat::PutLE32(page + 132, X(dut, uint64_t{st[u]} + m_dwPartitionSize[u] - 1));
  }
  if (bImage) {
    plat::PutLE32(page + 136, X(dut, st[c - 1]));
    plat::PutLE32(page + 140, X(dut, uint64_t{st[c - 1]} + m_dwPartitionSize[c - 1] - 1));
  }
  for (uint32_t i = e + 10; i < e + 14; ++i) record(144 + 12 * (i - e - 10), i);
  memset(page + 192, 0, 76);
  uint32_t sum = 0;
  for (uint32_t w = 0; w < 67; ++w) sum += plat::GetLE32(page + 4 * w);
  plat::PutLE32(page + 268, sum);
}

int64_t BBMgr_MTK_WCT::UImageCounted(uint32_t index) const {
  return m_UImageIdx > 0 && static_cast<uint32_t>(m_UImageIdx) < index ? m_UImageIdx : -1;
}

void BBMgr_MTK_WCT::MakeListPage(unsigned char* page, int dut) {
  const uint32_t c = m_num_code_partitions;
  const uint32_t* st = m_dwPartitionStartBlock;
  const uint32_t mode = Mode();
  // V306 in mode 1: a B-Image last is left out, a U-Image in front of it
  // keeps its slot as the image has it; bit 4 on the last is ordinary.
  const bool v306md1 = m_v306 && mode == 1;
  const bool uImage = !m_v306 && c > 0 && (m_dwPartitionAttribute[c - 1] & 0x10u) != 0;
  const bool bImage = v306md1 && c > 0 && (m_dwPartitionAttribute[c - 1] & 0x80u) != 0;
  const uint32_t e = mode == 3 ? 1 : 2;
  const uint32_t limit = (mode == 1 && uImage) || bImage ? c - 1 : c;
  const int64_t u = v306md1 ? UImageCounted(limit) : -1;
  for (uint32_t i = e; i < e + 10 && i < 16; ++i) {
    if (static_cast<int64_t>(i) == u) continue;
    const uint32_t attr = m_dwPartitionAttribute[i];
    const bool none = i >= limit || (mode == 1 && i == e);
    plat::PutLE32(page + 8 + 16 * (i - e), none ? 0 : X(dut, st[i]));
    if ((attr & 1u) != 0) {
      memcpy(page + 12 + 16 * (i - e), "ENFB", 4);
    } else if ((attr & 2u) != 0) {
      memcpy(page + 12 + 16 * (i - e), "RESB", 4);
    }
  }
  for (uint32_t i = e; i < e + 10 && i < limit && i < 16; ++i) {
    if ((m_dwPartitionAttribute[i] & 0x08u) != 0) plat::PutLE32(page + 8, X(dut, st[i]));
  }
  uint32_t count = c - 2;
  if (mode == 3) count = c - 1;
  if (mode == 1 && uImage) count = c - 3;
  if (v306md1) count = limit - 2 - (u >= 0 ? 1 : 0);
  plat::PutLE32(page + 160, count);
}

void BBMgr_MTK_WCT::MakeMappingTablePage(unsigned char* page, int dut, uint32_t pageNumber, uint32_t region) {
  const uint64_t m = m_mainarea_sz_bytes, base = uint64_t{pageNumber} * m;
  const uint64_t size = m_logical_remap_blk[region].mapping_table_size;
  const unsigned char* rec = m_FSRemapRec[dut];
  if (rec == nullptr) return;
  for (uint32_t q = 0; q < m_FSRemapCnt[dut]; ++q) {
    const unsigned char* r = rec + kRecBytes * q;
    if (r[0] != region) continue;
    const uint64_t j = plat::GetLE16(r + 2);
    const uint32_t group = r[4];
    const uint16_t mIdx = plat::GetLE16(r + 8), mNext = plat::GetLE16(r + 6);
    if (2 * j >= base && 2 * j + 2 <= base + m) {
      plat::PutLE16(page + (2 * j - base), mIdx);
      Debug("skt = %d, page_num = %d, remap_data_idx = %d, page_data_p = 0x%X%X\n", dut,
            static_cast<int>(pageNumber), static_cast<int>(j), mIdx >> 8, mIdx & 0xFF);
    }
    if (size >= 16 && size - 16 >= base && size - 16 < base + m) {
      const uint64_t off = size - 16 + 2 * uint64_t{group} - base;
      if (off + 2 <= m) {
        plat::PutLE16(page + off, mNext);
        Debug("skt = %d, page_num = %d, remap_data_idx = %d, page_data_p = 0x%X%X\n", dut,
              static_cast<int>(pageNumber), static_cast<int>(j), mNext >> 8, mNext & 0xFF);
      }
    }
  }
}

void BBMgr_MTK_WCT::TablePage(unsigned char* buf, int dut, int part, uint32_t page, bool fromPage1,
                              bool& built) {
  const uint64_t e = m_mainarea_sz_bytes / 4, size = m_dwPartitionSize[part];
  if (fromPage1 && page == 0) return;
  const uint64_t u = uint64_t{fromPage1 ? page - 1 : page} * e;
  if (u > size) return;
  const uint64_t count = size - u < e ? size - u : e;
  for (uint64_t t = 0; t < count; ++t) {
    plat::PutLE32(buf + 4 * t, X(dut, uint64_t{m_dwPartitionStartBlock[part]} + 1 + u + t));
  }
  built = true;
}

void BBMgr_MTK_WCT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  const uint32_t* st = m_dwPartitionStartBlock;
  const uint32_t c = m_num_code_partitions, f = m_FS_Start_L, m = m_mainarea_sz_bytes;
  const uint64_t l = m_logical_blk_num, r = m_region_num;
  const uint32_t md = Mode();
  const unsigned char* image = data[0];

  enum Kind { kNoPage, kBlock0, kListHeader, kSpace, kList, kExHeader, kTable, kPattern, kMapTable };
  Kind kind = kNoPage;
  int part = -1;
  bool fromPage1 = false;
  uint32_t region = 0;
  auto tableFrom = [&](uint32_t first) {
    if (c <= first) return;
    for (uint32_t i = first; i < c && i < 16; ++i) {
      // V306 in mode 1 also gives the rotated partitions (bit 6) table pages.
      const uint32_t tableBits = m_v306 && md == 1 ? 0x41u : 0x01u;
      if (st[i] == block && (m_dwPartitionAttribute[i] & tableBits) != 0) {
        part = static_cast<int>(i);
        fromPage1 = md == 1 && (m_dwPartitionAttribute[i] & 0x20u) != 0;
        kind = kTable;
        return;
      }
    }
  };
  if (block == st[0] && page == 0) {
    Debug("blk == 0 &&  page_num == 0\n");
    kind = kBlock0;
  } else if (block < f) {
    if (md == 3) {
      if (block == st[1] && page == m_pages_per_blk - 1) {
        kind = kList;
      } else {
        tableFrom(2);
      }
    } else if (md == 2 || md == 1) {
      const uint32_t listBlock = md == 2 ? st[1] : st[2];
      if (md == 1 && (block == m_ex_header0 || block == m_ex_header1)) {
        const uint64_t a = m_ex_addr;
        if (uint64_t{page} * m < a + kExHeaderBytes && a < uint64_t{page + 1} * m) kind = kExHeader;
      } else if (block == listBlock && page <= 2) {
        kind = page == 0 ? kListHeader : (page == 1 ? kSpace : kList);
      } else {
        tableFrom(md == 2 ? 3 : 4);
      }
    }
  } else if (md != 1) {
    if (block >= f + l && block < f + l + r && page == 0) {
      kind = kPattern;
      region = static_cast<uint32_t>(block - (f + l));
    }
  } else if (m_logical_remap_blk != nullptr) {
    for (uint32_t k = 0; k < m_region_num; ++k) {
      if (m_logical_remap_blk[k].log_blk_num != block) continue;
      if (uint64_t{page} * m < m_logical_remap_blk[k].mapping_table_size) {
        Debug("block_num = %d page_num = %d is m_logical_remap_blk[%d].log_blk_num\n",
              static_cast<int>(block), static_cast<int>(page), static_cast<int>(k));
        kind = kMapTable;
        region = k;
      }
      break;
    }
  }
  if (kind == kNoPage) return;

  const bool wide = m_dev_word_size == 2;
  const bool second = m_ECCVersion == 2;
  const bool large = m == 2048;
  bool anyBuilt = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_PageBuf[d];
    memset(buf, 0xFF, m_pagebuf_sz_bytes);
    memcpy(buf, kind == kPattern && m_pattern_data != nullptr ? m_pattern_data : image, m_pagebuf_sz_bytes);
    if (wide) SwapBuff(buf, m_pagebuf_sz_bytes);
    bool built = true, pattern = false, spare = true;
    uint32_t value = 0;
    switch (kind) {
      case kBlock0: {
        const unsigned char* exHeader = m_ExHeader[d];
        unsigned char built306[kExHeaderBytes];
        if (md == 1 && m_v306) {
          memset(built306, 0xFF, kExHeaderBytes);
          GetExtBlkData(built306);
          MakeExHeaderPage(built306, d);
          exHeader = built306;
        }
        if (md == 1 && exHeader != nullptr) {
          uint32_t x = 0;
          for (uint32_t w = 0; w < 32; ++w) x ^= plat::GetLE32(exHeader + 4 * w);
          for (uint32_t g = 0; g < 8; ++g)
            plat::PutLE32(buf + 24 + 64 * g, plat::GetLE32(buf + 24 + 64 * g) ^ x);
        }
        for (uint32_t g = 0; g < 8; ++g) {
          for (uint32_t j = 1; j <= 6; ++j) {
            const uint64_t lb = uint64_t{st[0]} + j;
            const uint32_t v = lb < st[1] && lb < m_dev_blocks ? m_dwBlockMap[d][lb] : 0;
            plat::PutLE16(buf + 50 + 64 * g + 2 * (j - 1), static_cast<uint16_t>(v));
          }
        }
        break;
      }
      case kListHeader:
        MakeListHeaderPage(buf, d);
        spare = false;
        break;
      case kSpace:
        MakeSpacePage(buf, d);
        break;
      case kList:
        MakeListPage(buf, d);
        break;
      case kExHeader: {
        const uint64_t a = m_ex_addr, p0 = uint64_t{page} * m;
        if (m_v306) {
          // The block's own page with only the ex-header fields written.
          const uint32_t pos = m_ex_addr % m, pg = m_ex_addr / m;
          if (pos + kExHeaderBytes <= m) {
            MakeExHeaderPage(buf + pos, d);
          } else if (page == pg) {
            memcpy(m_ExHeaderWork, buf + pos, m - pos);
            MakeExHeaderPage(m_ExHeaderWork, d);
            memcpy(buf + pos, m_ExHeaderWork, m - pos);
          } else {
            const uint32_t head = m - pos;
            memcpy(m_ExHeaderWork + head, buf, kExHeaderBytes - head);
            MakeExHeaderPage(m_ExHeaderWork, d);
            memcpy(buf, m_ExHeaderWork + head, kExHeaderBytes - head);
          }
          break;
        }
        for (uint64_t i = 0; i < kExHeaderBytes; ++i) {
          if (a + i >= p0 && a + i < p0 + m && m_ExHeader[d] != nullptr) buf[a + i - p0] = m_ExHeader[d][i];
        }
        break;
      }
      case kTable:
        built = false;
        TablePage(buf, d, part, page, fromPage1, built);
        break;
      case kPattern:
        pattern = true;
        value = m_BadBlksInRegion[d] != nullptr ? m_BadBlksInRegion[d][region] + 12 : 12;
        plat::PutLE32(buf + 64, value);
        plat::PutLE32(buf + 320, value);
        break;
      case kMapTable:
        pattern = true;
        MakeMappingTablePage(buf, d, page, region);
        break;
      case kNoPage:
        break;
    }
    if (!built) break;
    if (spare) {
      mtk::SpareLayoutFill(buf, buf + m, m_spare_sz_bytes, large, pattern, pattern && !Fmd5(), value, second,
                           4);
    }
    if (wide) SwapBuff(buf, m_pagebuf_sz_bytes);
    data[d] = buf;
    anyBuilt = true;
  }
  if (anyBuilt) mode = DATA_MODE_PER_DUT;
}

// ---- Codes and helpers -----------------------------------------------------------

void BBMgr_MTK_WCT::SetSpareAreaValues(unsigned char* main, unsigned char* spare, bool fsPage,
                                       uint32_t value) {
  mtk::SpareLayoutFill(main, spare, m_spare_sz_bytes, m_mainarea_sz_bytes == 2048, fsPage, fsPage && !Fmd5(),
                       value, false, 4);
}

void BBMgr_MTK_WCT::SetSpareAreaValues_Ver2(unsigned char* main, unsigned char* spare, bool fsPage) {
  mtk::SpareLayoutFill(main, spare, m_spare_sz_bytes, m_mainarea_sz_bytes == 2048, fsPage, false, 0, true, 4);
}

void BBMgr_MTK_WCT::GetECCVal(const unsigned char* data, unsigned char* ecc) {
  mtk::GetECCVal(data, ecc);
}

void BBMgr_MTK_WCT::make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data) {
  mtk::make_ecc_256_ECC2(ecc, data);
}

void BBMgr_MTK_WCT::make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data) {
  mtk::make_ecc_8_ECC2(ecc, data);
}

uint16_t BBMgr_MTK_WCT::SwapEndian(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint32_t BBMgr_MTK_WCT::SwapEndian(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void BBMgr_MTK_WCT::SwapBuff(unsigned char* buffer, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const unsigned char b = buffer[i];
    buffer[i] = buffer[i + 1];
    buffer[i + 1] = b;
  }
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_dwBlockMap[d] != nullptr) m_api_p->MemFree(m_dwBlockMap[d]);
    if (m_RemapIdx[d] != nullptr) m_api_p->MemFree(m_RemapIdx[d]);
    if (m_FSRemapRec[d] != nullptr) m_api_p->MemFree(m_FSRemapRec[d]);
    delete[] m_PageBuf[d];
    delete[] m_BadBlksInRegion[d];
    delete[] m_ExHeader[d];
    m_dwBlockMap[d] = m_RemapIdx[d] = m_BadBlksInRegion[d] = nullptr;
    m_FSRemapRec[d] = m_PageBuf[d] = m_ExHeader[d] = nullptr;
  }
  if (m_logical_remap_blk != nullptr) m_api_p->MemFree(m_logical_remap_blk);
  m_logical_remap_blk = nullptr;
  delete[] m_pattern_data;
  m_pattern_data = nullptr;
  delete[] m_ExHeaderWork;
  m_ExHeaderWork = nullptr;
  Debug("BBMgr_MTK_WCT: dtor\n");
}

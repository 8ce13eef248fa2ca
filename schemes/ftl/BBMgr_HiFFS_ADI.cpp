// Scheme 163: HiFFS with a boot area and map copies at the bottom of the
// reserved area, replacements from its top.
#include "schemes/ftl/BBMgr_HiFFS_ADI.h"

#include <cstdio>
#include <cstring>

#include "ecc/LineColumnParity.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_ADI_HiFFS, 163, "ADI With HiFFS System", "BBMgr_HiFFS_ADI");

namespace {

const char kFile[] = "BBMgr_HiFFS_ADI";
const char kVersion[] = "HiFFS Version";
const char kBootCode[] = "BootCode SizeBlock";

constexpr uint8_t kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr uint32_t kEntriesAt = 12;
constexpr uint32_t kSumAt = 508;
constexpr int kJobParamByteOrder = 8;

uint32_t Parity16(uint32_t v) {
  v ^= v >> 8;
  v ^= v >> 4;
  v ^= v >> 2;
  v ^= v >> 1;
  return v & 1u;
}

template <class T>
T* NewFilled(size_t n) {
  T* p = new T[n];
  memset(p, 0xFF, n * sizeof(T));
  return p;
}

}  // namespace

BBMgr_ADI_HiFFS::BBMgr_ADI_HiFFS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_rbaStart(0),
      m_rbaSize(0),
      m_imageBlkCnt(0),
      m_pageBytes(0),
      m_rbaEntries(0),
      m_rbaTable{},
      m_blankPage(nullptr),
      m_mapPage{},
      m_bootMap{},
      m_mapBlkList{},
      m_bootBlocks(0),
      m_bootCodeBlocks(0),
      m_mapBlocks(0) {
  plat::DebugPrintf("BBMgr_ADI_HiFFS::ctor\n");
}

BBMgr_ADI_HiFFS::~BBMgr_ADI_HiFFS() {
  plat::DebugPrintf("BBMgr_ADI_HiFFS: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_rbaTable[d];
    delete[] m_mapPage[d];
    delete[] m_bootMap[d];
    delete[] m_mapBlkList[d];
    m_rbaTable[d] = nullptr;
    m_mapPage[d] = nullptr;
    m_bootMap[d] = nullptr;
    m_mapBlkList[d] = nullptr;
  }
  delete[] m_blankPage;
  m_blankPage = nullptr;
}

void BBMgr_ADI_HiFFS::Initialize() {
  plat::DebugPrintf("BBMgr_ADI_HiFFS::Initialize\n");
  BadBlockMgr::Initialize();
  SFValueGetPrivate(kVersion, &m_mapBlocks, __LINE__, kFile);
  SFValueGetPrivate(kBootCode, &m_bootCodeBlocks, __LINE__, kFile);
  if (m_mapBlocks == 0) m_mapBlocks = 2;
  m_bootBlocks = 8;
  for (uint32_t& c : m_bad_blk_cnt) c = 0;

  m_pageBytes = m_dev_word_size * (m_mainarea_sz + m_spare_sz);
  m_rbaSize = m_blk_bad_max + m_mapBlocks;
  m_rbaEntries = m_rbaSize;
  // The map page holds 512 bytes of map and 16 spare bytes of codes.
  if (m_mainarea_sz_bytes < 512 || m_spare_sz_bytes < 16) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Page size not supported by the map page.");
    return;
  }
  if (m_dev_blocks < m_img_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks exceed device blks");
    return;
  }
  if (m_rbaSize < m_blk_bad_max || m_rbaSize > m_dev_blocks || m_rbaSize > m_img_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "RBA area exceeds device size.");
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_rbaTable[d] == nullptr) m_rbaTable[d] = NewFilled<uint32_t>(m_rbaEntries);
    if (m_bootMap[d] == nullptr) m_bootMap[d] = NewFilled<uint32_t>(m_bootBlocks);
    if (m_mapPage[d] == nullptr) m_mapPage[d] = NewFilled<unsigned char>(m_pageBytes);
    if (m_mapBlkList[d] == nullptr) m_mapBlkList[d] = NewFilled<uint32_t>(m_mapBlocks);
  }
  if (m_blankPage == nullptr) m_blankPage = NewFilled<unsigned char>(m_pageBytes);
  m_rbaStart = m_dev_blocks - m_rbaSize;
  m_imageBlkCnt = m_img_blocks - m_rbaSize;

  for (uint32_t b = m_bootCodeBlocks; b < m_bootBlocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();
  for (uint32_t m = 0; m < m_mapBlocks; ++m) {
    const uint32_t b = m_imageBlkCnt + m;
    m_api_p->SectorEnableSet(1, b, 1);
    m_api_p->SectorEnableSet(0, b, 1);
    plat::DebugPrintf("%d block of Map Blocks sets enabled for program\n", static_cast<int>(b));
  }
  m_api_p->SectorEnableCommit();
}

uint32_t BBMgr_ADI_HiFFS::NumBlocksProgGet() {
  return m_imageBlkCnt + m_mapBlocks;
}

uint32_t BBMgr_ADI_HiFFS::NumBlocksReadGet() {
  return m_imageBlkCnt + m_mapBlocks;
}

uint32_t BBMgr_ADI_HiFFS::NumWordsProgPerPageGet(uint32_t block, uint32_t /*page*/) {
  return m_spare_prog != 0 || block >= m_imageBlkCnt ? m_mainarea_sz + m_spare_sz : m_mainarea_sz;
}

void BBMgr_ADI_HiFFS::NewImageDataNotify() {}

bool BBMgr_ADI_HiFFS::Report(int dut) {
  return m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1) == 0;
}

bool BBMgr_ADI_HiFFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  const uint32_t padding = m_bootBlocks - m_bootCodeBlocks;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    char line[160];
    const int skt = SocketNumChange(d + 1);
    if (m_bad_blk_cnt[d] > m_blk_bad_max) {
      snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
               static_cast<int>(m_bad_blk_cnt[d]), skt, static_cast<int>(m_blk_bad_max));
      m_api_p->EvtLogWrite(line);
      stop = Report(d) || stop;
      continue;
    }
    uint32_t boot = 0;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      const uint32_t b = m_bad_blk_list[d][i].dwBadBlk;
      if (b >= 1 && b < m_bootBlocks) ++boot;
    }
    if (m_bootCodeBlocks <= m_bootBlocks && boot > padding) {
      snprintf(line, sizeof line,
               "There are too many bad blocks in boot partition on the device need:%d blocks of padding on "
               "DUT%d \n",
               static_cast<int>(padding), skt);
      m_api_p->EvtLogWrite(line);
      stop = Report(d) || stop;
    }
  }
  if (stop) return true;
  BootLoaderBlockMapGenerate();
  return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate() {
  plat::DebugPrintf("BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()\n");
  if (m_dev_blocks == 0) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (uint32_t i = 0; i < m_bootBlocks; ++i) {
      const uint64_t p = SkipTranslate(d, i, 0);
      m_bootMap[d][i] = p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
    }
  }
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate() {
  plat::DebugPrintf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
  bool stop = false;
  const uint32_t top = m_dev_blocks - m_blk_bad_max;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* table = m_rbaTable[d];
    uint32_t* copies = m_mapBlkList[d];
    BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    auto setWord = [&](uint32_t block, uint32_t value) {
      if (block >= m_rbaStart && block - m_rbaStart < m_rbaEntries) table[block - m_rbaStart] = value;
    };
    for (uint32_t k = 0; k < m_rbaEntries; ++k) table[k] = kFree;
    for (uint32_t m = 0; m < m_mapBlocks; ++m) copies[m] = m_rbaStart + m;
    // In ascending order, so that a copy moved onto a later bad block moves
    // on past it.
    for (uint32_t i = 0; i < cnt; ++i) {
      for (uint32_t m = 0; m < m_mapBlocks; ++m) {
        if (copies[m] != list[i].dwBadBlk) continue;
        setWord(list[i].dwBadBlk, kBad);
        for (uint32_t j = m; j < m_mapBlocks; ++j) ++copies[j];
      }
    }
    for (uint32_t m = 0; m < m_mapBlocks; ++m) setWord(copies[m], kMapBlock);

    if (cnt > 0 && list[0].dwBadBlk <= top) {
      int64_t k = int64_t{m_rbaEntries} - 1;
      uint32_t n = 0, f = 0;
      for (uint32_t l = 0; l < cnt && list[l].dwBadBlk <= top; ++l) {
        const uint32_t bad = list[l].dwBadBlk;
        if (bad < m_bootBlocks) {
          ++n;
          continue;
        }
        uint32_t c = m_dev_blocks - 1 - (l - n) - f;
        for (uint32_t j = cnt; j-- > 0;) {
          if (list[j].dwBadBlk != c) continue;
          if (k >= 0) table[k] = kBad;
          --k;
          ++f;
          --c;
        }
        list[l].dwInfo = c;
        if (bad < top) {
          if (k >= 0) table[k] = bad;
          --k;
        }
      }
    }
    if (cnt > m_blk_bad_max) {
      char line[96];
      snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
               static_cast<int>(cnt), d + 1);
      m_api_p->EvtLogWrite(line);
      stop = Report(d) || stop;
    }
  }
  return stop;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (logical < m_bootBlocks) {
      physical[d] = m_bootMap[d] != nullptr ? m_bootMap[d][logical] : logical;
      continue;
    }
    if (logical >= m_imageBlkCnt && logical - m_imageBlkCnt < m_mapBlocks) {
      physical[d] = m_mapBlkList[d][logical - m_imageBlkCnt];
      plat::DebugPrintf("map blk = %d, translated_block_nums = %d\n", static_cast<int>(logical),
                        static_cast<int>(physical[d]));
      continue;
    }
    physical[d] = logical;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      if (m_bad_blk_list[d][i].dwBadBlk != logical) continue;
      physical[d] = m_bad_blk_list[d][i].dwInfo;
      plat::DebugPrintf("skt : %d bad blk = %d, translated_block_nums = %d\n", d, static_cast<int>(logical),
                        static_cast<int>(physical[d]));
      break;
    }
  }
}

void BBMgr_ADI_HiFFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  if (block < m_imageBlkCnt) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    return;
  }
  const uint32_t m = block - m_imageBlkCnt;
  if (m >= m_mapBlocks) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile,
                "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
    return;
  }
  const uint64_t first = uint64_t{page} * kEntriesPerPage;
  if (first >= m_rbaEntries) {
    mode = DATA_MODE_COMMON;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_blankPage;
    return;
  }
  const uint32_t sequence = page + m * PagesPerCopy();
  plat::DebugPrintf("map blk = %d, dwSequence = %d\n", static_cast<int>(block), static_cast<int>(sequence));
  mode = DATA_MODE_PER_DUT;
  const bool exchange = m_dev_word_size == 2 && m_api_p->JobParamGet(kJobParamByteOrder) == 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* p = m_mapPage[d];
    memset(p, 0xFF, m_pageBytes);
    memcpy(p, kMagic, 4);
    plat::PutLE32(p + 4, sequence);
    plat::PutLE32(p + 8, page);
    for (uint32_t i = 0; i < kEntriesPerPage; ++i) {
      const uint64_t e = first + i;
      plat::PutLE32(p + kEntriesAt + 4 * i, e < m_rbaEntries ? m_rbaTable[d][e] : 0xFFFFFFFFu);
    }
    memset(p + 492, 0, 16);
    uint32_t sum = 0;
    for (uint32_t o = 0; o < kSumAt; o += 4) sum += plat::GetLE32(p + o);
    plat::PutLE32(p + kSumAt, sum);
    SetSpareAreaValues(p, p + m_mainarea_sz_bytes);
    if (exchange) SwapEndianBuff(p, m_pageBytes, 2);
    data[d] = p;
  }
}

void BBMgr_ADI_HiFFS::SetSpareAreaValues(const unsigned char* page, unsigned char* spare) {
  memset(spare, 0xFF, 8);
  MakeECC(page, spare + 8);
  unsigned char code[3];
  ECC_SpareGen(spare + 2, code);
  spare[11] = code[0];
  spare[12] = code[1];
  spare[13] = 0xFF;
  spare[14] = code[2];
  spare[15] = 0xFF;
}

void BBMgr_ADI_HiFFS::MakeECC(const unsigned char* data, unsigned char* ecc) {
  const LineColumnParity p = LineColumnParity::Of(data, 512, 9);
  uint32_t b0, b1, b2;
  if (m_dev_word_size == 1) {
    b0 = PackBits({p.LP(11), p.LP(10), p.LP(9), p.LP(8), p.LP(7), p.LP(6), p.LP(5), p.LP(4)});
    b1 = PackBits({p.CP(1), p.CP(0), p.LP(17), p.LP(16), p.LP(15), p.LP(14), p.LP(13), p.LP(12)});
    b2 = PackBits({p.LP(3), p.LP(2), p.LP(1), p.LP(0), p.CP(5), p.CP(4), p.CP(3), p.CP(2)});
  } else {
    b0 = PackBits({p.LP(13), p.LP(12), p.LP(11), p.LP(10), p.LP(9), p.LP(8), p.LP(7), p.LP(6)});
    b1 = PackBits({p.CP(3), p.CP(2), p.CP(1), p.CP(0), p.LP(17), p.LP(16), p.LP(15), p.LP(14)});
    b2 = PackBits({p.LP(5), p.LP(4), p.LP(3), p.LP(2), p.LP(1), p.LP(0), p.CP(5), p.CP(4)});
  }
  ecc[0] = static_cast<unsigned char>(~b0);
  ecc[1] = static_cast<unsigned char>(~b1);
  ecc[2] = static_cast<unsigned char>(~b2);
}

void BBMgr_ADI_HiFFS::ECC_SpareGen(const unsigned char* s, unsigned char* ecc) {
  const uint32_t x = uint32_t{static_cast<uint8_t>(s[0] ^ s[2])} | uint32_t{static_cast<uint8_t>(s[1] ^ s[3])}
                                                                       << 8;
  static const uint32_t kMasks[6] = {0x443F, 0x13C7, 0xE1D1, 0xEE60, 0x3E8A, 0x993C};
  uint32_t b0 = 0;
  for (int i = 0; i < 6; ++i) b0 |= Parity16(x & kMasks[i]) << i;
  const uint32_t all = Parity16(uint32_t{s[0]} ^ s[1] ^ s[2] ^ s[3]);
  const uint32_t b1 =
      all | all << 1 | Parity16(uint32_t{s[2]} ^ s[3]) << 4 | Parity16(uint32_t{s[0]} ^ s[1]) << 5;
  uint32_t zeros = 0;
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 8; ++k) zeros += ((s[i] >> k) & 1u) == 0 ? 1u : 0u;
  }
  ecc[0] = static_cast<unsigned char>(~b0);
  ecc[1] = static_cast<unsigned char>(~b1);
  ecc[2] = static_cast<unsigned char>(zeros);
}

void BBMgr_ADI_HiFFS::SwapEndianBuff(unsigned char* buffer, uint32_t bytes, uint32_t width) {
  if (width != 2 && width != 4) return;
  for (uint32_t i = 0; i + width <= bytes; i += width) {
    for (uint32_t a = 0, b = width - 1; a < b; ++a, --b) {
      const unsigned char t = buffer[i + a];
      buffer[i + a] = buffer[i + b];
      buffer[i + b] = t;
    }
  }
}

// Scheme 218 "HYUNDAI": one-to-one image, a reserve of replacement blocks
// below the two last blocks, and a per-socket table page of {bad block,
// replacement} pairs in page 0 of the two last blocks.
#include "schemes/replace/BBMgr_HyundaiTelecom.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ecc/Hamming512.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgrHYUNDAI, 218, "HYUNDAI", "BBMgr_HyundaiTelecom");

namespace {

const char kFile[] = "BBMgr_HyundaiTelecom";

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
constexpr uint32_t kSpareImageBytes = 64;
constexpr uint32_t kEccOffset = 6;  // in the spare image

}  // namespace

void BBMgrHYUNDAI::Initialize() {
  const uint32_t dev = m_dev_blocks;
  m_usRBASize = 20 * (dev / 1024);
  m_usRBAStart = dev - m_usRBASize - 2;
  m_usUBAStart = 0;
  m_dwBBTBlock[0] = dev - 2;
  m_dwBBTBlock[1] = dev - 1;
  plat::DebugPrintf("%d , %d \n", static_cast<int>(m_dwBBTBlock[0]), static_cast<int>(m_dwBBTBlock[1]));

  char line[96];
  snprintf(line, sizeof line, "Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(dev),
           static_cast<int>(m_usRBASize));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "User Block Start=%d", static_cast<int>(m_usUBAStart));
  m_api_p->EvtLogWrite(line);

  if (m_img_blocks > dev) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks exceed device blks");
    return;
  }
  if (m_usUBAStart >= dev) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "UBA area exceeds device size.");
    return;
  }
  // In 64 bits: on a device of fewer than two blocks the start wraps.
  if (uint64_t{m_usRBAStart} + m_usRBASize > dev) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "RBA area exceeds device size.");
    return;
  }
  if (m_usRBAStart <= m_usUBAStart && uint64_t{m_usUBAStart} <= uint64_t{m_usRBAStart} + m_usRBASize) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "UBA start block is in RBA area.");
    return;
  }

  if (m_blk_bad_max > m_usRBASize) m_blk_bad_max = m_usRBASize;
  BadBlockMgr::Initialize();

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (dwBlockMap[d] == nullptr) dwBlockMap[d] = static_cast<uint32_t*>(m_api_p->MemAlloc(4 * dev));
    if (m_tablePage_p[d] == nullptr)
      m_tablePage_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
    if (dwBlockMap[d] == nullptr || m_tablePage_p[d] == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "No Enough memory allocated\n");
      return;
    }
    for (uint32_t b = 0; b < dev; ++b) dwBlockMap[d][b] = kNoBlock;
    memset(m_tablePage_p[d], 0xFF, m_page_sz_bytes);
  }

  for (uint32_t b : m_dwBBTBlock) {
    m_api_p->SectorEnableSet(1, b, 1);
    plat::DebugPrintf("%d devices set enabled for BBT program\n", static_cast<int>(b));
  }
  m_api_p->SectorEnableCommit();

  for (uint32_t b = m_usRBAStart; b < m_usRBAStart + m_usRBASize; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();
}

BadBlockMgr::BadBlkTable* BBMgrHYUNDAI::Listed(int dut, uint32_t block) const {
  BadBlkTable* list = m_bad_blk_list[dut];
  if (list == nullptr) return nullptr;
  for (uint32_t i = 0; i < m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return &list[i];
  }
  return nullptr;
}

void BBMgrHYUNDAI::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical >= m_dev_blocks) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] = dwBlockMap[d] != nullptr ? dwBlockMap[d][logical] : kNoBlock;
  }
}

uint32_t BBMgrHYUNDAI::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t BBMgrHYUNDAI::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgrHYUNDAI::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                               ImagePageInfo& info) {
  const bool tableBlock = block == m_dwBBTBlock[0] || block == m_dwBBTBlock[1];
  if (tableBlock && block >= m_img_blocks) {
    // The scheme selects its table blocks itself: when they lie past the
    // image, page 0 is the table page and the other pages stay unwritten.
    if (page >= m_pages_per_blk) {
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
      return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
  } else {
    BasePageDataGet(block, page, mode, data, info);
  }
  mode = DATA_MODE_COMMON;
  if (!tableBlock || page != 0) return;
  plat::DebugPrintf("Map Block = %d\n", static_cast<int>(block));
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_tablePage_p[d];
}

bool BBMgrHYUNDAI::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const bool stop = MapBlocks();
  BMPBufferGenerate();
  return stop;
}

bool BBMgrHYUNDAI::MapBlocks() {
  bool stop = false;
  const uint32_t dev = m_dev_blocks;
  plat::DebugPrintf("MapBlocks()\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    plat::DebugPrintf("BadBlockNum[%d] = %d\n", d, static_cast<int>(m_bad_blk_cnt[d]));
  plat::DebugPrintf("m_usRBAStart#%d\n", static_cast<int>(m_usRBAStart));

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const int skt = SocketNumChange(d + 1);
    BadBlkTable* list = m_bad_blk_list[d];
    uint32_t* map = dwBlockMap[d];
    if (list == nullptr || map == nullptr) continue;
    const uint32_t cnt = m_bad_blk_cnt[d];
    m_stBadBlkInfo[d].signature = 0x817E;
    for (uint32_t i = 0; i < cnt; ++i) list[i].dwInfo = 0;

    // Replacements from the top of the reserve downward, in list order, for
    // the listed blocks at or below the reserve start. A candidate never
    // goes below the reserve: once the reserve is used up, the remaining
    // blocks get none (dwInfo stays 0; no replacement is ever block 0).
    int64_t c = int64_t{dev} - 3;
    uint32_t j = 0;
    uint32_t n = 0;
    while (j < cnt && c > int64_t{m_usRBAStart}) {
      if (list[j].dwBadBlk > m_usRBAStart) {
        ++j;
        continue;
      }
      while (c > int64_t{m_usRBAStart} && Listed(d, static_cast<uint32_t>(c)) != nullptr) --c, ++n;
      if (c <= int64_t{m_usRBAStart}) break;
      list[j].dwInfo = static_cast<uint32_t>(c);
      plat::DebugPrintf(
          "Skt#%d: fill a Replace Block of Invalid Block:: InvalidBlock#%d, RelocatedBlock#%d\n", skt,
          static_cast<int>(list[j].dwBadBlk), static_cast<int>(c));
      ++j, --c, ++n;
    }

    plat::DebugPrintf("dwBadBlkCnt : %4X \n", n);
    // Kept as the big-endian target holds the count it writes low byte first.
    m_stBadBlkInfo[d].dwBadBlkCnt = SwapEndian(static_cast<uint16_t>(n));
    plat::DebugPrintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", m_stBadBlkInfo[d].dwBadBlkCnt, j);

    // The map: a listed block goes to its replacement; one without a
    // replacement has no physical block. A user-area block left without one
    // makes the socket unusable.
    bool shortOfReserve = false;
    for (uint32_t b = 0; b < dev; ++b) {
      map[b] = m_usUBAStart + b;
      const BadBlkTable* e = Listed(d, b);
      if (e == nullptr) continue;
      if (e->dwInfo != 0) {
        map[b] = e->dwInfo;
        plat::DebugPrintf("Skt#%d: Rererved alloc Blk#%d to Blk#%d\n", skt, static_cast<int>(b),
                          static_cast<int>(e->dwInfo));
      } else {
        map[b] = kNoBlock;
        if (b < m_usRBAStart) shortOfReserve = true;
      }
    }
    plat::DebugPrintf("fill a dwBlockMap End\n");
    if (shortOfReserve) {
      char line[96];
      snprintf(line, sizeof line, "Not enough blocks in reserved area on DUT%d \n", skt);
      if (DutUnusable(d, line)) stop = true;
    }

    // The table goes to the two last blocks themselves on every device size.
    const uint32_t dwDeviceBlk = dev - 2;
    plat::DebugPrintf("dwDeviceBlk : %d\n", static_cast<int>(dwDeviceBlk));
    for (uint32_t k = 0; k < 2; ++k) {
      const uint32_t blk = dwDeviceBlk + k;
      if (Listed(d, blk) != nullptr) {
        char line[96];
        snprintf(line, sizeof line, "Not enough blocks for bad block table area %d on DUT%d \n",
                 static_cast<int>(blk), skt);
        DutUnusable(d, line);  // goes on whatever the host answers
      }
      map[m_dwBBTBlock[k]] = blk;
    }
  }

  plat::DebugPrintf("============Bad Block ReAlocate Debug Log============\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (dwBlockMap[d] == nullptr) continue;
    plat::DebugPrintf("SOCKET = %d\n", SocketNumChange(d + 1));
    for (uint32_t b = 0; b < dev; ++b) {
      if (dwBlockMap[d][b] != b)
        plat::DebugPrintf("Log Block#%d\t Phy Block#%d\n", static_cast<int>(b),
                          static_cast<int>(dwBlockMap[d][b]));
    }
    plat::DebugPrintf("-------------------------\n");
  }
  plat::DebugPrintf("============Bad Block ReAlocate Debug Log============\n");
  return stop;
}

void BBMgrHYUNDAI::BMPBufferGenerate() {
  plat::DebugPrintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
  const uint32_t mainBytes = m_mainarea_sz * m_dev_word_size;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* page = m_tablePage_p[d];
    if (page == nullptr) continue;
    memset(page, 0xFF, m_page_sz_bytes);
    plat::PutBE16(page, m_stBadBlkInfo[d].signature);
    plat::PutBE16(page + 2, m_stBadBlkInfo[d].dwBadBlkCnt);
    plat::DebugPrintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");

    const uint32_t cnt = m_bad_blk_cnt[d];
    if (cnt != 0 && m_bad_blk_list[d] != nullptr) {
      std::vector<unsigned char> slots(4 * size_t{cnt}, 0xFF);
      m_stBadBlkInfo[d].entries_p = slots.data();
      size_t at = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        const BadBlkTable& e = m_bad_blk_list[d][i];
        if (e.dwBadBlk >= m_dev_blocks - 2) continue;
        plat::PutLE16(&slots[at], static_cast<uint16_t>(e.dwBadBlk));
        plat::PutLE16(&slots[at + 2], static_cast<uint16_t>(e.dwInfo));
        at += 4;
      }
      // The entries end with the main area.
      size_t bytes = slots.size();
      if (mainBytes < 4)
        bytes = 0;
      else if (bytes > mainBytes - 4)
        bytes = mainBytes - 4;
      memcpy(page + 4, slots.data(), bytes);
      m_stBadBlkInfo[d].entries_p = nullptr;
    }

    unsigned char spare[kSpareImageBytes];
    memset(spare, 0xFF, sizeof spare);
    SetSpareAreaValues(page, spare);
    // A spare area smaller than the image takes only its first bytes.
    const uint32_t spareBytes = m_page_sz_bytes - mainBytes;
    memcpy(page + mainBytes, spare, spareBytes < kSpareImageBytes ? spareBytes : kSpareImageBytes);

    plat::DebugPrintf("=========== Bad Block Information Page View ===================\n");
    for (uint32_t row = 0; row < 10; ++row) {
      plat::DebugPrintf("0x%8Xh : ", 16 * row);
      for (uint32_t k = 0; k < 16 && 16 * row + k < m_page_sz_bytes; ++k)
        plat::DebugPrintf("%3X ", page[16 * row + k]);
      plat::DebugPrintf("\n");
    }
    plat::DebugPrintf("=========== Bad Block Information Spare View ===================\n");
    for (uint32_t row = 0; row < 4; ++row) {
      plat::DebugPrintf("0x%8Xh : ", 16 * row);
      for (uint32_t k = 0; k < 16; ++k) plat::DebugPrintf("%3X", spare[16 * row + k]);
      plat::DebugPrintf("\n");
    }
    plat::DebugPrintf("================================================================\n");
  }
}

void BBMgrHYUNDAI::SetSpareAreaValues(const unsigned char* page, unsigned char* spare) {
  // The code covers bytes 0-511; on a page shorter than that the bytes past
  // its end are taken as erased rather than read beyond the buffer.
  unsigned char sector[512];
  memset(sector, 0xFF, sizeof sector);
  memcpy(sector, page, m_page_sz_bytes < sizeof sector ? m_page_sz_bytes : sizeof sector);
  Calculate_ECC(sector, spare + kEccOffset);
}

void BBMgrHYUNDAI::Calculate_ECC(const unsigned char* data, unsigned char* ecc) {
  EccGen3(data, true);
  memcpy(ecc, ecc_gen, 3);
}

BBMgrHYUNDAI::~BBMgrHYUNDAI() {
  plat::DebugPrintf("BBMgrHYUNDAI: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_tablePage_p[d] != nullptr) m_api_p->MemFree(m_tablePage_p[d]);
    m_tablePage_p[d] = nullptr;
    if (dwBlockMap[d] != nullptr) m_api_p->MemFree(dwBlockMap[d]);
    dwBlockMap[d] = nullptr;
  }
}

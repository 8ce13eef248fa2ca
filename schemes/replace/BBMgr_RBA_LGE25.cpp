// Scheme 275 "RBALGE25": a fixed map with the user area from block 1 to
// 1983 and a reserved area from block 1984 to the end of the device, from
// which bad user blocks are replaced top down. Logical block b goes to
// physical block b + 1 (or its replacement); logical block 1976 carries the
// bad-block table page and goes to physical block 0. The table page holds a
// signature, the bad count, the next redirect block and {bad, replacement}
// pairs, with a BCH-4 parity per 512-byte sector in the spare area.
#include "schemes/replace/BBMgr_RBA_LGE25.h"

#include <cstdio>
#include <cstring>

#include "ecc/BchM14.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgrRBALGE25, 275, "RBALGE25", "BBMgr_RBA_LGE25");

namespace {

const char kFile[] = "BBMgr_RBA_LGE25";

constexpr uint32_t kUserBlocks = 1984;  // logical blocks 0 .. 1983
constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kPairBytes = 8;

// BCH parameters of the table page's spare data.
constexpr int p_oob_size = 16;
constexpr int p_partial_page_size = 512;
constexpr int p_bch_level = 4;
constexpr int p_field_order = 14;
constexpr int kCodeBits = (p_partial_page_size + p_oob_size) * 8;                 // 4224
constexpr int kMessageBits = kCodeBits - p_field_order * p_bch_level;             // 4168
constexpr int kMessageBytes = kMessageBits / 8;                                   // 521
constexpr int kParityBytes = p_oob_size - (kMessageBytes - p_partial_page_size);  // 7

}  // namespace

void BBMgrRBALGE25::Initialize() {
  m_usRBAStart = kRBAStart;
  m_usRBASize = m_dev_blocks - kRBAStart;
  m_usUBAStart = 1;
  m_usUBALast = kRBAStart - 1;
  m_usMapBlock = kMapBlock;

  char line[96];
  snprintf(line, sizeof line, "Device Total Blocks=%d, Reserved Area Blocks = %d",
           static_cast<int>(m_dev_blocks), static_cast<int>(m_usRBASize));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "User Block Start=%d", static_cast<int>(m_usUBAStart));
  m_api_p->EvtLogWrite(line);

  if (m_img_blocks > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks exceed device blks");
    return;
  }
  if (m_dev_blocks <= m_usUBAStart) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "UBA area exceeds device size.");
    return;
  }
  // The last logical block lands on block 1984: the device must have it.
  if (m_dev_blocks <= kRBAStart) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Device too small for the reserved area");
    return;
  }

  // Every listed block must find a replacement in the reserve without
  // block 1984 (which carries the last logical block), and every pair must
  // fit the table page's main area.
  uint32_t limit = m_usRBASize - 1;
  const uint32_t pairs =
      m_mainarea_sz_bytes > kHeaderBytes ? (m_mainarea_sz_bytes - kHeaderBytes) / kPairBytes : 0;
  if (limit > pairs) limit = pairs;
  if (m_blk_bad_max > limit) m_blk_bad_max = limit;
  BadBlockMgr::Initialize();

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (dwBlockMap[d] == nullptr) {
      dwBlockMap[d] = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4));
    }
    if (m_tablePage_p[d] == nullptr) {
      m_tablePage_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
    }
    if (dwBlockMap[d] == nullptr || m_tablePage_p[d] == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of RBA buffers Failed.");
      return;
    }
    memset(dwBlockMap[d], 0xFF, size_t{m_dev_blocks} * 4);
    memset(m_tablePage_p[d], 0x00, m_page_sz_bytes);
  }

  m_api_p->SectorEnableSet(1, m_usMapBlock, 1);
  plat::DebugPrintf("%d devices set enabled for BBT program", static_cast<int>(m_usMapBlock));
  m_api_p->SectorEnableCommit();
  for (uint32_t b = m_usRBAStart; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();
}

bool BBMgrRBALGE25::Listed(int dut, uint32_t block) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return true;
  }
  return false;
}

void BBMgrRBALGE25::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] = logical < m_dev_blocks && dwBlockMap[d] != nullptr ? dwBlockMap[d][logical] : 0xFFFFFFFFu;
  }
}

uint32_t BBMgrRBALGE25::NumBlocksProgGet() {
  return kUserBlocks;
}

uint32_t BBMgrRBALGE25::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgrRBALGE25::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BasePageDataGet(block, page, mode, data, info);
  if (block != m_usMapBlock) return;
  if (page == 0) {
    plat::DebugPrintf("Map Block = %d\n", static_cast<int>(m_usMapBlock));
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_tablePage_p[d];
    mode = DATA_MODE_PER_DUT;
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
  mode = DATA_MODE_COMMON;
}

bool BBMgrRBALGE25::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  BMPBufferGenerate();
  return false;
}

void BBMgrRBALGE25::MapBlocks() {
  plat::DebugPrintf("MapBlocks()\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    plat::DebugPrintf("BadBlockNum[%d] = %d\n", d, static_cast<int>(m_bad_blk_cnt[d]));
  }
  plat::DebugPrintf("m_usRBAStart#%d\n", static_cast<int>(m_usRBAStart));

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const int skt = SocketNumChange(d + 1);
    BadBlkInfo& rec = m_stBadBlkInfo[d];
    BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    rec.dwSignature = kSignature;
    char msg[96];

    if (Listed(d, 0)) {
      snprintf(msg, sizeof msg, "0 block is bad block on DUT%d \n", skt);
      DutUnusable(d, msg);  // goes on whatever the host answers
    }
    // Block 1984 carries the last logical block and is never a replacement;
    // bad, it leaves that block nowhere to go on this socket.
    if (Listed(d, m_usRBAStart)) {
      snprintf(msg, sizeof msg, "%d block is bad block on DUT%d \n", static_cast<int>(m_usRBAStart), skt);
      DutUnusable(d, msg);  // goes on whatever the host answers
    }

    uint32_t k = 0;
    for (uint32_t i = 0; i < cnt; ++i) k += list[i].dwBadBlk < m_usRBAStart ? 1 : 0;
    uint32_t walked = 0;
    uint32_t j = m_dev_blocks - 1;
    for (uint32_t i = 0; i < cnt && list[i].dwBadBlk < m_usRBAStart; ++i) {
      while (j > m_usRBAStart && Listed(d, j)) {
        --j;
        ++k;
      }
      if (j <= m_usRBAStart) {
        // Cannot happen: the bad-block limit is held within the reserve.
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: reserve exhausted");
        return;
      }
      list[i].dwInfo = j;
      ++walked;
      plat::DebugPrintf(
          "Skt#%d: fill a Replace Block of Invalid Block:: InvalidBlock#%d, RelocatedBlock#%d\n", skt,
          static_cast<int>(list[i].dwBadBlk), static_cast<int>(j));
      --j;
    }
    rec.dwBadBlkCnt = k;
    rec.dwReDirectBlkIdx = j;
    plat::DebugPrintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", SwapEndian(k), walked);
    plat::DebugPrintf("m_stBadBlkInfo[skt].dwReDirectBlkIdx : %4X (%4X)\n", SwapEndian(j), j);

    uint32_t* map = dwBlockMap[d];
    for (uint32_t o = 0; o < m_dev_blocks; ++o) {
      map[o] = o + 1;
      for (uint32_t i = 0; i < cnt; ++i) {
        if (list[i].dwBadBlk == o + 1 && o + 1 < m_usRBAStart) {
          map[o] = list[i].dwInfo;
          plat::DebugPrintf("Skt#%d: Reserved alloc Blk#%d to Blk#%d\n", skt, static_cast<int>(o + 1),
                            static_cast<int>(map[o]));
          break;
        }
      }
    }
    map[m_usMapBlock] = 0;
    plat::DebugPrintf("fill a dwBlockMap End\n");
  }
}

void BBMgrRBALGE25::BMPBufferGenerate() {
  plat::DebugPrintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
  const uint32_t mainBytes = m_mainarea_sz_bytes;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* page = m_tablePage_p[d];
    memset(page, 0x00, m_page_sz_bytes);
    const BadBlkInfo& rec = m_stBadBlkInfo[d];
    plat::PutLE32(page + 0, rec.dwSignature);
    plat::PutLE32(page + 4, rec.dwBadBlkCnt);
    plat::PutLE32(page + 8, rec.dwReDirectBlkIdx);
    plat::DebugPrintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    const BadBlkTable* list = m_bad_blk_list[d];
    uint32_t at = kHeaderBytes;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d] && list[i].dwBadBlk < m_usRBAStart; ++i) {
      if (at + kPairBytes > mainBytes) break;
      plat::PutLE32(page + at, list[i].dwBadBlk);
      plat::PutLE32(page + at + 4, list[i].dwInfo);
      at += kPairBytes;
    }
    SetSpareAreaValues(page, page + mainBytes);
  }
}

void BBMgrRBALGE25::SetSpareAreaValues(unsigned char* page, unsigned char* spare) {
  const uint32_t mainBytes = m_mainarea_sz_bytes;
  const uint32_t spareBytes = m_spare_sz_bytes;
  const uint32_t sectors = (mainBytes + p_partial_page_size - 1) / p_partial_page_size;
  for (uint32_t s = 0; s < sectors && p_oob_size * (s + 1) <= spareBytes; ++s) {
    unsigned char* oob = spare + p_oob_size * s;
    memset(oob, 0xFF, p_oob_size);
    // A sector that ends past the main area is read as erased there.
    unsigned char message[kMessageBytes];
    memset(message, 0xFF, sizeof message);
    const uint32_t from = p_partial_page_size * s;
    const uint32_t n =
        mainBytes - from < uint32_t{p_partial_page_size} ? mainBytes - from : p_partial_page_size;
    memcpy(message, page + from, n);
    nand_calculate_ecc_BRCM_bch(message, oob + (kMessageBytes - p_partial_page_size), p_field_order,
                                kCodeBits, kMessageBits, p_bch_level, kMessageBytes, kParityBytes);
  }
}

uint32_t BBMgrRBALGE25::SwapEndian(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

BBMgrRBALGE25::~BBMgrRBALGE25() {
  plat::DebugPrintf("BBMgrRBALGE25: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (dwBlockMap[d] != nullptr) m_api_p->MemFree(dwBlockMap[d]);
    if (m_tablePage_p[d] != nullptr) m_api_p->MemFree(m_tablePage_p[d]);
    dwBlockMap[d] = nullptr;
    m_tablePage_p[d] = nullptr;
  }
}

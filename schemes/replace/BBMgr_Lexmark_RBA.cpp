// Scheme 222 "Lexmark RBA style": one-to-one image below a top reserve,
// chained replacements, and the table in block 0 (header on page 0, entries
// on the list page), read back as the scheme's bad-block scan.
#include "schemes/replace/BBMgr_Lexmark_RBA.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming512.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgrLexmarkRBA, 222, "Lexmark RBA style", "BBMgr_Lexmark_RBA");

namespace {

const char kFile[] = "BBMgr_Lexmark_RBA";

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kChunkBytes = 16;

// Table image fields: the header fields that page 0 receives.
constexpr uint32_t kIdAt = 68;
constexpr uint32_t kBlockWordsAt = 72;
constexpr uint32_t kDeviceWordsAt = 76;
constexpr uint32_t kBadMaxAt = 104;
constexpr uint32_t kListOffsetAt = 108;
constexpr uint32_t kMainBytesAt = 132;

}  // namespace

BBMgrLexmarkRBA::BBMgrLexmarkRBA(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgrLexmarkRBA: ctor\n");
  m_RsvBlkNum = m_blk_bad_max;
  m_NextRsvBlk = m_dev_blocks;
}

void BBMgrLexmarkRBA::Initialize() {
  BadBlockMgr::Initialize();

  if (m_api_p->SFValueGet("Lex: Manufactory ID", &m_ManufID) == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Missed Special Feature 'Lex: Manufactory ID'");
    return;
  }
  if (m_api_p->SFValueGet("Lex: Device ID", &m_DeviceID) == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Missed Special Feature 'Lex: Device ID'");
    return;
  }
  if (m_api_p->SFValueGet("Lex: Number of Reserved blocks", &m_RsvBlkNum) == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Missed Special Feature 'Lex: Number of Reserved blocks'");
    return;
  }
  if (m_RsvBlkNum > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "the value of 'Lex: Number of Reserved blocks' is over range!");
    return;
  }
  m_api_p->SFValueGet("Lex: Next Block of Reserved Area", &m_NextRsvBlk);
  m_api_p->SFValueGet("Lex: Data Swap Mode", &m_SwapMode);
  m_api_p->SFValueGet("Max Error Bits Per Block", &m_MaxErrBitsPerBlk);
  char line[96];
  snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n",
           static_cast<int>(m_MaxErrBitsPerBlk));
  MgrLogMsg(line, sizeof line);
  m_api_p->SFValueGet("No Error Bits Area: Start Block", &m_NoErrStart);
  m_api_p->SFValueGet("No Error Bits Area: Num Blocks", &m_NoErrNum);
  snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n", static_cast<int>(m_NoErrNum),
           static_cast<int>(m_NoErrStart));
  MgrLogMsg(line, sizeof line);

  if (m_mainarea_sz_bytes == 512) m_ListOffset = 30 * 512;
  if (m_mainarea_sz_bytes == 2048) m_ListOffset = 63 * 2048 + 1024;

  for (uint32_t b = m_dev_blocks - m_RsvBlkNum; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    // One word at least, so that an empty reserve still gets a buffer.
    if (m_Replace_p[d] == nullptr)
      m_Replace_p[d] = static_cast<uint32_t*>(m_api_p->MemAlloc(4 * (m_RsvBlkNum != 0 ? m_RsvBlkNum : 1)));
    if (m_TableBuf_p[d] == nullptr)
      m_TableBuf_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
    if (m_OutPage_p[d] == nullptr)
      m_OutPage_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
    if (m_Replace_p[d] == nullptr || m_TableBuf_p[d] == nullptr || m_OutPage_p[d] == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "No Enough memory allocated\n");
      return;
    }
    memset(m_TableBuf_p[d], 0xFF, m_page_sz_bytes);
  }
  if (m_BadBlockInfo_p == nullptr) {
    m_BadBlockInfo_p = static_cast<unsigned char*>(m_api_p->MemAlloc(m_dev_blocks));
    if (m_BadBlockInfo_p == nullptr) {
      ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
      return;
    }
    memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  }
}

uint32_t BBMgrLexmarkRBA::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - m_RsvBlkNum;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgrLexmarkRBA::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

int BBMgrLexmarkRBA::ListIndex(int dut, uint32_t block) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return static_cast<int>(i);
  }
  return -1;
}

int BBMgrLexmarkRBA::ListPage() const {
  if (m_mainarea_sz_bytes == 512) return 30;
  if (m_mainarea_sz_bytes == 2048) return 63;
  return -1;
}

void BBMgrLexmarkRBA::PutField(unsigned char* at, uint32_t v) const {
  switch (m_SwapMode) {
    case 1:
      plat::PutLE16(at, static_cast<uint16_t>(v >> 16));
      plat::PutLE16(at + 2, static_cast<uint16_t>(v));
      return;
    case 2:
      plat::PutLE32(at, v);
      return;
    default:
      plat::PutBE32(at, v);
      return;
  }
}

uint16_t BBMgrLexmarkRBA::EntryBlock(const unsigned char* slot) const {
  // The listed block is the entry's high half.
  switch (m_SwapMode) {
    case 1:
      return plat::GetLE16(slot);
    case 2:
      return plat::GetLE16(slot + 2);
    default:
      return plat::GetBE16(slot);
  }
}

void BBMgrLexmarkRBA::SpareChunk(const unsigned char* sector, unsigned char* chunk) {
  // The code is taken over the sector with every 4-byte group reversed.
  unsigned char copy[kSectorBytes];
  for (uint32_t i = 0; i < kSectorBytes; i += 4) {
    for (uint32_t k = 0; k < 4; ++k) copy[i + k] = sector[i + 3 - k];
  }
  uint32_t code = 0;
  uint8_t crc = 0;
  GenerateECCandCRC_512(copy, &code, &crc);
  chunk[0] = 0x00;
  for (uint32_t k = 1; k < 4; ++k) chunk[k] = crc;
  for (uint32_t k = 0; k < 3; ++k) plat::PutLE32(chunk + 4 + 4 * k, code);
}

bool BBMgrLexmarkRBA::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  // The table holds no more entries than the read-back examines.
  const uint32_t limit = m_RsvBlkNum < kListSlots ? m_RsvBlkNum : kListSlots;
  const uint32_t mainWordsPerBlock = m_mainarea_sz * m_pages_per_blk;

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint32_t cnt = m_bad_blk_cnt[d];
    const BadBlkTable* list = m_bad_blk_list[d];
    unsigned char* table = m_TableBuf_p[d];
    m_Failed[d] = false;
    m_EntryCnt[d] = 0;
    if (cnt > limit) {
      char line[96];
      snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
               static_cast<int>(cnt), SocketNumChange(d + 1), static_cast<int>(limit));
      if (DutUnusable(d, line)) stop = true;
      m_Failed[d] = true;
    } else {
      for (uint32_t j = 0; j < cnt; ++j) {
        uint32_t c = 0;
        for (uint32_t i = 0; i < cnt; ++i) c += list[i].dwBadBlk <= list[j].dwBadBlk ? 1 : 0;
        m_Replace_p[d][j] = m_NextRsvBlk - c;
      }
      m_EntryCnt[d] = cnt;
    }

    // The header fields; a failed socket gets no entries.
    memset(table, 0xFF, m_page_sz_bytes);
    auto put = [&](uint32_t at, uint32_t v) {
      if (at + 4 <= m_page_sz_bytes) PutField(table + at, v);
    };
    put(kIdAt, (m_DeviceID & 0xFF) * 256 + (m_ManufID & 0xFF));
    put(kBlockWordsAt, mainWordsPerBlock);
    put(kDeviceWordsAt, m_dev_blocks * mainWordsPerBlock);
    put(kBadMaxAt, m_blk_bad_max);
    put(kListOffsetAt, m_ListOffset);
    put(kMainBytesAt, m_mainarea_sz_bytes);
    for (uint32_t j = 0; j < m_EntryCnt[d]; ++j)
      put(kEntriesAt + 4 * j, ((list[j].dwBadBlk & 0xFFFF) << 16) | (m_Replace_p[d][j] & 0xFFFF));
  }
  return stop;
}

void BBMgrLexmarkRBA::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

void BBMgrLexmarkRBA::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t /*start*/) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_Failed[d]) {
      // A socket failed at power-up has no replacements to follow.
      physical[d] = kNoBlock;
      continue;
    }
    uint32_t b = logical;
    // A chain longer than the list returns to a block it has visited: no
    // good block ends it.
    uint32_t steps = 0;
    for (int j = ListIndex(d, b); j >= 0; j = ListIndex(d, b)) {
      if (steps++ > m_bad_blk_cnt[d]) {
        b = kNoBlock;
        break;
      }
      b = m_Replace_p[d][j];
    }
    physical[d] = b;
    if (b >= m_dev_blocks) {
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
      return;
    }
  }
}

void BBMgrLexmarkRBA::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  mode = DATA_MODE_COMMON;
  BasePageDataGet(block, page, mode, data, info);
  const int listPage = ListPage();
  if (block != 0 || listPage < 0 || (page != 0 && page != static_cast<uint32_t>(listPage))) return;

  mode = DATA_MODE_PER_DUT;
  const uint32_t bytes = m_page_sz_bytes;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_OutPage_p[d] == nullptr) {
      m_OutPage_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(bytes));
      if (m_OutPage_p[d] == nullptr) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "No Enough memory allocated\n");
        return;
      }
    }
    unsigned char* out = m_OutPage_p[d];
    const unsigned char* table = m_TableBuf_p[d];
    memmove(out, data[d], bytes);
    uint32_t sectorAt = 0;
    uint32_t chunkAt = 0;
    if (page == 0) {
      memcpy(out + kIdAt, table + kIdAt, 12);
      memcpy(out + kBadMaxAt, table + kBadMaxAt, 8);
      memcpy(out + kMainBytesAt, table + kMainBytesAt, 4);
    } else {
      sectorAt = ListByte();
      chunkAt = sectorAt == 0 ? 0 : 32;
      memcpy(out + sectorAt, table + kEntriesAt, 4 * size_t{m_EntryCnt[d]});
    }
    if (m_mainarea_sz_bytes + chunkAt + kChunkBytes <= bytes)
      SpareChunk(out + sectorAt, out + m_mainarea_sz_bytes + chunkAt);
    data[d] = out;
  }
}

void BBMgrLexmarkRBA::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                      ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* ptrs[MAX_SOCKET_NUM] = {};
  BasePageDataGet(block, page, mode, ptrs, info);
  data = ptrs[0];
}

int BBMgrLexmarkRBA::BB_QueryStyle() {
  return BBMARK_TABLE;
}

int BBMgrLexmarkRBA::BB_InitialHandleBBMark() {
  for (auto& state : m_TableState) state = -1;
  if (m_BadBlockInfo_p != nullptr) memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& block, int& page) {
  if (index != 0 || ListPage() < 0) return 0;
  block = 0;
  page = ListPage();
  return 1;
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, unsigned short** data) {
  if (index != 0 || data == nullptr || m_BadBlockInfo_p == nullptr) return 0;
  const uint16_t active = ActiveDUTMaskGet();
  const uint32_t words = m_mainarea_sz + m_spare_sz;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0 || data[d] == nullptr || m_TableBuf_p[d] == nullptr) continue;
    unsigned char* page = m_TableBuf_p[d];
    memset(page, 0xFF, m_page_sz_bytes);
    // The page's bytes in the order they were programmed: on a 16-bit bus
    // the first byte of each pair is the word's high byte. The pairs are not
    // exchanged once more: that would read every listed block number with
    // its two bytes exchanged and mark the wrong blocks bad.
    for (uint32_t w = 0; w < words; ++w) {
      if (m_dev_word_size == 2) {
        plat::BusWordPut(page, w, data[d][w]);
      } else {
        page[w] = static_cast<unsigned char>(data[d][w]);
      }
    }
    const unsigned char* slots = page + ListByte();
    for (uint32_t i = 0; i < kListSlots; ++i) {
      const uint16_t blk = EntryBlock(slots + 4 * i);
      // Empty slots, and slots naming no block of the device, are passed over.
      if (blk == 0xFFFF || blk >= m_dev_blocks) continue;
      m_BadBlockInfo_p[blk] = static_cast<unsigned char>(m_BadBlockInfo_p[blk] | (1u << d));
    }
    m_TableState[d] = 0;
  }
  return 1;
}

int BBMgrLexmarkRBA::BB_TableGetNumPages() {
  return 1;
}

int BBMgrLexmarkRBA::BB_GetBadBlockInfo(unsigned char* badBlockInfo) {
  if (badBlockInfo == nullptr || m_BadBlockInfo_p == nullptr) return 0;
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) != 0 && m_TableState[d] == -1) return 0;
  }
  memcpy(badBlockInfo, m_BadBlockInfo_p, m_dev_blocks);
  return 1;
}

uint32_t BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int block) {
  const int32_t start = static_cast<int32_t>(m_NoErrStart);
  const int32_t end = static_cast<int32_t>(m_NoErrStart + m_NoErrNum);
  return start <= block && block < end ? 0 : 0xFFFFFFFFu;
}

uint32_t BBMgrLexmarkRBA::TotallyErrorBitsAllowedInBlock(int /*dut*/) {
  return m_MaxErrBitsPerBlk;
}

BBMgrLexmarkRBA::~BBMgrLexmarkRBA() {
  plat::DebugPrintf("BBMgrLexmarkRBA: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (void** p : {reinterpret_cast<void**>(&m_Replace_p[d]), reinterpret_cast<void**>(&m_TableBuf_p[d]),
                     reinterpret_cast<void**>(&m_OutPage_p[d])}) {
      if (*p != nullptr) m_api_p->MemFree(*p);
      *p = nullptr;
    }
  }
  if (m_BadBlockInfo_p != nullptr) m_api_p->MemFree(m_BadBlockInfo_p);
  m_BadBlockInfo_p = nullptr;
}

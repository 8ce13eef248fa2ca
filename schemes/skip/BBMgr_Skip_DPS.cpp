// Scheme 84 "Skip with DPS": the skip layout of Skip Bad Blocks for 8-bit
// devices with 2112-byte pages (four sectors of 512 data and 16 spare
// bytes), except that the image's last four logical blocks go to the four
// highest good blocks of each socket, in image order. Page 0 of each of
// these blocks is a boot structure rewritten per socket (32-bit values
// little-endian): bytes 52-55 a block number translated bottom-up, bytes
// 68-71 the socket's bad-block count, a table of 16 block numbers at data
// offset 104 + 48i (behind sector 0's spare from entry 9 on) whose rising
// head is translated bottom-up and whose last entry top-down, and each
// sector's inverted 24-bit line and column parity at sector bytes 518-520.
// Read covers the image without these four blocks. Spare bytes 0 and 53 are
// the bad-block marks.
#include "schemes/skip/BBMgr_Skip_DPS.h"

#include <cstring>

#include "ecc/Hamming512.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_DPS, 84, "Skip with DPS", "BBMgr_Skip_DPS");

namespace {

const char kFile[] = "BBMgr_Skip_DPS";

constexpr uint32_t kSectorBytes = 528;
constexpr uint32_t kTableEntries = 56;
constexpr uint32_t kBootBlocks = 4;

// Page offset of entry i of the boot table: sector 0's 16 spare bytes lie
// between entries 8 and 9.
uint32_t TableOffset(uint32_t i) {
  return i <= 8 ? 104 + 48 * i : 120 + 48 * i;
}

}  // namespace

void BBMgr_Skip_DPS::Initialize() {
  BadBlockMgr::Initialize();
  if (m_special_bbmark_p == nullptr) {
    m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(kTableEntries * 2));
    if (m_special_bbmark_p != nullptr) {
      for (uint32_t i = 0; i < kTableEntries; ++i) m_special_bbmark_p[i] = 0;
      if (m_dev_word_size == 1) {
        m_special_bbmark_p[0] = 3;
        m_special_bbmark_p[53] = 3;
        m_special_bbmark_p[54] = 15;
      } else {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        return;
      }
    }
  }
  for (auto& page : m_dps_page) {
    if (page != nullptr) continue;
    page = static_cast<unsigned char*>(m_api_p->MemAlloc(m_pagebuf_sz_bytes));
    if (page == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of DPS Failed.");
      return;
    }
  }
}

void BBMgr_Skip_DPS::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

void BBMgr_Skip_DPS::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) {
  const uint32_t n = NumBlocksProgGet();
  if (logical + kBootBlocks >= n && logical < n) {
    const uint32_t k = n - logical;  // 1 for the last block: the highest good block
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = TopDown(d, m_dev_blocks - k);
    return;
  }
  SkipTranslateAll(logical, physical, start, __LINE__, kFile);
}

uint32_t BBMgr_Skip_DPS::BottomUp(int dut, uint32_t v) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[dut] && list[i].dwBadBlk <= v; ++i) ++v;
  return v;
}

uint32_t BBMgr_Skip_DPS::TopDown(int dut, uint32_t v) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  for (uint32_t i = m_bad_blk_cnt[dut]; list != nullptr && i-- > 0;) {
    if (list[i].dwBadBlk >= v) --v;
  }
  return v;
}

uint32_t BBMgr_Skip_DPS::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Skip_DPS::NumBlocksReadGet() {
  // An image space of fewer than the four boot blocks leaves nothing to read
  // (the difference would wrap to a count far past the device).
  const uint32_t n = NumBlocksProgGet();
  return n > kBootBlocks ? n - kBootBlocks : 0;
}

void BBMgr_Skip_DPS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  const uint32_t n = NumBlocksProgGet();
  if (block + kBootBlocks < n || block >= n || page != 0) return;

  // The structure is laid out for 2112-byte pages; on any other page only
  // the fields that lie inside it are rewritten.
  const uint32_t bytes = m_pagebuf_sz_bytes;
  auto fits = [bytes](uint32_t at, uint32_t len) { return at + len <= bytes; };
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* p = m_dps_page[d];
    memcpy(p, data[d], bytes);
    if (fits(52, 4)) plat::PutLE32(p + 52, BottomUp(d, plat::GetLE32(p + 52)));
    if (fits(68, 4)) plat::PutLE32(p + 68, m_bad_blk_cnt[d]);

    uint32_t entry[16] = {};
    for (uint32_t i = 0; i < 16; ++i) {
      if (fits(TableOffset(i), 4)) entry[i] = plat::GetLE32(p + TableOffset(i));
    }
    // The rising head of the table holds block numbers; the rest is left.
    uint32_t k = 1;
    while (k < 15 && entry[k] > entry[k - 1]) ++k;
    if (k == 15) k = 14;
    for (uint32_t i = 0; i < k; ++i) entry[i] = BottomUp(d, entry[i]);
    entry[15] = TopDown(d, entry[15]);
    for (uint32_t i = 0; i < 16; ++i) {
      if (fits(TableOffset(i), 4)) plat::PutLE32(p + TableOffset(i), entry[i]);
    }

    for (uint32_t s = 0; s < 4 && fits(kSectorBytes * s + 521, 0); ++s) {
      unsigned char* sector = p + kSectorBytes * s;
      const uint32_t ecc = make_ecc_512byte(sector);
      sector[518] = static_cast<unsigned char>(ecc);
      sector[519] = static_cast<unsigned char>(ecc >> 8);
      sector[520] = static_cast<unsigned char>(ecc >> 16);
    }
    data[d] = p;
  }
}

void BBMgr_Skip_DPS::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                     ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* ptrs[MAX_SOCKET_NUM] = {};
  BasePageDataGet(block, page, mode, ptrs, info);
  data = ptrs[0];
}

int BBMgr_Skip_DPS::HasSpecialBBmark() {
  // Without its table the algorithm must not be told to use one.
  return m_special_bbmark_p != nullptr ? 1 : 0;
}

unsigned short* BBMgr_Skip_DPS::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

BBMgr_Skip_DPS::~BBMgr_Skip_DPS() {
  plat::DebugPrintf("BBMgr_Skip_DPS: dtor\n");
  for (auto& page : m_dps_page) {
    if (page != nullptr) m_api_p->MemFree(page);
    page = nullptr;
  }
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
}

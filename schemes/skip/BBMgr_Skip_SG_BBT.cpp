// Scheme 227 "Skip_SG_BBT".
//
// Work space: DUT d owns 4 pages from 4 d P (P = page bytes): BBT0 header,
// BBT0 block map, BBT1 header, BBT1 block map, each laid out as on the
// device (main area, then spare area). Header: "BBT", the copy number at
// byte 8, 0x02 at byte 13, the DUT's listed bad blocks at bytes 16-19
// (little-endian), zeros up to byte 30, 0xFF after. Spare bytes 2m and 2m+1
// hold the code of main bytes 256m..256m+255 (m = 0..7), low byte first;
// spare bytes 16 and up are 0xFF.
//
// Logical blocks below the device less the bad-block limit are skip
// translated from block 0; the top logical block goes to the DUT's highest
// good block (BBT0), the one below it to the next good block (BBT1); the
// logical blocks between stay unmapped. A DUT so full of bad blocks that an
// image block would land on a table block keeps that image block unmapped
// and is reported failing: the table would overwrite the image there.
#include "schemes/skip/BBMgr_Skip_SG_BBT.h"

#include <cstdio>
#include <cstring>

#include "ecc/LineColumnParity.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_SG_BBT, 227, "Skip_SG_BBT", "BBMgr_Skip_SG_BBT");

namespace {

const char kFile[] = "BBMgr_Skip_SG_BBT";

constexpr uint32_t kMainWords = 2048;
constexpr uint32_t kMarkOffset = 48;
constexpr uint32_t kUnmapped = 0xFFFFFFFFu;
constexpr uint32_t kUnitBytes = 256;
constexpr uint32_t kUnits = 8;
constexpr uint32_t kPresetZeroBytes = 31;
constexpr int kTablePages = 4;  // per DUT: two copies of two pages

}  // namespace

BBMgr_SG_BBT::BBMgr_SG_BBT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                           uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                           FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                           uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                           uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_main_bytes(m_mainarea_sz * m_dev_word_size),
      m_spare_bytes(m_spare_sz * m_dev_word_size),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_bbt_p(nullptr) {
  if (m_mainarea_sz != kMainWords) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Not supported NAND GEOMETRY ");
    return;
  }
  m_bbmark_offset = kMarkOffset;
}

void BBMgr_SG_BBT::Initialize() {
  BadBlockMgr::Initialize();
  for (auto& map : m_blk_map) {
    if (map != nullptr) continue;
    map = static_cast<uint32_t*>(m_api_p->MemAlloc(4 * m_dev_blocks));
    if (map == nullptr) {
      Raise(ALG_ERR_BUFFER_ARENA, __LINE__, kFile, nullptr);
      return;
    }
    for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = kUnmapped;
  }
  m_api_p->SectorEnableSet(1, m_dev_blocks - 1, 1);
  m_api_p->SectorEnableSet(1, m_dev_blocks - 2, 1);
  m_api_p->SectorEnableCommit();

  void* ws = nullptr;
  const uint32_t size = m_api_p->WorkSpaceGet(&ws);
  // Four DUTs of four pages; on a 16-bit bus the pages are twice as long.
  if (ws == nullptr || uint64_t{size} < uint64_t{MAX_SOCKET_NUM} * kTablePages * m_page_bytes) {
    Raise(ALG_ERR_WORKSPACE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
    return;
  }
  m_bbt_p = static_cast<unsigned char*>(ws);
}

unsigned char* BBMgr_SG_BBT::TablePage(int dut, int copy, int page) const {
  return m_bbt_p + (size_t{kTablePages} * dut + 2 * copy + page) * m_page_bytes;
}

uint16_t BBMgr_SG_BBT::NAND_m_Ecc1Calculate(const unsigned char* data) {
  const LineColumnParity p = LineColumnParity::Of(data, kUnitBytes, 8);
  uint32_t lpOdd = 0;  // LP1 ^ LP3 ^ ... ^ LP15
  uint32_t code = p.CP(1) | p.CP(3) << 1 | p.CP(5) << 2;
  for (int a = 0; a < 8; ++a) {
    code |= p.LP(2 * a + 1) << (3 + a);
    lpOdd ^= p.LP(2 * a + 1);
  }
  code |= p.CP(0) << 12 | p.CP(2) << 13;
  code |= (p.Parity() ^ p.CP(5) ^ lpOdd) << 15;
  return static_cast<uint16_t>(code);
}

void BBMgr_SG_BBT::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_bbt_p == nullptr) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (int copy = 0; copy < 2; ++copy) {
      unsigned char* p = TablePage(d, copy, 0);
      memset(p, 0x00, kPresetZeroBytes);
      memset(p + kPresetZeroBytes, 0xFF, 2 * size_t{m_page_bytes} - kPresetZeroBytes);
    }
  }
}

void BBMgr_SG_BBT::TablePagesFill(unsigned char* header, unsigned char* map, int copy,
                                  const BadBlkTable* list, uint32_t cnt, uint32_t mainBytes,
                                  uint32_t pageBytes) {
  memset(header, 0x00, kPresetZeroBytes);
  memset(header + kPresetZeroBytes, 0xFF, 2 * size_t{pageBytes} - kPresetZeroBytes);
  header[0] = 'B';
  header[1] = 'B';
  header[2] = 'T';
  header[8] = static_cast<unsigned char>(copy);
  header[13] = 0x02;
  for (int i = 0; i < 4; ++i) header[16 + i] = static_cast<unsigned char>(cnt >> (8 * i));
  for (uint32_t j = 0; j < cnt; ++j) {
    const uint32_t b = list[j].dwBadBlk;
    if (b / 4 >= mainBytes) continue;  // no room in the map page
    map[b / 4] &= static_cast<unsigned char>(~(3u << (2 * (b % 4))));
  }
  for (unsigned char* page : {header, map}) {
    for (uint32_t m = 0; m < kUnits && (m + 1) * kUnitBytes <= mainBytes; ++m) {
      const uint16_t code = NAND_m_Ecc1Calculate(page + m * kUnitBytes);
      page[mainBytes + 2 * m] = static_cast<unsigned char>(code);
      page[mainBytes + 2 * m + 1] = static_cast<unsigned char>(code >> 8);
    }
  }
}

void BBMgr_SG_BBT::BuildTables(int dut) {
  for (int copy = 0; copy < 2; ++copy)
    TablePagesFill(TablePage(dut, copy, 0), TablePage(dut, copy, 1), copy, m_bad_blk_list[dut],
                   m_bad_blk_cnt[dut], m_main_bytes, m_page_bytes);
}

bool BBMgr_SG_BBT::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_dev_blocks < 2) return false;
  for (auto* map : m_blk_map) {
    if (map == nullptr) return false;
    for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = kUnmapped;
  }

  const uint32_t images = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
  uint32_t phys[MAX_SOCKET_NUM];
  for (uint32_t l = 0; l < images; ++l) {
    BlockNumTranslate(l, phys, 0);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_blk_map[d][l] = phys[d];
  }

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const BadBlkTable* list = m_bad_blk_list[d];
    for (uint32_t l : {m_dev_blocks - 1, m_dev_blocks - 2}) {
      // Down from l: count the listed bad blocks between p and the last
      // block looked at, step down by that many, until none is left.
      int64_t p = l;
      int64_t limit = m_dev_blocks - 1;
      for (;;) {
        uint32_t c = 0;
        for (uint32_t j = 0; j < m_bad_blk_cnt[d]; ++j) {
          const int64_t b = list[j].dwBadBlk;
          if (b >= p && b <= limit) ++c;
        }
        if (c == 0) break;
        limit = p - 1;
        p -= c;
      }
      m_blk_map[d][l] = p >= 0 ? static_cast<uint32_t>(p) : kUnmapped;
    }

    const uint32_t bbt0 = m_blk_map[d][m_dev_blocks - 1], bbt1 = m_blk_map[d][m_dev_blocks - 2];
    bool clash = false;
    for (uint32_t l = 0; l < images && l < m_dev_blocks - 2; ++l) {
      if (m_blk_map[d][l] != bbt0 && m_blk_map[d][l] != bbt1) continue;
      m_blk_map[d][l] = kUnmapped;
      clash = true;
    }
    if (clash) {
      char msg[80];
      snprintf(msg, sizeof msg, "Not enough good blocks for the bad block table on Skt%d",
               SocketNumChange(d + 1));
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0)
        return true;
    }
  }

  if (m_bbt_p != nullptr) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) BuildTables(d);
  }
  return false;
}

void BBMgr_SG_BBT::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] = (m_blk_map[d] != nullptr && logical < m_dev_blocks) ? m_blk_map[d][logical] : kUnmapped;
  }
}

uint32_t BBMgr_SG_BBT::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t BBMgr_SG_BBT::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_SG_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                               ImagePageInfo& info) {
  if (block + 2 < m_dev_blocks || page >= 2 || m_bbt_p == nullptr) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    return;
  }
  const int copy = block == m_dev_blocks - 1 ? 0 : 1;
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = TablePage(d, copy, static_cast<int>(page));
}

BBMgr_SG_BBT::~BBMgr_SG_BBT() {
  for (auto& map : m_blk_map) {
    if (map != nullptr) m_api_p->MemFree(map);
    map = nullptr;
  }
  plat::DebugPrintf("BBMgr_SG_BBT: dtor\n");
}

// Scheme 214: HiFFS replacements from the top of a reserved area with two
// map-page copies.
#include "schemes/ftl/BBMgr_TD_HIFFS.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_TD_HIFFS, 214, "MTK_MTD_MP", "BBMgr_TD_HIFFS");

namespace {

const char kFile[] = "BBMgr_TD_HIFFS";

constexpr uint8_t kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr uint32_t kEntriesAt = 12;
constexpr uint32_t kSumAt = 508;
constexpr uint32_t kMapEntry = 0x00FFFFFCu;
constexpr uint32_t kBadEntry = 0x00FFFFF9u;
constexpr uint32_t kFreeEntry = 0x00FFFFFFu;

uint32_t WordSum(const unsigned char* page) {
  uint32_t sum = 0;
  for (uint32_t o = 0; o < kSumAt; o += 4) sum += plat::GetLE32(page + o);
  return sum;
}

}  // namespace

BBMgr_TD_HIFFS::BBMgr_TD_HIFFS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_mapBlk1(0),
      m_mapBlk2(0),
      m_reserveStart(0),
      m_Map_PhyBlk_1{},
      m_Map_PhyBlk_2{},
      m_mapPage2{},
      m_mapPage1{} {
  plat::DebugPrintf("BBMgr_TD_HIFFS: ctor\n");
}

BBMgr_TD_HIFFS::~BBMgr_TD_HIFFS() {
  plat::DebugPrintf("BBMgr_TD_HIFFS: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_mapPage1[d];
    delete[] m_mapPage2[d];
    m_mapPage1[d] = m_mapPage2[d] = nullptr;
  }
}

void BBMgr_TD_HIFFS::Initialize() {
  BadBlockMgr::Initialize();
  plat::DebugPrintf("BBMgr_TD_HIFFS::Initialize()\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (unsigned char** p : {&m_mapPage1[d], &m_mapPage2[d]}) {
      if (*p == nullptr) *p = new unsigned char[m_pagebuf_sz_bytes];
      memset(*p, 0xFF, m_pagebuf_sz_bytes);
    }
  }
  if (m_blk_bad_max > kMaxBad) {
    char line[120];
    snprintf(line, sizeof line,
             "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
             static_cast<int>(m_blk_bad_max));
    m_api_p->EvtLogWrite(line);
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Too many bad block allowed");
    return;
  }
  // The map page needs 512 bytes, the area its limit plus two blocks.
  if (m_mainarea_sz_bytes < 512 || uint64_t{m_blk_bad_max} + 2 > NumBlocksProgGet() ||
      uint64_t{m_blk_bad_max} + 2 > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Device too small for the map blocks.");
    return;
  }
  const uint32_t b = NumBlocksProgGet() - m_blk_bad_max;
  m_mapBlk1 = b - 1;
  m_mapBlk2 = b - 2;
  char line[200];
  snprintf(
      line, sizeof line,
      "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be empty "
      "in your data file\n",
      static_cast<int>(b - 1), static_cast<int>(b - 2));
  m_api_p->EvtLogWrite(line);
  m_reserveStart = m_dev_blocks - m_blk_bad_max - 2;
  m_api_p->SectorEnableSet(1, m_mapBlk1, 1);
  m_api_p->SectorEnableSet(1, m_mapBlk2, 1);
  // Image blocks that would lie on the reserved area's replacement blocks
  // are kept out.
  for (uint32_t l = m_reserveStart; l < NumBlocksProgGet(); ++l) {
    if (l != m_mapBlk1 && l != m_mapBlk2) m_api_p->SectorEnableSet(1, l, 0);
  }
  m_api_p->SectorEnableCommit();
}

uint32_t BBMgr_TD_HIFFS::NumBlocksProgGet() {
  return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

uint32_t BBMgr_TD_HIFFS::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_TD_HIFFS::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (logical == m_mapBlk1) {
      physical[d] = m_Map_PhyBlk_1[d];
      continue;
    }
    if (logical == m_mapBlk2) {
      physical[d] = m_Map_PhyBlk_2[d];
      continue;
    }
    physical[d] = logical;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      if (m_bad_blk_list[d][i].dwBadBlk == logical) {
        physical[d] = m_bad_blk_list[d][i].dwInfo;
        break;
      }
    }
  }
}

bool BBMgr_TD_HIFFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  BlockNumTranslate_Skip(m_reserveStart + 1, m_Map_PhyBlk_1, m_reserveStart);
  BlockNumTranslate_Skip(m_reserveStart, m_Map_PhyBlk_2, m_reserveStart);
  plat::DebugPrintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0],
                    m_Map_PhyBlk_1[1], m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
  plat::DebugPrintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0],
                    m_Map_PhyBlk_2[1], m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) BuildPages(d);
  return false;
}

void BBMgr_TD_HIFFS::BuildPages(int dut) {
  unsigned char* page = m_mapPage1[dut];
  memset(page, 0xFF, m_pagebuf_sz_bytes);
  memcpy(page, kMagic, 4);
  memset(page + 4, 0, 8);
  page[4] = 1;
  const uint32_t areaEntries = m_blk_bad_max + 2;
  // Entries past the page's 120 have no place and are left out.
  auto put = [&](uint32_t block, uint32_t value) {
    if (block < m_reserveStart || block - m_reserveStart >= kEntries) return;
    plat::PutLE32(page + kEntriesAt + 4 * (block - m_reserveStart), value);
  };
  for (uint32_t i = 0; i < kEntries; ++i)
    plat::PutLE32(page + kEntriesAt + 4 * i, i < areaEntries ? kFreeEntry : 0xFFFFFFFFu);
  put(m_Map_PhyBlk_1[dut], kMapEntry);
  put(m_Map_PhyBlk_2[dut], kMapEntry);

  BadBlkTable* list = m_bad_blk_list[dut];
  const uint32_t cnt = m_bad_blk_cnt[dut];
  for (uint32_t i = 0; i < cnt; ++i) {
    const uint32_t bad = list[i].dwBadBlk;
    if (bad >= m_reserveStart) {
      list[i].dwInfo = bad;
      put(bad, kBadEntry);
      continue;
    }
    uint32_t c = i == 0 ? m_dev_blocks - 1 : list[i - 1].dwInfo - 1;
    for (uint32_t j = cnt; j-- > 0;) {
      if (list[j].dwBadBlk == c) --c;
    }
    list[i].dwInfo = c;
    put(c, bad & 0x00FFFFFFu);
  }
  memset(page + 492, 0, 16);
  plat::PutLE32(page + kSumAt, WordSum(page));

  unsigned char* second = m_mapPage2[dut];
  memcpy(second, page, m_pagebuf_sz_bytes);
  second[4] = 0;
  plat::PutLE32(second + kSumAt, WordSum(page) - 1);
}

void BBMgr_TD_HIFFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (page != 0 || (block != m_mapBlk1 && block != m_mapBlk2)) return;
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = block == m_mapBlk1 ? m_mapPage2[d] : m_mapPage1[d];
}

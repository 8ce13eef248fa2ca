// Scheme 142 "FlashFX Pro 3.0 with MarvelECC": FlashFX 3.0 map pages with
// the map appended from the top and a 6-byte sector code in their spare.
#include "schemes/ftl/BBMgr_Datalight_v3_MVECC.h"

#include <cstdio>
#include <cstring>

#include "ecc/PxaParity6.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/ftl/DatalightBmp.h"

namespace {

const char kFile[] = "BBMgr_Datalight_v3_MVECC";

}  // namespace

BBMgrDatalight_v3MVECC::BBMgrDatalight_v3MVECC(uint32_t dev_blocks, uint32_t img_blocks,
                                               uint32_t pages_per_blk, uint32_t blk_bad_max,
                                               uint32_t mainarea_sz, uint32_t spare_sz,
                                               FlashProgAPI* flashapi_p, unsigned char data_width,
                                               uint32_t value1, uint32_t value2, uint32_t value3,
                                               uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_last_blk(dev_blocks - 1) {}

void BBMgrDatalight_v3MVECC::Initialize() {
  const uint32_t r = dlbmp::ReserveSize(m_dev_blocks);
  m_blk_bad_max = r;
  BadBlockMgr::Initialize();
  for (auto& n : m_bad_blk_cnt) n = 0;

  m_page_bytes = m_pagebuf_sz_bytes;
  for (auto& dut : m_bmp_page) {
    for (auto& page : dut) {
      if (page == nullptr) page = new unsigned char[m_page_bytes];
      memset(page, 0xFF, m_page_bytes);
    }
  }
  if (m_ff_page == nullptr) m_ff_page = new unsigned char[m_page_bytes];
  memset(m_ff_page, 0xFF, m_page_bytes);

  m_rba_start = m_dev_blocks - r;
  m_rba_size = r;
  m_uba_start = 0;
  if (m_img_blocks > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks exceed device blks");
    return;
  }
  if (m_img_blocks < r) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks fewer than reserved blks");
    return;
  }
  m_data_blks = m_img_blocks - m_rba_size - m_uba_start;
  m_api_p->SectorEnableSet(1, m_data_blks, 1);
  m_api_p->SectorEnableSet(1, m_data_blks + 1, 1);
  m_api_p->SectorEnableCommit();

  if (m_dev_word_size == 2 && m_spec_bbmark == nullptr) {
    m_spec_bbmark = static_cast<unsigned short*>(m_api_p->MemAlloc(18));
    if (m_spec_bbmark != nullptr) {
      for (int i = 0; i < 9; ++i) m_spec_bbmark[i] = 0;
      m_spec_bbmark[0] = 3;
      m_spec_bbmark[2] = 3;
      m_spec_bbmark[6] = 15;
    }
  }

  const uint32_t words = m_mainarea_sz + (m_spare_prog == 1 ? m_spare_sz : 0);
  const uint32_t bytes = words * m_dev_word_size * m_data_blks * m_pages_per_blk;
  char line[64];
  snprintf(line, sizeof line, "Max user data size = %d bytes", static_cast<int>(bytes));
  m_api_p->EvtLogWrite(line);
}

void BBMgrDatalight_v3MVECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical == m_data_blks || logical == m_data_blks + 1) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_bmp_blk[d] + (logical - m_data_blks);
    return;
  }
  const uint32_t block = logical + m_uba_start;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = block;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const BadBlkTable* list = m_bad_blk_list[d];
    for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[d]; ++i) {
      if (list[i].dwBadBlk == block) {
        physical[d] = list[i].dwInfo;
        break;
      }
    }
  }
}

uint32_t BBMgrDatalight_v3MVECC::NumBlocksProgGet() {
  return m_data_blks + 2;
}

uint32_t BBMgrDatalight_v3MVECC::NumBlocksReadGet() {
  return m_data_blks;
}

uint32_t BBMgrDatalight_v3MVECC::NumWordsProgPerPageGet(uint32_t block, uint32_t /*page*/) {
  return (m_spare_prog != 0 || block >= m_data_blks) ? m_mainarea_sz + m_spare_sz : m_mainarea_sz;
}

uint32_t BBMgrDatalight_v3MVECC::NumWordsReadPerPageGet(uint32_t /*block*/, uint32_t /*page*/) {
  return m_spare_prog != 0 ? m_mainarea_sz + m_spare_sz : m_mainarea_sz;
}

void BBMgrDatalight_v3MVECC::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                         unsigned char* data[4], ImagePageInfo& info) {
  if (block < m_data_blks) {
    BasePageDataGet(block, page, mode, data, info);
    return;
  }
  if (page != 0) {
    mode = DATA_MODE_COMMON;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ff_page;
    return;
  }
  const uint32_t copy = block - m_data_blks;
  if (copy >= 2) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: bmp_copy<2 && bmp_copy>=0");
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_bmp_page[d][copy];
}

bool BBMgrDatalight_v3MVECC::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate() != 0;
}

void BBMgrDatalight_v3MVECC::NewImageDataNotify() {}

int BBMgrDatalight_v3MVECC::HasSpecialBBmark() {
  return (m_dev_word_size == 2 && m_spec_bbmark != nullptr) ? 1 : 0;
}

unsigned short* BBMgrDatalight_v3MVECC::GetSpecialBBmark() {
  return m_spec_bbmark;
}

BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC() {
  plat::DebugPrintf("BBMgrDatalight_v3MVECC: dtor\n");
  for (auto& dut : m_bmp_page) {
    for (auto& page : dut) {
      delete[] page;
      page = nullptr;
    }
  }
  delete[] m_ff_page;
  m_ff_page = nullptr;
  if (m_spec_bbmark != nullptr) m_api_p->MemFree(m_spec_bbmark);
  m_spec_bbmark = nullptr;
}

int BBMgrDatalight_v3MVECC::BMPBufferGenerate() {
  const uint32_t entries = dlbmp::MapEntries(m_mainarea_sz_bytes);
  uint32_t* map = new uint32_t[entries > 0 ? entries : 1];
  const dlbmp::Header header =
      dlbmp::StandardHeader(m_dev_blocks, m_rba_size, m_mainarea_sz_bytes, m_pages_per_blk);
  const uint32_t m = m_mainarea_sz_bytes;
  const bool wide = m_dev_word_size == 2;

  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint32_t n = m_bad_blk_cnt[d];
    for (uint32_t k = 0; k < entries; ++k) map[k] = dlbmp::kEntryFree;
    const dlbmp::AppendedMap built =
        dlbmp::AppendedMapBuild(m_bad_blk_list[d], n, m_dev_blocks, m_rba_size, 0, false, map, entries);
    m_bmp_blk[d] = built.lowerMapBlock;

    char line[96];
    auto fail = [&] {
      m_api_p->EvtLogWrite(line);
      if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0)
        result = 1;
    };
    if (int64_t{n} > int64_t{m_rba_size} - 2) {
      snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
               static_cast<int>(n), d + 1);
      fail();
    }
    if (int64_t{n} > int64_t{entries} - 2) {
      snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n),
               d + 1);
      fail();
    }
    if (built.ranOut) {
      snprintf(line, sizeof line, "Replacement blocks run out of the reserved area on DUT%d \n", d + 1);
      fail();
    }

    for (int copy = 0; copy < 2; ++copy) {
      unsigned char* buf = m_bmp_page[d][copy];
      dlbmp::PageBuild(buf, m, m_page_bytes, header, copy, map, wide);
      // Over the buffer as it goes to the device; a sector whose six code
      // bytes do not fit in the spare area gets none.
      for (uint32_t s = 0; s < m / 512; ++s) {
        const uint32_t at = m + 40 + 6 * s;
        if (at + 6 > m_page_bytes) break;
        unsigned char ecc[6];
        ECC_Monahans_6BYTE(buf + 512 * s, ecc, static_cast<uint8_t>(m_dev_word_size));
        for (int i = 0; i < 6; ++i) buf[at + i] = ecc[wide ? (i ^ 1) : i];
      }
    }
  }
  delete[] map;
  return result;
}

void BBMgrDatalight_v3MVECC::InsertParityBit(unsigned short& value, int mode, int position) {
  uint16_t v = value;
  if (!dlbmp::ParityBitInsert(v, mode, position)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "parity bit location invalid");
    return;
  }
  value = v;
}

void BBMgrDatalight_v3MVECC::InsertParityBit(uint32_t& value, int mode, int position) {
  if (!dlbmp::ParityBitInsert(value, mode, position)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "parity bit location invalid");
  }
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "FlashFX Pro 3.0 with MarvelECC";
static const char* _BBFileName = "BBMgr_Datalight_v3_MVECC";
static uint32_t _BBUniqueID = 142;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgrDatalight_v3MVECC::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgrDatalight_v3MVECC::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgrDatalight_v3MVECC>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

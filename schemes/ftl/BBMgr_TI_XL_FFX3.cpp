// Scheme 141 "TI X-Loader and FFX3.0": boot partitions with padding, then a
// FlashFX 3.0 file-system partition with its map pages.
#include "schemes/ftl/BBMgr_TI_XL_FFX3.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/ftl/DatalightBmp.h"

namespace {

const char kFile[] = "BBMgr_TI_XL_FFX3";

constexpr uint32_t kLocalMapEntries = 1024;

}  // namespace

BBMgr_TI_XL_FFX3::BBMgr_TI_XL_FFX3(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                   uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                   FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                   uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_last_blk(dev_blocks - 1) {}

void BBMgr_TI_XL_FFX3::Initialize() {
  BadBlockMgr::Initialize();
  m_img1_start = 0;
  m_img2_start = 53;
  m_fs_start = 165;
  m_img1_size = 52;
  m_img2_size = 56;
  m_api_p->SFValueGet(m_img1_start_name, &m_img1_start);
  m_api_p->SFValueGet(m_img2_start_name, &m_img2_start);
  m_api_p->SFValueGet(m_fs_start_name, &m_fs_start);
  m_api_p->SFValueGet(m_img1_size_name, &m_img1_size);
  m_api_p->SFValueGet(m_img2_size_name, &m_img2_size);

  char line[96];
  snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_img1_start),
           static_cast<int>(m_img1_size));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_img2_start),
           static_cast<int>(m_img2_size));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", static_cast<int>(m_fs_start));
  m_api_p->EvtLogWrite(line);

  if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image 1 followed by 2 then File System");
    return;
  }
  // A code size larger than its partition would run into the next one.
  if (m_img1_size > m_img2_start - m_img1_start || m_img2_size > m_fs_start - m_img2_start) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image code size exceeds its partition");
    return;
  }
  m_img1_pad = m_img2_start - m_img1_start - m_img1_size;
  m_img2_pad = m_fs_start - m_img2_start - m_img2_size;

  for (auto& map : m_boot_map) {
    if (map != nullptr) continue;
    map = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4));
    if (map == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Malloc is not successful.");
      return;
    }
    memset(map, 0, size_t{m_dev_blocks} * 4);
  }

  for (uint32_t b = m_img1_start + m_img1_size; b < m_img2_start; ++b) m_api_p->SectorEnableSet(1, b, 0);
  for (uint32_t b = m_img2_start + m_img2_size; b < m_fs_start; ++b) m_api_p->SectorEnableSet(1, b, 0);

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

  const uint32_t r = m_blk_bad_max;
  m_rba_start = m_dev_blocks - r;
  m_rba_size = r;
  m_uba_start = 0;
  if (m_img_blocks > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks exceed device blks");
    return;
  }
  // The map blocks follow the file system's data blocks.
  if (m_img_blocks < r || m_img_blocks - r < m_fs_start) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks fewer than reserved blks");
    return;
  }
  m_data_blks = m_img_blocks - m_rba_size - m_uba_start;
  m_api_p->SectorEnableSet(1, m_data_blks, 1);
  m_api_p->SectorEnableSet(1, m_data_blks + 1, 1);
  m_api_p->SectorEnableCommit();
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical < m_fs_start) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
      physical[d] = m_boot_map[d] != nullptr ? m_boot_map[d][logical] : 0;
    return;
  }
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

uint32_t BBMgr_TI_XL_FFX3::NumBlocksProgGet() {
  return m_data_blks + 2;
}

uint32_t BBMgr_TI_XL_FFX3::NumBlocksReadGet() {
  return m_data_blks;
}

uint32_t BBMgr_TI_XL_FFX3::NumWordsProgPerPageGet(uint32_t block, uint32_t /*page*/) {
  return (m_spare_prog != 0 || block >= m_data_blks) ? m_mainarea_sz + m_spare_sz : m_mainarea_sz;
}

uint32_t BBMgr_TI_XL_FFX3::NumWordsReadPerPageGet(uint32_t /*block*/, uint32_t /*page*/) {
  return m_spare_prog != 0 ? m_mainarea_sz + m_spare_sz : m_mainarea_sz;
}

void BBMgr_TI_XL_FFX3::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                   ImagePageInfo& info) {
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

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t below1 = 0, n1 = 0, n2 = 0;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      const uint32_t b = m_bad_blk_list[d][i].dwBadBlk;
      if (b < m_img1_start) ++below1;
      if (b < m_img2_start) {
        ++n1;
      } else if (b < m_fs_start) {
        ++n2;
      }
    }
    char line[128];
    line[0] = '\0';
    const int skt = SocketNumChange(d + 1);
    if (n1 > m_img1_pad) {
      snprintf(line, sizeof line,
               "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
               static_cast<int>(n1), skt);
    } else if (n2 > m_img2_pad) {
      snprintf(line, sizeof line,
               "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
               static_cast<int>(n2), skt);
    } else if (below1 != 0) {
      // The blocks below image 1 have no padding: skipping would push them
      // into image 1's own blocks.
      snprintf(
          line, sizeof line,
          "There are too many bad blocks below Image 1 on the device need:%d blocks of padding on DUT%d \n",
          static_cast<int>(below1), skt);
    }
    if (line[0] == '\0') continue;
    m_api_p->EvtLogWrite(line);
    if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0) result = 1;
  }
  if (result != 0) return true;
  MapBlocks();
  return BMPBufferGenerate() != 0;
}

void BBMgr_TI_XL_FFX3::NewImageDataNotify() {}

void BBMgr_TI_XL_FFX3::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* map = m_boot_map[d];
    if (map == nullptr) continue;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t n = m_bad_blk_cnt[d];
    auto listed = [&](uint32_t b) {
      for (uint32_t i = 0; i < n; ++i) {
        if (list[i].dwBadBlk == b) return true;
      }
      return false;
    };
    auto skip = [&](uint32_t from, uint32_t to, uint32_t cand) {
      for (uint32_t l = from; l < to; ++l) {
        while (listed(cand)) ++cand;
        map[l] = cand++;
      }
    };
    skip(0, m_img1_start, 0);
    skip(m_img1_start, m_img1_start + m_img1_size, m_img1_start);
    for (uint32_t l = m_img1_start + m_img1_size; l < m_img2_start; ++l) map[l] = 0;
    skip(m_img2_start, m_img2_start + m_img2_size, m_img2_start);
    for (uint32_t l = m_img2_start + m_img2_size; l < m_fs_start; ++l) map[l] = 0;
  }
}

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() {
  plat::DebugPrintf("BBMgr_TI_XL_FFX3: dtor\n");
  for (auto& dut : m_bmp_page) {
    for (auto& page : dut) {
      delete[] page;
      page = nullptr;
    }
  }
  delete[] m_ff_page;
  m_ff_page = nullptr;
  for (auto& map : m_boot_map) {
    if (map != nullptr) m_api_p->MemFree(map);
    map = nullptr;
  }
}

int BBMgr_TI_XL_FFX3::BMPBufferGenerate() {
  uint32_t map[kLocalMapEntries];
  const uint32_t m = m_mainarea_sz_bytes;
  uint32_t entries = dlbmp::MapEntries(m);
  if (entries > kLocalMapEntries) entries = kLocalMapEntries;

  const uint32_t f = m_dev_blocks - m_fs_start;
  const uint32_t x = f * 3 / 128;
  dlbmp::Header header;
  header.blocks = f - x;
  InsertParityBit(header.blocks, 1, 31);
  unsigned short size = static_cast<unsigned short>(m_mainarea_sz * m_pages_per_blk);
  InsertParityBit(size, 1, 15);
  header.sizeCode = size;
  header.pageSize = m <= 512 ? 512 : 2048;
  unsigned short reserve = static_cast<unsigned short>(x);
  InsertParityBit(reserve, 1, 15);
  header.reserve = reserve;

  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint32_t n = m_bad_blk_cnt[d];
    for (uint32_t k = 0; k < kLocalMapEntries; ++k) map[k] = dlbmp::kEntryFree;
    const dlbmp::AppendedMap built = dlbmp::AppendedMapBuild(m_bad_blk_list[d], n, m_dev_blocks, m_rba_size,
                                                             m_fs_start, true, map, entries);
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
    if (int64_t{n} > int64_t{dlbmp::MapEntries(m)} - 2) {
      snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n),
               d + 1);
      fail();
    }
    if (built.ranOut) {
      snprintf(line, sizeof line, "Replacement blocks run out of the reserved area on DUT%d \n", d + 1);
      fail();
    }
    for (int copy = 0; copy < 2; ++copy) {
      dlbmp::PageBuild(m_bmp_page[d][copy], m, m_page_bytes, header, copy, map, m_dev_word_size == 2);
    }
  }
  return result;
}

void BBMgr_TI_XL_FFX3::InsertParityBit(unsigned short& value, int mode, int position) {
  uint16_t v = value;
  if (!dlbmp::ParityBitInsert(v, mode, position)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "parity bit location invalid");
    return;
  }
  value = v;
}

void BBMgr_TI_XL_FFX3::InsertParityBit(uint32_t& value, int mode, int position) {
  if (!dlbmp::ParityBitInsert(value, mode, position)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "parity bit location invalid");
  }
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "TI X-Loader and FFX3.0";
static const char* _BBFileName = "BBMgr_TI_XL_FFX3";
static uint32_t _BBUniqueID = 141;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_TI_XL_FFX3::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_TI_XL_FFX3::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_TI_XL_FFX3>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

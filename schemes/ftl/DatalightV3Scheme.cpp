// The FlashFX 3.0 reserved area, map blocks and map pages.
#include "schemes/ftl/DatalightV3Scheme.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"

// Lays out a FlashFX 3.0 device as data blocks, followed by two logical map blocks whose physical
// places lie in the reserve at the top. ReservedAreaInit checks the sizes and allocates the pages,
// and MapBlocksEnable then fixes m_data_blks, the border that the translation, count and page
// methods test against. Once the bad blocks are known, AppendedMapPagesBuild fills the map pages,
// the map block numbers and the replacements. BlockNumTranslate and PageDataGet only look these
// up, so they depend on it having run.
DatalightV3Scheme::DatalightV3Scheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                     FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                     uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                     uint32_t markOffset, const char* file)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_last_blk(dev_blocks - 1),
      m_file(file) {}

// Returns false when the image does not fit the geometry; m_data_blks is not set here, so
// MapBlocksEnable should follow only a true result.
bool DatalightV3Scheme::ReservedAreaInit(uint32_t r, uint32_t minData) {
  for (auto& n : m_bad_blk_cnt) n = 0;
  m_page_bytes = m_pagebuf_sz_bytes;
  for (auto& dut : m_bmp_page) {
    for (auto& page : dut) {
      // Buffers from an earlier call are kept and only refilled, which relies on the page size
      // staying the same.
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
    Raise(ALG_ERR_PARAMETER, __LINE__, m_file, "Image blks exceed device blks");
    return false;
  }
  // Below R image blocks there would be no room for the map blocks, and D
  // would wrap; the map blocks follow the data blocks.
  if (m_img_blocks < r + m_uba_start || m_img_blocks - r < minData) {
    // The first half of the test guards the subtraction in the second. With r = 24, an image of 20
    // blocks stops there instead of wrapping to a huge count.
    Raise(ALG_ERR_PARAMETER, __LINE__, m_file, "Image blks fewer than reserved blks");
    return false;
  }
  return true;
}

void DatalightV3Scheme::MapBlocksEnable() {
  // An image of 1024 blocks with 24 reserved gives 1000 data blocks, 0 to 999, and makes logical
  // blocks 1000 and 1001 the map blocks.
  m_data_blks = m_img_blocks - m_rba_size - m_uba_start;
  m_api_p->SectorEnableSet(1, m_data_blks, 1);
  m_api_p->SectorEnableSet(1, m_data_blks + 1, 1);
  m_api_p->SectorEnableCommit();
}

void DatalightV3Scheme::SpecialMarkAlloc() {
  // Applies to 16-bit devices only, and a second call keeps the existing table.
  if (m_dev_word_size != 2 || m_spec_bbmark != nullptr) return;
  // 18 bytes hold the nine 16-bit positions filled below. If the host has no memory the pointer
  // stays null, and HasSpecialBBmark then answers 0.
  m_spec_bbmark = static_cast<unsigned short*>(m_api_p->MemAlloc(18));
  if (m_spec_bbmark == nullptr) return;
  // Positions without a code are not examined.
  for (int i = 0; i < 9; ++i) m_spec_bbmark[i] = 0;
  m_spec_bbmark[0] = 3;
  m_spec_bbmark[2] = 3;
  m_spec_bbmark[6] = 15;
}

// Uses m_data_blks, so MapBlocksEnable has to come first. For 1024 words of 2 bytes, 64 pages and
// 1000 data blocks, without spare, it logs 131072000.
void DatalightV3Scheme::UserDataSizeLog() {
  const uint32_t words = m_mainarea_sz + (m_spare_prog == 1 ? m_spare_sz : 0);
  const uint32_t bytes = words * m_dev_word_size * m_data_blks * m_pages_per_blk;
  char line[64];
  snprintf(line, sizeof line, "Max user data size = %d bytes", static_cast<int>(bytes));
  m_api_p->EvtLogWrite(line);
}

void DatalightV3Scheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  // Tested before the bad-block lookup because these logical numbers also exist as physical
  // blocks. m_bmp_blk is the lower map block of each DUT, so the second copy goes to the block
  // directly above it.
  if (logical == m_data_blks || logical == m_data_blks + 1) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_bmp_blk[d] + (logical - m_data_blks);
    return;
  }
  const uint32_t block = logical + m_uba_start;
  // Each DUT starts with the block itself, and only a DUT that lists it as bad is redirected. If
  // 100 is bad on one DUT with dwInfo 1021, that DUT gets 1021 and the others stay at 100.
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

uint32_t DatalightV3Scheme::NumBlocksProgGet() {
  // The two map blocks are programmed after the data blocks, while NumBlocksReadGet leaves them
  // out.
  return m_data_blks + 2;
}

uint32_t DatalightV3Scheme::NumBlocksReadGet() {
  return m_data_blks;
}

uint32_t DatalightV3Scheme::NumWordsProgPerPageGet(uint32_t block, uint32_t /*page*/) {
  // Map pages are built over the full page length, so the map blocks include the spare area even
  // when it is not programmed for data.
  return (m_spare_prog != 0 || block >= m_data_blks) ? m_mainarea_sz + m_spare_sz : m_mainarea_sz;
}

uint32_t DatalightV3Scheme::NumWordsReadPerPageGet(uint32_t /*block*/, uint32_t /*page*/) {
  return m_spare_prog != 0 ? m_mainarea_sz + m_spare_sz : m_mainarea_sz;
}

void DatalightV3Scheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                    ImagePageInfo& info) {
  if (block < m_data_blks) {
    BasePageDataGet(block, page, mode, data, info);
    return;
  }
  if (page != 0) {
    mode = DATA_MODE_COMMON;
    // Only page 0 of a map block carries the map; the other pages share one 0xFF page, which is
    // the same for every DUT.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ff_page;
    return;
  }
  const uint32_t copy = block - m_data_blks;
  // Guards the index into m_bmp_page, which holds two copies per DUT; mode and data stay untouched
  // in this case.
  if (copy >= 2) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, m_file, "assert failed: bmp_copy<2 && bmp_copy>=0");
    return;
  }
  // Bad blocks differ from DUT to DUT, so each one needs its own map page.
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_bmp_page[d][copy];
}

int DatalightV3Scheme::HasSpecialBBmark() {
  // Without its table the algorithm must not be told to use one.
  return (m_dev_word_size == 2 && m_spec_bbmark != nullptr) ? 1 : 0;
}

// The table stays owned by this object and may be null, so ask HasSpecialBBmark first.
unsigned short* DatalightV3Scheme::GetSpecialBBmark() {
  return m_spec_bbmark;
}

DatalightV3Scheme::~DatalightV3Scheme() {
  for (auto& dut : m_bmp_page) {
    for (auto& page : dut) {
      delete[] page;
      page = nullptr;
    }
  }
  delete[] m_ff_page;
  m_ff_page = nullptr;
  // This table came from the host's MemAlloc and must go back through MemFree, so m_api_p has to
  // be still valid here; the pages came from new[].
  if (m_spec_bbmark != nullptr) m_api_p->MemFree(m_spec_bbmark);
  m_spec_bbmark = nullptr;
}

// Returns 1 when DutUnusable answered true for at least one DUT, else 0. The loop carries on
// either way, so the pages of the remaining DUTs are built too.
int DatalightV3Scheme::AppendedMapPagesBuild(const dlbmp::Header& header, uint32_t fsStart,
                                             bool relativeEntries, uint32_t appendLimit) {
  const uint32_t m = m_mainarea_sz_bytes;
  const uint32_t entries = dlbmp::MapEntries(m);
  // The whole map goes into the page: entries past appendLimit stay free.
  uint32_t* map = new uint32_t[entries > 0 ? entries : 1];
  const uint32_t limit = appendLimit < entries ? appendLimit : entries;

  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint32_t n = m_bad_blk_cnt[d];
    // The array is reused for each DUT, so entries left by the previous one must be wiped.
    for (uint32_t k = 0; k < entries; ++k) map[k] = dlbmp::kEntryFree;
    // Also writes dwInfo into this DUT's bad-block list, which BlockNumTranslate later reads.
    const dlbmp::AppendedMap built = dlbmp::AppendedMapBuild(m_bad_blk_list[d], n, m_dev_blocks, m_rba_size,
                                                             fsStart, relativeEntries, map, limit);
    m_bmp_blk[d] = built.lowerMapBlock;

    char line[96];
    // Two reserved blocks go to the map itself, so a reserve of 24 serves at most 22 bad blocks.
    // The signed comparison keeps a reserve below 2 from wrapping.
    if (int64_t{n} > int64_t{m_rba_size} - 2) {
      snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
               static_cast<int>(n), d + 1);
      if (DutUnusable(d, line)) result = 1;
    }
    // The two map blocks take entries as well: 512 main bytes give 120 entries, so more than 118
    // bad blocks are reported.
    if (int64_t{n} > int64_t{entries} - 2) {
      snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n),
               d + 1);
      if (DutUnusable(d, line)) result = 1;
    }
    if (built.ranOut) {
      snprintf(line, sizeof line, "Replacement blocks run out of the reserved area on DUT%d \n", d + 1);
      if (DutUnusable(d, line)) result = 1;
    }
    for (int copy = 0; copy < 2; ++copy) {
      dlbmp::PageBuild(m_bmp_page[d][copy], m, m_page_bytes, header, copy, map, m_dev_word_size == 2);
      // Runs on the finished page, so on a 16-bit device it sees the byte pairs already exchanged.
      MapPageFinish(m_bmp_page[d][copy]);
    }
  }
  delete[] map;
  return result;
}

// Works on a copy and stores it only on success, so an invalid position is raised and leaves value
// as it was.
void DatalightV3Scheme::InsertParityBit(unsigned short& value, int mode, int position) {
  uint16_t v = value;
  if (!dlbmp::ParityBitInsert(v, mode, position)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, m_file, "parity bit location invalid");
    return;
  }
  value = v;
}

void DatalightV3Scheme::InsertParityBit(uint32_t& value, int mode, int position) {
  if (!dlbmp::ParityBitInsert(value, mode, position)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, m_file, "parity bit location invalid");
  }
}

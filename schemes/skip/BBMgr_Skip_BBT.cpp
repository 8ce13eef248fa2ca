// Scheme 247 "Skip BBT": the skip layout of Skip Bad Blocks, with block 0 of
// every device replaced by a block table: per socket the physical block of
// every logical block as a 16-bit big-endian number, main area only, from
// page 0 on (E = main bytes / 2 entries per page). With C = device blocks -
// limit, L = C / E and R = C mod E, pages below L are full, page L holds
// R - b entries for a socket with b bad blocks (none when b >= R), the spare
// areas and all later pages are 0xFF. Blocks from "Special partition end
// block" to the device's end are kept out of programming.
#include "schemes/skip/BBMgr_Skip_BBT.h"

#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_BBT, 247, "Skip BBT", "BBMgr_Skip_BBT");

namespace {

const char kFile[] = "BBMgr_Skip_BBT";

}  // namespace

void BBMgr_Skip_BBT::Initialize() {
  BadBlockMgr::Initialize();
  m_map_cnt = m_dev_blocks - m_blk_bad_max;
  uint32_t end = m_dev_blocks;
  m_api_p->SFValueGet("Special partition end block", &end);
  m_special_end_blk = end;
  for (uint32_t b = m_special_end_blk; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableSet(1, 0, 1);
  m_api_p->SectorEnableCommit();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] == nullptr) {
      m_blk_map[d] = static_cast<uint16_t*>(m_api_p->MemAlloc(2 * m_map_cnt + 2));
      if (m_blk_map[d] != nullptr) memset(m_blk_map[d], 0xFF, 2 * m_map_cnt + 2);
    }
    if (m_table_page[d] == nullptr) {
      m_table_page[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_pagebuf_sz_bytes + 100));
      if (m_table_page[d] != nullptr) memset(m_table_page[d], 0xFF, m_pagebuf_sz_bytes + 100);
    }
    // The table is written without further checks, so no buffer is no job.
    if (m_blk_map[d] == nullptr || m_table_page[d] == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of block table failed.");
      return;
    }
  }
}

int BBMgr_Skip_BBT::mapblock() {
  // The base check has cut every list to the limit, so C translations stay
  // on the device.
  for (uint32_t l = 0; l < m_map_cnt; ++l) {
    uint32_t phys[4] = {};
    BBMgr_Skip::BlockNumTranslate(l, phys, 0);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_blk_map[d][l] = static_cast<uint16_t>(phys[d]);
  }
  return 1;
}

bool BBMgr_Skip_BBT::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  mapblock();
  return stop;
}

void BBMgr_Skip_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block != 0) return;
  mode = DATA_MODE_PER_DUT;
  const uint32_t perPage = m_mainarea_sz_bytes / 2;
  const uint32_t full = m_map_cnt / perPage;
  const uint32_t rest = m_map_cnt % perPage;
  if (page > full) {
    memset(data[0], 0xFF, m_page_sz_bytes);
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* out = m_table_page[d];
    memset(out, 0xFF, m_pagebuf_sz_bytes);
    uint32_t count = perPage;
    if (page == full) count = m_bad_blk_cnt[d] < rest ? rest - m_bad_blk_cnt[d] : 0;
    const uint16_t* map = m_blk_map[d] + page * perPage;
    for (uint32_t i = 0; i < count; ++i) plat::PutBE16(out + 2 * i, map[i]);
    data[d] = out;
  }
}

BBMgr_Skip_BBT::~BBMgr_Skip_BBT() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] != nullptr) m_api_p->MemFree(m_blk_map[d]);
    if (m_table_page[d] != nullptr) m_api_p->MemFree(m_table_page[d]);
    m_blk_map[d] = nullptr;
    m_table_page[d] = nullptr;
  }
  plat::DebugPrintf("BBMgr_Skip: dtor\n");
}

// Scheme 76 "Datalight FlashFX Pro 3.0": one-to-one image, top-down
// replacement from the reserved area, two block-map pages.
#include "schemes/ftl/BBMgr_Datalight_v3.h"

#include <cstdio>
#include <cstring>

#include "ecc/ParityTables.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgrDatalight_v3, 76, "Datalight FlashFX Pro 3.0", "BBMgr_Datalight_v3");

namespace {

const char kFile[] = "BBMgr_Datalight_v3";

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

// Nibble bits 0-3 spread to bits 0, 2, 4, 6.
constexpr unsigned char kMerge[16] = {0, 1, 4, 5, 16, 17, 20, 21, 64, 65, 68, 69, 80, 81, 84, 85};

}  // namespace

BBMgrDatalight_v3::BBMgrDatalight_v3(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                     FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                     uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                     uint32_t markOffset)
    : DatalightV3Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                        data_width, value1, value2, value3, value4, value5, markOffset, kFile) {}

void BBMgrDatalight_v3::Initialize() {
  const uint32_t r = dlbmp::ReserveSize(m_dev_blocks);
  m_blk_bad_max = r;
  BadBlockMgr::Initialize();
  if (!ReservedAreaInit(r, 0)) return;
  // Every reserved block needs its map entry.
  if (r > dlbmp::MapEntries(m_mainarea_sz_bytes)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Reserved area exceeds the block map");
    return;
  }
  MapBlocksEnable();
  SpecialMarkAlloc();
  UserDataSizeLog();
}

bool BBMgrDatalight_v3::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate() != 0;
}

BBMgrDatalight_v3::~BBMgrDatalight_v3() {
  plat::DebugPrintf("BBMgrDatalight_v3: dtor\n");
}

bool BBMgrDatalight_v3::DutFail(int dut, const char* line) {
  m_failed_duts = static_cast<uint8_t>(m_failed_duts | (1u << dut));
  return !DutUnusable(dut, line);
}

int BBMgrDatalight_v3::BMPBufferGenerate() {
  const uint32_t entries = dlbmp::MapEntries(m_mainarea_sz_bytes);
  uint32_t* map = static_cast<uint32_t*>(m_api_p->MemAlloc(entries * 4));
  if (map == nullptr) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Malloc is not successful.");
    return 1;
  }

  const dlbmp::Header header =
      dlbmp::StandardHeader(m_dev_blocks, m_rba_size, m_mainarea_sz_bytes, m_pages_per_blk);

  int result = 0;
  m_failed_duts = 0;
  m_no_map_pair = 0;
  const int64_t r = m_rba_size;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint32_t n = m_bad_blk_cnt[d];
    for (uint32_t k = 0; k < entries; ++k) map[k] = dlbmp::kEntryFree;
    char line[96];
    if (int64_t{n} > r - 2) {
      snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
               static_cast<int>(n), d + 1);
      if (!DutFail(d, line)) result = 1;
    }
    if (int64_t{n} > int64_t{entries} - 2) {
      snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n),
               d + 1);
      if (!DutFail(d, line)) result = 1;
    }
    m_bmp_blk[d] = BlockMapGenerate(d, map, true) - 1;
    if ((m_no_map_pair & (1u << d)) != 0) {
      snprintf(line, sizeof line, "No two adjacent good blocks for the block map on DUT%d \n", d + 1);
      if (!DutFail(d, line)) result = 1;
    }
    for (int copy = 0; copy < 2; ++copy) {
      dlbmp::PageBuild(m_bmp_page[d][copy], m_mainarea_sz_bytes, m_page_bytes, header, copy, map,
                       m_dev_word_size == 2);
    }
  }
  m_api_p->MemFree(map);
  return result;
}

uint32_t BBMgrDatalight_v3::BlockMapGenerate(int dut, uint32_t* map, bool fromTop) {
  const uint32_t b_last = m_dev_blocks - 1;
  const uint32_t rba = m_dev_blocks - m_rba_size;
  BadBlkTable* list = m_bad_blk_list[dut];
  const uint32_t n = m_bad_blk_cnt[dut];
  char line[80];

  for (uint32_t i = n; i-- > 0;) {
    const uint32_t b = list[i].dwBadBlk;
    if (b < rba) break;
    map[b_last - b] = dlbmp::kEntryBadReserved;
    snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(dut),
             static_cast<unsigned>(b_last - b));
    m_api_p->EvtLogWrite(line);
  }

  uint32_t upper = b_last;
  bool paired = false;
  for (uint32_t k = 0; k + 3 <= m_rba_size; ++k) {
    if (map[k] == dlbmp::kEntryFree && map[k + 1] == dlbmp::kEntryFree) {
      map[k] = dlbmp::kEntryMapBlock;
      map[k + 1] = dlbmp::kEntryMapBlock;
      upper = b_last - k;
      paired = true;
      break;
    }
  }
  if (!paired) m_no_map_pair = static_cast<uint8_t>(m_no_map_pair | (1u << dut));

  int64_t cursor = fromTop ? int64_t{b_last} : int64_t{upper} - 2;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t b = list[i].dwBadBlk;
    if (b >= rba) continue;
    while (cursor >= int64_t{rba} && map[b_last - cursor] != dlbmp::kEntryFree) --cursor;
    if (cursor < int64_t{rba}) {
      // Only a DUT already reported failing can use up the reserve; its
      // remaining bad blocks stay without a place, and the job goes on
      // with the other DUTs.
      if ((m_failed_duts & (1u << dut)) != 0) {
        for (uint32_t j = i; j < n; ++j) {
          if (list[j].dwBadBlk < rba) list[j].dwInfo = kNoBlock;
        }
        break;
      }
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "BlockMapGenerate found too many blocks!\n");
      return upper;
    }
    const uint32_t c = static_cast<uint32_t>(cursor);
    list[i].dwInfo = c;
    map[b_last - c] = dlbmp::kEntryReplaces + b;
    snprintf(line, sizeof line, "Main Area bad blocks - Skt:%x Index:%X", static_cast<unsigned>(dut),
             static_cast<unsigned>(b_last - c));
    m_api_p->EvtLogWrite(line);
    --cursor;
  }
  return upper;
}

uint32_t BBMgrDatalight_v3::DclEccGenerate(const unsigned char* data, uint32_t n) {
  uint32_t c = 0xFF, lo = 0xFFFFFFFFu, hi = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t t = ECC_CP_TABLE[data[i]];
    c ^= t;
    if ((t & 0x40) != 0) {
      hi ^= i;
      lo ^= ~i;
    }
  }
  const uint32_t high = (uint32_t{kMerge[(hi >> 4) & 0xF]} << 1) | kMerge[(lo >> 4) & 0xF];
  const uint32_t low = (uint32_t{kMerge[hi & 0xF]} << 1) | kMerge[lo & 0xF];
  return (((high << 8) | low) << 6) | (c & 0x3F);
}

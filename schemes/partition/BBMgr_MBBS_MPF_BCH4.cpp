#include "schemes/partition/BBMgr_MBBS_MPF_BCH4.h"

#include <cstdio>
#include <cstring>

#include "ecc/BchM13Alt.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_MBBS_MPF.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_MBBS_MPF_BCH4, 249, "Multi bad block scheme multi partition style",
                   "BBMgr_MBBS_MPF_BCH4");

namespace {

const char kFile[] = "BBMgr_MBBS_MPF_BCH4";

constexpr uint32_t kSector = 512;
constexpr uint32_t kParityBytes = 8;

}  // namespace

const char BBMgr_MBBS_MPF_BCH4::m_sTableMagic[2][5] = {"Bbt0", "1tbB"};
const unsigned char BBMgr_MBBS_MPF_BCH4::m_saBBMark[4] = {0xFC, 0xF3, 0xCF, 0x3F};

BBMgr_MBBS_MPF_BCH4::BBMgr_MBBS_MPF_BCH4(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                         uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                         uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_bbs_part{0},
      m_bad_flag_p{nullptr, nullptr, nullptr, nullptr},
      m_bbt_location(m_dev_blocks - 1),
      m_bbt_reserved(4),
      m_uboot_group(3),
      m_bbt_init_version(0),
      m_bbt_reset_version(0),
      m_bbt_logic_p{nullptr, nullptr, nullptr, nullptr},
      m_bbt_phys_p{nullptr, nullptr, nullptr, nullptr},
      m_BBTExist(0xF0),
      m_part_gap{} {
  m_file_name = kFile;
}

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4() {
  plat::DebugPrintf("BBMgr_MBBS_MPF_BCH4: dtor\n");
  partmap::FreeMaps(*this, m_blk_map);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (unsigned char** p : {&m_bad_flag_p[d], &m_bbt_logic_p[d], &m_bbt_phys_p[d]}) {
      if (*p != nullptr) m_api_p->MemFree(*p);
      *p = nullptr;
    }
  }
}

void BBMgr_MBBS_MPF_BCH4::Initialize() {
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != 2048) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "This BBM only support large page device.");
    return;
  }
  if (m_dev_blocks > 4 * m_mainarea_sz_bytes) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "BBTable format is wrong.");
    return;
  }

  BBMgr_MBBS_MPF::ReadPartitions(*this, kFile, m_part_start, m_part_end, m_part_len, m_part_size, true);

  m_bbs_part[0] = 0;
  m_api_p->SFValueGet("ALG_MBBS: BBS 0 partition", &m_bbs_part[0]);
  m_api_p->SectorEnableCommit();
  plat::DebugPrintf("BBS %d End block 0x%X\n", 0, m_bbs_part[0]);

  m_api_p->SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &m_uboot_group);
  // A group of 0 blocks can hold nothing (and cannot divide the length).
  const uint32_t bootPart = m_bbs_part[0] < kParts ? m_bbs_part[0] : kParts - 1;
  if (m_uboot_group == 0 || m_part_len[bootPart] % m_uboot_group != 0) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "U-Boot Size must be multiple of Blocks Group.");
    return;
  }
  plat::DebugPrintf("MBBS BCH4: Blocks Group for U-Boot %d\n", m_uboot_group);

  m_api_p->SFValueGet("MBBS BCH4: BB-Table Init Version", &m_bbt_init_version);
  plat::DebugPrintf("MBBS BCH4: BB-Table Init Version %d\n", m_bbt_init_version);
  uint32_t reset = 0;
  if (m_api_p->SFValueGet("MBBS BCH4: BB-Table Init Version", &reset) != 0 && reset != 0)
    m_bbt_reset_version = 1;
  plat::DebugPrintf("MBBS BCH4: Reset BB-Table Version %d\n", m_bbt_reset_version);

  BBMgr_MBBS_MPF::DeselectGaps(*this, m_part_start, m_part_len, m_part_gap);

  m_api_p->SFValueGet("BB-Table location", &m_bbt_location);
  plat::DebugPrintf("BB-Table location %d\n", m_bbt_location);
  m_api_p->SFValueGet("BB-Table reserved block number", &m_bbt_reserved);
  plat::DebugPrintf("BB-Table reserved block number %d\n", m_bbt_reserved);
  if (m_bbt_location >= m_dev_blocks || m_bbt_reserved - 1 > m_bbt_location || m_bbt_reserved < 2) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "BB-Table location or reserved block number error.");
    return;
  }

  for (uint32_t j = 0; j < 2; ++j) {
    const uint32_t block = m_dev_blocks - 1 - j;
    if (m_api_p->SectorEnableGet(1, block) != 0) {
      char msg[96];
      snprintf(msg, sizeof msg, "Warning: BBT reserved block %d may be replaced with BBT information!\n",
               static_cast<int>(m_dev_blocks - j));
      m_api_p->EvtLogWrite(msg);
    }
    m_api_p->SectorEnableSet(1, block, 1);
  }
  m_api_p->SectorEnableCommit();

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] == nullptr) {
      m_blk_map[d] = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4u));
      if (m_blk_map[d] != nullptr) memset(m_blk_map[d], 0xFF, size_t{m_dev_blocks} * 4u);
    }
    if (m_bad_flag_p[d] == nullptr) {
      m_bad_flag_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_dev_blocks));
      if (m_bad_flag_p[d] != nullptr) memset(m_bad_flag_p[d], 0, m_dev_blocks);
    }
    // Erased until a scan fills them, so a power-up without a table scan
    // still starts from a clean table.
    for (unsigned char** p : {&m_bbt_logic_p[d], &m_bbt_phys_p[d]}) {
      if (*p != nullptr) continue;
      *p = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
      if (*p != nullptr) memset(*p, 0xFF, m_page_sz_bytes);
    }
  }
}

bool BBMgr_MBBS_MPF_BCH4::SocketActive(int dut) {
  return m_api_p->SocketStateGet(SocketNumChange(dut + 1)) == 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_QueryStyle() {
  return BBMARK_TABLE;
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
  plat::DebugPrintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark\n");
  m_BBTExist = 0xF0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (!SocketActive(d)) m_BBTExist = static_cast<unsigned char>(m_BBTExist | (1u << d));
    if (m_bbt_logic_p[d] != nullptr) memset(m_bbt_logic_p[d], 0xFF, m_page_sz_bytes);
    if (m_bbt_phys_p[d] != nullptr) memset(m_bbt_phys_p[d], 0xFF, m_page_sz_bytes);
  }
  plat::DebugPrintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", m_BBTExist);
  return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int& block, int& page) {
  block = static_cast<int>(m_bbt_location) - index;
  page = 0;
  return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int /*index*/, unsigned short** data) {
  const unsigned char width = static_cast<unsigned char>(m_data_width);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((m_BBTExist & (1u << d)) != 0) continue;
    if (data == nullptr || data[d] == nullptr || m_bbt_logic_p[d] == nullptr || m_bbt_phys_p[d] == nullptr)
      continue;
    BBTable_Flexmemcpy(m_bbt_phys_p[d], reinterpret_cast<unsigned char*>(data[d]), 0, width);
    ConvertPhysicalPageToLogicPage(m_bbt_logic_p[d], m_bbt_phys_p[d]);
    BBMgr_SwapEndian(m_bbt_logic_p[d], m_page_sz_bytes, m_bbt_logic_p[d], width);
    const unsigned char* magic = m_bbt_logic_p[d] + kMagicAt;
    if (memcmp(magic, m_sTableMagic[0], 4) == 0 || memcmp(magic, m_sTableMagic[1], 4) == 0) {
      m_BBTExist = static_cast<unsigned char>(m_BBTExist | (1u << d));
      plat::DebugPrintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", d);
    }
  }
  return (m_BBTExist & 0xF) != 0xF ? 1 : 0;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableGetNumPages() {
  return static_cast<int>(m_bbt_reserved);
}

int BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(unsigned char* badBlockInfo) {
  if ((m_BBTExist & 0xF) != 0xF || badBlockInfo == nullptr) return 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (!SocketActive(d) || m_bbt_logic_p[d] == nullptr) continue;
    // The info array has one byte per device block: entries past the last
    // block of the table's final byte are not written.
    for (uint32_t b = 0; b < m_dev_blocks; ++b) {
      if (((m_bbt_logic_p[d][b / 4] >> (2 * (b % 4))) & 3u) == 0)
        badBlockInfo[b] = static_cast<unsigned char>(badBlockInfo[b] | (1u << d));
    }
  }
  return 1;
}

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* flag = m_bad_flag_p[d];
    if (flag == nullptr) continue;
    memset(flag, 0, m_dev_blocks);
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;
    for (uint32_t i = 0; i < cnt; ++i) {
      if (list[i].dwBadBlk < m_dev_blocks) flag[list[i].dwBadBlk] = 1;
    }
  }
  MapBlocks();
  CreateBBT();
  return false;
}

bool BBMgr_MBBS_MPF_BCH4::BBMDisturbBlankCheck() {
  return true;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] != nullptr) memset(m_blk_map[d], 0xFF, size_t{m_dev_blocks} * 4u);
    MapBlocks_Branch1(d, 0, m_bbs_part[0]);
    MapBlocks_Branch2(d, m_bbs_part[0] + 1);
    MapBlocks_BBT(d, m_bbt_reserved);
  }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch1(int dut, uint32_t first, uint32_t last) {
  uint32_t* map = m_blk_map[dut];
  const unsigned char* flag = m_bad_flag_p[dut];
  if (map == nullptr || flag == nullptr || first > last || first >= kParts) return;
  const uint32_t g = m_uboot_group;
  const uint32_t top = last < kParts ? last : kParts - 1;
  for (uint32_t a = first; a <= top; ++a) {
    const uint32_t start = m_part_start[a];
    const uint32_t end = m_part_end[a];
    for (uint64_t grp = start; grp <= end; grp += g) {
      // A group that wraps past the block range (an unused partition) or
      // has no good block ends the run on this DUT. Blocks past the device
      // count as not good.
      bool anyGood = false;
      if (g != 0 && grp + g - 1 <= 0xFFFFFFFFull) {
        for (uint64_t b = grp; b < grp + g && b < m_dev_blocks; ++b) {
          if (flag[b] != 0) continue;
          map[b] = static_cast<uint32_t>(b);
          anyGood = true;
        }
      }
      if (!anyGood) {
        BBMgr_MBBS_MPF::ReportShort(*this, a, dut);
        return;
      }
    }
  }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch2(int dut, uint32_t first) {
  for (uint32_t a = first; a < kParts; ++a) {
    if (m_part_start[a] == partmap::kUnusedPartition) continue;
    BBMgr_MBBS_MPF::SkipPartition(*this, dut, a, m_part_start[a], m_part_end[a], m_part_len[a],
                                  m_part_size[a], m_blk_map[dut], kFile);
  }
}

bool BBMgr_MBBS_MPF_BCH4::InImage(uint32_t logical) const {
  for (uint32_t a = 0; a < kParts; ++a) {
    if (m_part_start[a] == partmap::kUnusedPartition) continue;
    if (logical >= m_part_start[a] && logical - m_part_start[a] < m_part_len[a]) return true;
  }
  return false;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(int dut, uint32_t count) {
  uint32_t* map = m_blk_map[dut];
  const unsigned char* flag = m_bad_flag_p[dut];
  if (map == nullptr || flag == nullptr) return;
  uint32_t found = 0;
  uint32_t table[2] = {0, 0};
  // A copy without a good block is written nowhere, whatever a partition
  // mapped onto its logical block.
  map[m_dev_blocks - 1] = partmap::kUnmapped;
  map[m_dev_blocks - 2] = partmap::kUnmapped;
  for (uint32_t i = 0; found < 2 && i < count; ++i) {
    const uint32_t b = m_bbt_location - i;
    if (flag[b] != 0) continue;
    map[m_dev_blocks - 1 - found] = b;
    table[found++] = b;
  }
  // An image block that the partitions placed on a table block would be
  // overwritten by the table (or the table by it): it is left out and the
  // socket fails like one without room for the table.
  bool shared = false;
  for (uint32_t l = 0; l + 2 < m_dev_blocks; ++l) {
    if (!InImage(l)) continue;
    for (uint32_t j = 0; j < found; ++j) {
      if (map[l] != table[j]) continue;
      map[l] = partmap::kUnmapped;
      shared = true;
    }
  }
  if (found == 0 || shared) {
    char msg[64];
    snprintf(msg, sizeof msg, "Not enough blocks to store BBTable on SKT %d \n", SocketNumChange(dut + 1));
    m_api_p->EvtLogWrite(msg);
    m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1);
  }
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* page = m_bbt_logic_p[d];
    const unsigned char* flag = m_bad_flag_p[d];
    if (page == nullptr || flag == nullptr) continue;
    const bool found = (m_BBTExist & (1u << d)) != 0;
    // Without a table on the device the page holds whatever the scan read
    // last; the new table starts erased (version 0 after the increment) so
    // none of that is taken for entries.
    if (!found) memset(page, 0xFF, m_page_sz_bytes);
    page[kVersionAt] = static_cast<unsigned char>(page[kVersionAt] + 1);
    plat::DebugPrintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", d, page[kVersionAt]);
    if (!found) {
      plat::DebugPrintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", d);
      for (uint32_t b = 0; b < m_dev_blocks; ++b) {
        if (flag[b] != 0) page[b / 4] &= m_saBBMark[b % 4];
      }
    }
    if (m_bbt_reset_version == 1) page[kVersionAt] = static_cast<unsigned char>(m_bbt_init_version & 0xFF);
  }
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(unsigned char* dst, const unsigned char* src) {
  if (dst == nullptr || src == nullptr) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "ConvertLogicPageToPhysicalPage() Parameter error");
    return;
  }
  const uint32_t sectors = m_mainarea_sz_bytes / kSector;
  for (uint32_t s = 0; s < sectors; ++s) {
    memcpy(dst + (kSector + kParityBytes) * s, src + kSector * s, kSector);
    memcpy(dst + (kSector + kParityBytes) * s + kSector, src + m_mainarea_sz_bytes + kParityBytes * s,
           kParityBytes);
  }
  const uint32_t rest = m_mainarea_sz_bytes + kParityBytes * sectors;
  if (m_page_sz_bytes > rest) memcpy(dst + rest, src + rest, m_page_sz_bytes - rest);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(unsigned char* dst, const unsigned char* src) {
  if (dst == nullptr || src == nullptr) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "ConvertPhysicalPageToLogicPage() Parameter error");
    return;
  }
  const uint32_t sectors = m_mainarea_sz_bytes / kSector;
  for (uint32_t s = 0; s < sectors; ++s) {
    memcpy(dst + kSector * s, src + (kSector + kParityBytes) * s, kSector);
    memcpy(dst + m_mainarea_sz_bytes + kParityBytes * s, src + (kSector + kParityBytes) * s + kSector,
           kParityBytes);
  }
  const uint32_t rest = m_mainarea_sz_bytes + kParityBytes * sectors;
  if (m_page_sz_bytes > rest) memcpy(dst + rest, src + rest, m_page_sz_bytes - rest);
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  const int j = block == m_dev_blocks - 1 ? 0 : block == m_dev_blocks - 2 ? 1 : -1;
  if (j < 0) {
    partmap::LeaveOutUnmapped(*this, m_blk_map, block, mode, data);
    return;
  }
  if (page != 0) {
    mode = DATA_MODE_COMMON;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
    return;
  }
  const unsigned char width = static_cast<unsigned char>(m_data_width);
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* logic = m_bbt_logic_p[d];
    unsigned char* phys = m_bbt_phys_p[d];
    // A copy without a block on this DUT (only one good table block) is not
    // written there.
    if (logic == nullptr || phys == nullptr ||
        partmap::Unmapped(*this, partmap::MapEntry(*this, m_blk_map, d, block))) {
      data[d] = nullptr;
      continue;
    }
    memcpy(logic + kMagicAt, m_sTableMagic[j], 4);
    for (uint32_t s = 0; s < m_mainarea_sz_bytes / kSector; ++s)
      BCH_4bits_m13(logic + kSector * s, logic + kParityAt + kParityBytes * s, kSector, kParityBytes);
    ConvertLogicPageToPhysicalPage(phys, logic);
    BBMgr_SwapEndian(phys, m_page_sz_bytes, phys, width);
    data[d] = phys;
  }
}

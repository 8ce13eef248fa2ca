// Scheme 118: OKNFS system block with the bad blocks of three fixed regions.
#include "schemes/ftl/BBMgr_PantechH9_Skip.h"

#include <cstdio>
#include <cstring>

#include "ecc/RsM10SysBlock.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_PantechH9_Skip, 118, "Pantech Bad Block Management", "BBMgr_PantechH9_Skip");

namespace {

const char kFile[] = "BBMgr_PantechH9_Skip";

constexpr uint32_t kUnmapped = 0xFFFFFFFFu;
constexpr uint32_t kPartitionRecord = 0x0210;
constexpr uint32_t kPartitionStride = 0xA4;
constexpr uint32_t kListBase = 0x0A00;
constexpr uint32_t kListStride = 0x800;
constexpr uint32_t kListEnd = 0x11F8;
constexpr uint32_t kTailVersion = 0x3E00;
constexpr uint32_t kSector = 528;

}  // namespace

const char* const BBMgr_PantechH9_Skip::m_sBootDMSSSize = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData1Size = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData2Size = "Pantech_Skip: Data 2 Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_OKNFS_SYS_VER = "OKNFS_SYS_FAT_100S";
const char* const BBMgr_PantechH9_Skip::m_nand_nfs_id = "OKNFS1S0";

BBMgr_PantechH9_Skip::BBMgr_PantechH9_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                           uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                           FlashProgAPI* flashapi_p, unsigned char data_width,
                                           uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                           uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_data1Start(384),
      m_data2Start(1024),
      m_data2End(2047),
      m_bootDMSSSize(0),
      m_data1Size(0),
      m_data2Size(0),
      m_blockMap_p{},
      m_sysBlock_p{},
      m_sysImage_p{},
      m_curSysBlock_p(nullptr) {}

BBMgr_PantechH9_Skip::~BBMgr_PantechH9_Skip() {
  plat::DebugPrintf("BBMgr_PantechH9_Skip: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (void* p : {static_cast<void*>(m_blockMap_p[d]), static_cast<void*>(m_sysBlock_p[d]),
                    static_cast<void*>(m_sysImage_p[d])}) {
      if (p != nullptr) m_api_p->MemFree(p);
    }
    m_blockMap_p[d] = nullptr;
    m_sysBlock_p[d] = nullptr;
    m_sysImage_p[d] = nullptr;
  }
}

void BBMgr_PantechH9_Skip::Initialize() {
  m_api_p->SFValueGet(m_sBootDMSSSize, &m_bootDMSSSize);
  m_api_p->SFValueGet(m_sData1Size, &m_data1Size);
  m_api_p->SFValueGet(m_sData2Size, &m_data2Size);
  if (m_bootDMSSSize > 384) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Too many bytes in Boot and DMSS Code");
    return;
  }
  if (m_data1Size > 640) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Data 1 Size too large");
    return;
  }
  if (m_data2Size > 1023) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Data 2 Size too large");
    return;
  }
  // The system block is laid out in 2112-byte pages, eight of them.
  if (m_pagebuf_sz_bytes != kPageBytes || m_pages_per_blk < kSysPages) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Page size not supported by the system block.");
    return;
  }
  m_data1Start = 384;
  m_data2Start = 1024;
  m_data2End = 2047;
  for (uint32_t*& map : m_blockMap_p) {
    if (map == nullptr) map = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4u));
    if (map == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of block map failed.");
      return;
    }
    memset(map, 0xFF, size_t{m_dev_blocks} * 4u);
  }
  for (uint32_t b = m_bootDMSSSize; b < m_data1Start; ++b) m_api_p->SectorEnableSet(1, b, 0);
  for (uint32_t b = m_data1Start + m_data1Size; b < m_data2Start; ++b) m_api_p->SectorEnableSet(1, b, 0);
  for (uint32_t b = m_data2Start + m_data2Size; b < m_data2End; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableSet(1, 0, 1);
  m_api_p->SectorEnableCommit();
  BadBlockMgr::Initialize();
  plat::DebugPrintf("Initialize Function Out\n");
}

uint32_t BBMgr_PantechH9_Skip::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_PantechH9_Skip::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_PantechH9_Skip::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical >= m_dev_blocks) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] = m_blockMap_p[d] != nullptr ? m_blockMap_p[d][logical] : kUnmapped;
    // Read walks the deselected padding blocks too: they lie nowhere. Only
    // a block to be programmed without a place is an error.
    if (physical[d] == kUnmapped && m_api_p->SectorEnableGet(1, logical) != 0) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "A bad block (unused) padding sector is being translated.");
      return;
    }
  }
}

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) BMPBufferGenerate();
  return stop;
}

void BBMgr_PantechH9_Skip::BMPBufferGenerate() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    init_system_block(d);
    fill_h9_system_parameters(d);
    MapBlocks(d);
    gen_nand_system_block_image(d);
  }
}

void BBMgr_PantechH9_Skip::init_system_block(int dut) {
  if (m_sysBlock_p[dut] == nullptr && m_sysImage_p[dut] == nullptr) {
    m_sysBlock_p[dut] = static_cast<unsigned char*>(m_api_p->MemAlloc(kSysBlockBytes));
    m_sysImage_p[dut] = static_cast<unsigned char*>(m_api_p->MemAlloc(kSysImageBytes));
  }
  if (m_sysBlock_p[dut] == nullptr || m_sysImage_p[dut] == nullptr) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of system block failed.");
    return;
  }
  memset(m_sysBlock_p[dut], 0xFF, kSysBlockBytes);
  memset(m_sysImage_p[dut], 0xFF, kSysImageBytes);
}

void BBMgr_PantechH9_Skip::fill_h9_system_parameters(int dut) {
  unsigned char* s = m_sysBlock_p[dut];
  m_curSysBlock_p = s;
  const size_t verBytes = strlen(m_OKNFS_SYS_VER) + 1;
  memcpy(s, m_OKNFS_SYS_VER, verBytes);
  memcpy(s + kTailVersion, m_OKNFS_SYS_VER, verBytes);
  plat::PutLE32(s + 0x200, 3);
  plat::PutLE32(s + 0x204, 13);
  plat::PutLE32(s + 0x208, 11);
  static const uint32_t kRecords[3][3] = {
      {0x00010001, 16, 6128}, {0x00010001, 6144, 10240}, {0x00010001, 16384, 16384}};
  for (uint32_t m = 0; m < 3; ++m) {
    unsigned char* r = s + kPartitionRecord + kPartitionStride * m;
    for (uint32_t k = 0; k < 3; ++k) plat::PutLE32(r + 4 * k, kRecords[m][k]);
    memcpy(s + kListBase + kListStride * m, m_nand_nfs_id, 8);
    plat::PutLE32(s + kListBase + kListStride * m + 8, 0);
    memcpy(s + kListEnd + kListStride * m, m_nand_nfs_id, 8);
  }
}

void BBMgr_PantechH9_Skip::add_bad_block(uint32_t partition, uint32_t block) {
  plat::DebugPrintf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(partition),
                    static_cast<int>(block));
  unsigned char* list = m_curSysBlock_p + kListBase + kListStride * partition;
  const uint32_t count = plat::GetLE32(list + 8);
  // The list ends at the partition's closing mark.
  if (count >= kListRoom) return;
  plat::PutLE32(list + 12 + 4 * count, block * 16);
  plat::PutLE32(list + 8, count + 1);
}

uint32_t BBMgr_PantechH9_Skip::getLogicalPartion(uint32_t block) {
  return block >= 1024 ? 2 : block >= 384 ? 1 : 0;
}

uint32_t BBMgr_PantechH9_Skip::SwapEndian(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void BBMgr_PantechH9_Skip::MapBlocks(int dut) {
  plat::DebugPrintf("MapBlocks Function In Socket Count = %d\n", dut);
  uint32_t* map = m_blockMap_p[dut];
  const BadBlkTable* list = m_bad_blk_list[dut];
  const uint32_t cnt = m_bad_blk_cnt[dut];
  auto listed = [&](uint32_t b) {
    for (uint32_t i = 0; i < cnt; ++i) {
      if (list[i].dwBadBlk == b) return true;
    }
    return false;
  };
  for (uint32_t l = 0; l < m_dev_blocks; ++l) map[l] = kUnmapped;
  struct Region {
    uint32_t first, used, end, partition;
    bool bounded;
  };
  const uint32_t n = NumBlocksProgGet();
  const Region regions[3] = {{0, m_bootDMSSSize, m_data1Start, 0, true},
                             {m_data1Start, m_data1Size, m_data2Start, 1, true},
                             {m_data2Start, n > m_data2Start ? n - m_data2Start : 0, m_dev_blocks, 2, false}};
  for (const Region& r : regions) {
    uint32_t j = r.first;
    for (uint32_t l = r.first; l < r.first + r.used && l < m_dev_blocks; ++l) {
      while (listed(j)) add_bad_block(r.partition, j++);
      map[l] = j++;
      if (r.bounded && j > r.end) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Device Block in block map exceeds device FS start.");
        return;
      }
    }
  }
}

void BBMgr_PantechH9_Skip::gen_nand_system_block_image(int dut) {
  const unsigned char* s = m_sysBlock_p[dut];
  for (uint32_t p = 0; p < kSysPages; ++p) {
    for (uint32_t k = 0; k < 4; ++k) {
      uint8_t msg[RsM10SysBlock::kMessageBytes];
      memcpy(msg, s + 2048 * p + 512 * k, 512);
      memset(msg + 512, 0xFF, 8);
      if (p < 2 && k == 0) memcpy(msg + 512, s + 2048 * p + 2000, 4);
      if (p < 2 && k == 3) memset(msg + 464, 0xFF, 4);
      RsM10SysBlock::shm_gen_ecc520(msg, m_sysImage_p[dut] + kPageBytes * p + kSector * k);
    }
  }
}

void BBMgr_PantechH9_Skip::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                       unsigned char* data[4], ImagePageInfo& info) {
  const uint64_t offset = (uint64_t{block} * m_pages_per_blk + page) * m_page_sz_bytes;
  if (offset >= uint64_t{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes || block > NumBlocksProgGet() ||
      page > m_pages_per_blk) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  plat::DebugPrintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(block),
                    static_cast<int>(page));
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (block != 0 || page >= kSysPages) return;
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    data[d] = m_sysImage_p[d] != nullptr ? m_sysImage_p[d] + kPageBytes * page : nullptr;
    if (data[d] == nullptr) continue;
    plat::DebugPrintf("\n\n\n SKT num = %d\n\n", d);
    for (uint32_t o = 0; o < kPageBytes; o += 16) {
      char line[80];
      int at = snprintf(line, sizeof line, "\n%08X :", o);
      for (uint32_t i = 0; i < 16; ++i) at += snprintf(line + at, sizeof line - at, "%02X ", data[d][o + i]);
      plat::DebugWrite(line);
    }
    plat::DebugWrite("\n");
  }
}

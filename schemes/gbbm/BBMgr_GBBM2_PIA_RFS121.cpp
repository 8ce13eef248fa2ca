// Scheme 77 "Samsung GBBM2.2 For PIA File" (see the header; control and
// map formats in GbbmLayout.h).
//
// Placements of the special blocks L .. L + 5: small pages as scheme 95
// (first UPCB: UPCB page, blank, unlocked map; first LPCB: LPCB page,
// partition page, locked map). Large pages (1024 or 2048 words): page 0 of
// the first UPCB the UPCB page in sectors 0-1; of the first LPCB the LPCB
// page in sectors 0-1 and the partition page in sectors 2-3; page 1 the
// area's map in sectors 0-1 and an empty map in sectors 2-3.
#include "schemes/gbbm/BBMgr_GBBM2_PIA_RFS121.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming512.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/gbbm/GbbmLayout.h"

namespace {

const char kFile[] = "BBMgr_GBBM2_PIA_RFS121";

constexpr uint32_t kSpecialBlocks = 6;
constexpr uint32_t kListMax = 127;
const char kPartSignature[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
constexpr uint32_t kPartVersion = 0x00011000;
const char kFormatSetting[] = "Partition Table Format start size";

}  // namespace

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(uint32_t dev_blocks, uint32_t img_blocks,
                                               uint32_t pages_per_blk, uint32_t blk_bad_max,
                                               uint32_t mainarea_sz, uint32_t spare_sz,
                                               FlashProgAPI* flashapi_p, unsigned char data_width,
                                               uint32_t value1, uint32_t value2, uint32_t value3,
                                               uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_ucDataWidth(data_width) {
  plat::DebugPrintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

void BBMgr_GBBM2_PIA_RFS121::InitializePartInfo() {
  char name[48];
  m_PartCount = kPartMax;
  for (uint32_t k = 0; k < kPartMax; ++k) {
    try {
      snprintf(name, sizeof name, "Partition %d ID", static_cast<int>(k + 1));
      SFValueGetPrivate(name, &m_PartID[k], __LINE__, kFile);
      snprintf(name, sizeof name, "Partition %d Attribute", static_cast<int>(k + 1));
      SFValueGetPrivate(name, &m_PartAttribute[k], __LINE__, kFile);
      snprintf(name, sizeof name, "Partition %d Start", static_cast<int>(k + 1));
      SFValueGetPrivate(name, &m_PartStart[k], __LINE__, kFile);
      snprintf(name, sizeof name, "Partition %d Length", static_cast<int>(k + 1));
      SFValueGetPrivate(name, &m_PartLength[k], __LINE__, kFile);
    } catch (...) {
      // The first partition with a missing setting ends the list.
      m_PartCount = k;
      char line[160];
      snprintf(line, sizeof line, "Partition info number is %d \n", static_cast<int>(k));
      m_api_p->EvtLogWrite(line);
      // The last partition read; none when the first one is missing.
      const uint32_t j = k == 0 ? 0 : k - 1;
      const bool any = k != 0;
      snprintf(line, sizeof line,
               "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
               static_cast<int>(k), any ? m_PartID[j] : 0u, any ? m_PartAttribute[j] : 0u,
               any ? m_PartStart[j] : 0u, any ? m_PartLength[j] : 0u);
      m_api_p->EvtLogWrite(line);
      break;
    }
  }
  // The first partition (Start 0) and every one with a non-zero Start; no
  // more than the partitions read, whose values alone are defined.
  uint32_t n = 1;
  for (uint32_t j = 0; j < m_PartCount; ++j) n += m_PartStart[j] != 0 ? 1 : 0;
  if (n > m_PartCount) n = m_PartCount;
  m_partition_num = static_cast<uint8_t>(n);
  plat::DebugPrintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

void BBMgr_GBBM2_PIA_RFS121::Initialize() {
  char line[96];
  InitializePartInfo();
  SFValueGetPrivate("Unlocked area: Start block", &m_UnlockedAreaStartBlk, __LINE__, kFile);
  uint32_t rbaCount = 0;
  SFValueGetPrivate(m_spec_func_RBA_size, &rbaCount, __LINE__, kFile);
  gbbm::RbaCountCheck(m_api_p, kFile, rbaCount, kSpecialBlocks);
  m_blk_bad_max = rbaCount - kSpecialBlocks;
  BadBlockMgr::Initialize();

  m_PageBytes = (m_mainarea_sz + m_spare_sz) * m_dev_word_size;
  if (m_BlankPage_p == nullptr) {
    auto alloc = [this] {
      unsigned char* p = new unsigned char[m_PageBytes];
      memset(p, 0xFF, m_PageBytes);
      return p;
    };
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      m_UPCB_page_p[d] = alloc();
      m_PartInfo_page_p[d] = alloc();
      m_LPCB_page_p[d] = alloc();
      m_UnlockedMap_page_p[d] = alloc();
      m_LockedMap_page_p[d] = alloc();
      m_LargePage_p[d] = alloc();
    }
    m_BlankPage_p = alloc();
    m_PartTable = new uint32_t[kPartMax * 4];
    memset(m_PartTable, 0xFF, kPartMax * 4 * sizeof(uint32_t));
  }

  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, kFile);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, kFile);
  snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
           static_cast<int>(m_usRBABlkAmount));
  m_api_p->EvtLogWrite(line);
  SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, kFile);
  snprintf(line, sizeof line, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
  m_api_p->EvtLogWrite(line);

  gbbm::Areas a;
  a.rbaStart = m_usRBAStartNo;
  a.rbaCount = m_usRBABlkAmount;
  a.ubaStart = m_usUBAStartNo;
  a.unlockedStart = m_UnlockedAreaStartBlk;
  gbbm::AreasCheck(m_api_p, kFile, m_dev_blocks, m_img_blocks, a);
  m_ImageBlkAmount = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;

  // The six special blocks are filled by the scheme: select them for
  // program and erase by their logical numbers L .. L + 5. The block numbers
  // from the RBA start name the same logical blocks only when the UBA starts
  // at 0 and the image is the device's size; otherwise they would leave
  // special blocks, among them the first UPCB, unprogrammed.
  for (uint32_t i = m_ImageBlkAmount; i < m_ImageBlkAmount + kSpecialBlocks; ++i) {
    m_api_p->SectorEnableSet(1, i, 1);
    m_api_p->SectorEnableSet(0, i, 1);
  }
  m_api_p->SectorEnableCommit();
}

void BBMgr_GBBM2_PIA_RFS121::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical > NumBlocksProgGet()) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
  if (logical >= m_ImageBlkAmount) {
    const uint32_t k = logical - m_ImageBlkAmount;
    if (k >= kSpecialBlocks) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    const uint32_t* const blocks[kSpecialBlocks] = {m_RsvBlk1,         m_RsvBlk2,        m_first_UPCB_blk,
                                                    m_second_UPCB_blk, m_first_LPCB_blk, m_second_LPCB_blk};
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = blocks[k][d];
    return;
  }
  gbbm::Areas a;
  a.rbaStart = m_usRBAStartNo;
  a.rbaCount = m_usRBABlkAmount;
  a.ubaStart = m_usUBAStartNo;
  const uint32_t p = gbbm::ImageBlock(logical, a);
  if (p >= m_dev_blocks) {
    return Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "effective block number exceeds device size");
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    physical[d] = gbbm::Replaced(m_bad_blk_list[d], m_bad_blk_cnt[d], p);
}

uint32_t BBMgr_GBBM2_PIA_RFS121::NumBlocksProgGet() {
  return m_ImageBlkAmount + kSpecialBlocks;
}

uint32_t BBMgr_GBBM2_PIA_RFS121::NumBlocksReadGet() {
  return m_ImageBlkAmount + kSpecialBlocks;
}

uint32_t BBMgr_GBBM2_PIA_RFS121::NumWordsProgPerPageGet(uint32_t block, uint32_t page) {
  (void)page;
  if (m_spare_prog == 0 && block < m_ImageBlkAmount) return m_mainarea_sz;
  return m_mainarea_sz + m_spare_sz;
}

uint32_t BBMgr_GBBM2_PIA_RFS121::NumWordsReadPerPageGet(uint32_t block, uint32_t page) {
  (void)block;
  (void)page;
  return m_mainarea_sz + (m_spare_prog == 1 ? m_spare_sz : 0);
}

unsigned char* BBMgr_GBBM2_PIA_RFS121::PageOf(int pageType, int dut) {
  switch (pageType) {
    case kUpcbPage:
      return m_UPCB_page_p[dut];
    case kPartitionPage:
      return m_PartInfo_page_p[dut];
    case kUnlockedMapPage:
      return m_UnlockedMap_page_p[dut];
    case kLockedMapPage:
      return m_LockedMap_page_p[dut];
    case kLpcbPage:
      return m_LPCB_page_p[dut];
    default:
      return m_BlankPage_p;
  }
}

void BBMgr_GBBM2_PIA_RFS121::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                         unsigned char* data[4], ImagePageInfo& info) {
  if (block > NumBlocksProgGet() || page >= m_pages_per_blk) {
    return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
  }
  if (block < m_ImageBlkAmount) return BasePageDataGet(block, page, mode, data, info);
  const uint32_t k = block - m_ImageBlkAmount;
  if (k >= kSpecialBlocks) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
  if (block == 511) plat::DebugPrintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));

  mode = DATA_MODE_PER_DUT;
  if (m_mainarea_sz == 512) {
    int type = -1;
    switch (gbbm::SmallSlot22(k, page, m_dev_word_size == 2)) {
      case gbbm::Slot::kUpcb:
        type = kUpcbPage;
        break;
      case gbbm::Slot::kLpcb:
        type = kLpcbPage;
        break;
      case gbbm::Slot::kPartition:
        type = kPartitionPage;
        break;
      case gbbm::Slot::kUnlockedMap:
        type = kUnlockedMapPage;
        break;
      case gbbm::Slot::kLockedMap:
        type = kLockedMapPage;
        break;
      case gbbm::Slot::kBlank:
        break;
    }
    if (type < 0) {
      if (k < 2) mode = DATA_MODE_COMMON;
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_BlankPage_p;
      return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      unsigned char* src = PageOf(type, d);
      if (m_dev_word_size == 2) {
        // The whole page with its second sector a copy of the first.
        unsigned char* dst = m_LargePage_p[d];
        memcpy(dst, src, m_PageBytes);
        memcpy(dst + gbbm::kSectorBytes, dst, gbbm::kSectorBytes);
        src = dst;
      }
      data[d] = src;
    }
    return;
  }
  if (m_mainarea_sz == 1024 || m_mainarea_sz == 2048) {
    if ((k != 2 && k != 4) || page >= 2) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_BlankPage_p;
      return;
    }
    const uint32_t mainBytes = m_mainarea_sz_bytes;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      unsigned char* dst = m_LargePage_p[d];
      memset(dst, 0xFF, m_PageBytes);
      if (page == 0) {
        unsigned char* first = k == 2 ? m_UPCB_page_p[d] : m_LPCB_page_p[d];
        unsigned char* second = k == 2 ? m_BlankPage_p : m_PartInfo_page_p[d];
        for (uint32_t q = 0; q < 4; ++q) {
          unsigned char* src = q < 2 ? first : second;
          gbbm::SectorPut(dst, mainBytes, m_PageBytes, q, src, src + mainBytes);
        }
      } else {
        unsigned char* map = k == 2 ? m_UnlockedMap_page_p[d] : m_LockedMap_page_p[d];
        unsigned char empty[gbbm::kSectorBytes];
        memset(empty, 0xFF, sizeof empty);
        memcpy(empty, map, 4);
        for (uint32_t q = 0; q < 4; ++q) {
          gbbm::SectorPut(dst, mainBytes, m_PageBytes, q, q < 2 ? map : empty, map + mainBytes);
        }
      }
      data[d] = dst;
    }
    return;
  }
  if (m_mainarea_sz == 256) return Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Under development.");
  plat::DebugPrintf("m_page_size = %d\n", static_cast<int>(m_mainarea_sz));
  Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Not defined spare area.");
}

bool BBMgr_GBBM2_PIA_RFS121::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate() != 0;
}

void BBMgr_GBBM2_PIA_RFS121::NewImageDataNotify() {}

int BBMgr_GBBM2_PIA_RFS121::CalculateReplacementBlks() {
  gbbm::Areas a;
  a.rbaStart = m_usRBAStartNo;
  a.rbaCount = m_usRBABlkAmount;
  a.ubaStart = m_usUBAStartNo;
  a.unlockedStart = m_UnlockedAreaStartBlk;
  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_bad_blk_cnt[d] > m_blk_bad_max) {
      char line[96];
      snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
               static_cast<int>(m_bad_blk_cnt[d]), d + 1);
      if (DutUnusable(d, line)) result = 1;
      continue;
    }
    uint32_t up[4];
    uint32_t down[2];
    if (!gbbm::ReplacementsAssign(m_bad_blk_list[d], m_bad_blk_cnt[d], a, m_dev_blocks, 4, up, 2, down)) {
      Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "RBA table overflow");
      return 1;
    }
    m_RsvBlk1[d] = up[0];
    m_RsvBlk2[d] = up[1];
    m_first_UPCB_blk[d] = up[2];
    m_second_UPCB_blk[d] = up[3];
    m_first_LPCB_blk[d] = down[0];
    m_second_LPCB_blk[d] = down[1];
    plat::DebugPrintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", d,
                      static_cast<int>(m_first_UPCB_blk[d]), d, static_cast<int>(m_first_LPCB_blk[d]));
  }
  return result;
}

void BBMgr_GBBM2_PIA_RFS121::GetECC(const unsigned char* data, unsigned char* out) {
  EccGen3(data, true);
  memcpy(out, ecc_gen, 3);
  uint32_t ones = 0;
  for (uint32_t i = 0; i < gbbm::kSectorBytes; ++i)
    ones += static_cast<uint32_t>(__builtin_popcount(data[i]));
  out[3] = (ones & 1u) == 0 ? 0xF0 : 0xA0;
}

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) {
  const uint32_t spareBytes = m_spare_sz * m_dev_word_size;
  const uint32_t base = m_usRBAStartNo * m_pages_per_blk;
  switch (pageType) {
    case kUpcbPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, true, base);
      break;
    case kPartitionPage:
      break;
    case kLpcbPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, true, (m_dev_blocks - 1) * m_pages_per_blk);
      break;
    case kUnlockedMapPage:
      gbbm::SmallSpareWrite(spare, spareBytes, page, true, base + 2);
      break;
    default:
      gbbm::SmallSpareWrite(spare, spareBytes, page, false, 0);
      break;
  }
}

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare,
                                                       int pageType) {
  if (pageType < kUpcbPage || pageType > kLpcbPage) {
    plat::DebugPrintf("special_block = %d\n", pageType);
    return Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Not a special block.");
  }
  const uint32_t spareBytes = m_spare_sz * m_dev_word_size;
  gbbm::LargeSpareWrite(spare, spareBytes);
  if (spareBytes >= 12) GetECC(page, spare + 8);
}

void BBMgr_GBBM2_PIA_RFS121::PageFinish(unsigned char* page, int pageType) {
  unsigned char* spare = page + m_mainarea_sz_bytes;
  if (m_mainarea_sz == 512) {
    if (m_dev_word_size == 1) {
      SetSpareAreaValues(page, spare, pageType);
    } else {
      gbbm::WideSmallSpareWrite(spare, m_spare_sz * m_dev_word_size);
    }
  } else if (m_mainarea_sz == 1024 || m_mainarea_sz == 2048) {
    SetSpareAreaValuesLargeDW(page, spare, pageType);
  } else if (m_mainarea_sz == 256) {
    return Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Under development.");
  } else {
    plat::DebugPrintf("m_page_size = %d\n", static_cast<int>(m_mainarea_sz));
    return Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Not defined spare area.");
  }
  if (m_dev_word_size == 2 && m_api_p->JobParamGet(8) == 0) gbbm::SwapWords(page, m_PageBytes);
}

int BBMgr_GBBM2_PIA_RFS121::PCBBufferGenerate() {
  const uint32_t blockBytes = m_pages_per_blk * m_mainarea_sz_bytes;
  for (uint32_t j = 0; j < m_partition_num && j < kPartMax; ++j) {
    uint32_t inBytes = 0;
    SFValueGetPrivate(kFormatSetting, &inBytes, __LINE__, kFile);
    m_PartTable[4 * j] = m_PartID[j];
    m_PartTable[4 * j + 1] = m_PartAttribute[j];
    m_PartTable[4 * j + 2] = inBytes != 0 && blockBytes != 0 ? m_PartStart[j] / blockBytes : m_PartStart[j];
    m_PartTable[4 * j + 3] = inBytes != 0 && blockBytes != 0 ? m_PartLength[j] / blockBytes : m_PartLength[j];
  }
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memset(m_UnlockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_LockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_PartInfo_page_p[d], 0xFF, m_PageBytes);
    const gbbm::Entry* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    if (cnt > kListMax) {
      char line[96];
      snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(cnt),
               d + 1);
      if (DutUnusable(d, line)) result = 1;
      continue;
    }
    // Each control page is rebuilt from all 0xFF, so one exchanged for the
    // bus at an earlier power-up leaves nothing behind.
    unsigned char* p = m_UPCB_page_p[d];
    memset(p, 0xFF, m_PageBytes);
    gbbm::PcbPageBuild(p, gbbm::kUpcbSignature, m_second_UPCB_blk[d]);
    PageFinish(p, kUpcbPage);

    p = m_PartInfo_page_p[d];
    memcpy(p, kPartSignature, 8);
    plat::PutLE32(p + 8, kPartVersion);
    plat::PutLE32(p + 12, m_partition_num);
    for (uint32_t j = 0; j < m_partition_num && j < kPartMax; ++j) {
      for (uint32_t f = 0; f < 4; ++f) plat::PutLE32(p + 16 + 16 * j + 4 * f, m_PartTable[4 * j + f]);
    }
    PageFinish(p, kPartitionPage);

    p = m_LPCB_page_p[d];
    memset(p, 0xFF, m_PageBytes);
    gbbm::PcbPageBuild(p, gbbm::kLpcbSignature, m_first_LPCB_blk[d]);
    PageFinish(p, kLpcbPage);

    gbbm::MapPageBuild(m_UnlockedMap_page_p[d], 1, list, cnt, m_UnlockedAreaStartBlk, m_usRBAStartNo,
                       m_usRBAStartNo);
    PageFinish(m_UnlockedMap_page_p[d], kUnlockedMapPage);
    gbbm::MapPageBuild(m_LockedMap_page_p[d], 1, list, cnt, 0, m_UnlockedAreaStartBlk, m_usRBAStartNo);
    PageFinish(m_LockedMap_page_p[d], kLockedMapPage);
  }
  return result;
}

BBMgr_GBBM2_PIA_RFS121::~BBMgr_GBBM2_PIA_RFS121() {
  plat::DebugPrintf("BBMgr_GBBM2_PIA_RFS121: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_UPCB_page_p[d];
    delete[] m_PartInfo_page_p[d];
    delete[] m_LPCB_page_p[d];
    delete[] m_UnlockedMap_page_p[d];
    delete[] m_LockedMap_page_p[d];
    delete[] m_LargePage_p[d];
  }
  delete[] m_BlankPage_p;
  delete[] m_PartTable;
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Samsung GBBM2.2 For PIA File";
static const char* _BBFileName = "BBMgr_GBBM2_PIA_RFS121";
static uint32_t _BBUniqueID = 77;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_GBBM2_PIA_RFS121::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_GBBM2_PIA_RFS121::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_GBBM2_PIA_RFS121>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

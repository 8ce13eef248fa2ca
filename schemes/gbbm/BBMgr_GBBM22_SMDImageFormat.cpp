// Scheme 95 "GBBM v2.2 for SMD Image Format" (see the header; control and
// map formats in GbbmLayout.h).
//
// The seven page buffers of each DUT lie in the host's work space, buffer
// 4 t + DUT for page type t. Placements of the special blocks L .. L + 5:
// 512 main words, 8-bit bus: first UPCB: UPCB page in pages 0-1, unlocked
// map from page 4; first LPCB: LPCB page in pages 0-1, partition page in
// pages 2-3, locked map from page 4. 512 words on a 16-bit bus: the same
// pages at 0, 1 and 2-3, each with its second sector a copy of the first.
// 1024 and 2048 words: page 0 two pages' first sectors twice each, page 1
// the map's first two sectors; quarters carry the inverted sector code.
#include "schemes/gbbm/BBMgr_GBBM22_SMDImageFormat.h"

#include <cstdio>
#include <cstring>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/gbbm/GbbmLayout.h"

namespace {

const char kFile[] = "BBMgr_GBBM22_SMDImageFormat";

constexpr uint32_t kSpecialBlocks = 6;
constexpr uint32_t kPageTypes = 7;
constexpr uint32_t kListMax = 254;
const char kPartSignature[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
constexpr uint32_t kPartVersion = 0x00011000;

}  // namespace

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_GBBM22_SMDImageFormat(kFile, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz,
                                  spare_sz, flashapi_p, data_width, value1, value2, value3, value4, value5,
                                  markOffset) {}

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(
    const char* name, uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_ucDataWidth(data_width),
      m_name(name) {
  plat::DebugPrintf("%s::ctor\n", m_name);
}

void BBMgr_GBBM22_SMDImageFormat::InitializePartInfo() {
  SFValueGetPrivate("NumOfPartEntry", &m_NumOfPartEntry, __LINE__, m_name);
  // The partition page holds at most 31 entries.
  if (m_NumOfPartEntry > kPartMax) Raise(ALG_ERR_PARAMETER, __LINE__, m_name, "NumOfPartEntry exceeds 31.");
  char name[48];
  for (uint32_t k = 0; k < m_NumOfPartEntry && k < kPartMax; ++k) {
    snprintf(name, sizeof name, "Partition %d ID", static_cast<int>(k + 1));
    SFValueGetPrivate(name, &m_PartID[k], __LINE__, m_name);
    snprintf(name, sizeof name, "Partition %d Attribute", static_cast<int>(k + 1));
    SFValueGetPrivate(name, &m_PartAttribute[k], __LINE__, m_name);
    snprintf(name, sizeof name, "Partition %d Start", static_cast<int>(k + 1));
    SFValueGetPrivate(name, &m_PartStart[k], __LINE__, m_name);
    snprintf(name, sizeof name, "Partition %d Length", static_cast<int>(k + 1));
    SFValueGetPrivate(name, &m_PartLength[k], __LINE__, m_name);
  }
}

void BBMgr_GBBM22_SMDImageFormat::Initialize() {
  char line[96];
  InitializePartInfo();
  SFValueGetPrivate("Unlocked area: Start block", &m_UnlockedAreaStartBlk, __LINE__, m_name);
  uint32_t rbaCount = 0;
  SFValueGetPrivate(m_spec_func_RBA_size, &rbaCount, __LINE__, m_name);
  gbbm::RbaCountCheck(m_api_p, m_name, rbaCount, kSpecialBlocks);
  m_blk_bad_max = rbaCount - kSpecialBlocks;
  BadBlockMgr::Initialize();

  m_PageBytes = (m_mainarea_sz + m_spare_sz) * m_dev_word_size;
  if (m_BlankPage_p == nullptr) {
    void* ws = nullptr;
    const uint32_t size = m_api_p->WorkSpaceGet(&ws);
    if (ws == nullptr || uint64_t{size} < uint64_t{kPageTypes} * MAX_SOCKET_NUM * m_PageBytes) {
      return Raise(ALG_ERR_WORKSPACE, __LINE__, m_name, "Host work space too small for the special pages.");
    }
    unsigned char* base = static_cast<unsigned char*>(ws);
    unsigned char** pages[kPageTypes] = {m_UPCB_page_p,      m_PartInfo_page_p, m_UnlockedMap_page_p,
                                         m_LockedMap_page_p, m_LPCB_page_p,     m_EPIA_page_p,
                                         m_UPCB2_page_p};
    for (uint32_t t = 0; t < kPageTypes; ++t) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        pages[t][d] = base + (MAX_SOCKET_NUM * t + d) * m_PageBytes;
        memset(pages[t][d], 0xFF, m_PageBytes);
      }
    }
    for (auto& p : m_LargePage_p) {
      p = new unsigned char[m_PageBytes];
      memset(p, 0xFF, m_PageBytes);
    }
    m_BlankPage_p = new unsigned char[m_PageBytes];
    memset(m_BlankPage_p, 0xFF, m_PageBytes);
    m_PartTable = new uint32_t[kPartMax * 4]();
  }

  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, m_name);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, m_name);
  snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
           static_cast<int>(m_usRBABlkAmount));
  m_api_p->EvtLogWrite(line);
  SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, m_name);
  snprintf(line, sizeof line, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
  m_api_p->EvtLogWrite(line);

  SFValueGetPrivate("EPIAID", &m_EPIAID, __LINE__, m_name);
  SFValueGetPrivate("EPIASize", &m_EPIASize, __LINE__, m_name);
  memset(m_EPIAInf, 0xFF, sizeof m_EPIAInf);
  const char* const names[2] = {"EPIAInf1", "EPIAInf2"};
  for (int i = 0; i < 2; ++i) {
    char* text = nullptr;
    if (m_api_p->SFStringGet(names[i], &text) == 0 || text == nullptr) continue;
    // The text's own bytes, at most one half; the rest stays 0xFF.
    const size_t n = strnlen(text, kEpiaHalf);
    memcpy(m_EPIAInf + i * kEpiaHalf, text, n);
  }

  gbbm::Areas a;
  a.rbaStart = m_usRBAStartNo;
  a.rbaCount = m_usRBABlkAmount;
  a.ubaStart = m_usUBAStartNo;
  a.unlockedStart = m_UnlockedAreaStartBlk;
  gbbm::AreasCheck(m_api_p, m_name, m_dev_blocks, m_img_blocks, a);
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

void BBMgr_GBBM22_SMDImageFormat::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical > NumBlocksProgGet()) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
  if (logical >= m_ImageBlkAmount) {
    const uint32_t k = logical - m_ImageBlkAmount;
    if (k >= kSpecialBlocks) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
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
    return Raise(ALG_ERR_PARAMETER, __LINE__, m_name, "effective block number exceeds device size");
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    physical[d] = gbbm::Replaced(m_bad_blk_list[d], m_bad_blk_cnt[d], p);
}

uint32_t BBMgr_GBBM22_SMDImageFormat::NumBlocksProgGet() {
  return m_ImageBlkAmount + kSpecialBlocks;
}

uint32_t BBMgr_GBBM22_SMDImageFormat::NumBlocksReadGet() {
  return m_ImageBlkAmount;
}

uint32_t BBMgr_GBBM22_SMDImageFormat::NumWordsProgPerPageGet(uint32_t block, uint32_t page) {
  (void)page;
  if (m_spare_prog == 0 && block < m_ImageBlkAmount) return m_mainarea_sz;
  return m_mainarea_sz + m_spare_sz;
}

uint32_t BBMgr_GBBM22_SMDImageFormat::NumWordsReadPerPageGet(uint32_t block, uint32_t page) {
  (void)block;
  (void)page;
  return m_mainarea_sz + (m_spare_prog == 1 ? m_spare_sz : 0);
}

unsigned char* BBMgr_GBBM22_SMDImageFormat::PageOf(int pageType, int dut) {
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
    case kEpiaPage:
      return m_EPIA_page_p[dut];
    case kUpcb2Page:
      return m_UPCB2_page_p[dut];
    default:
      return m_BlankPage_p;
  }
}

void BBMgr_GBBM22_SMDImageFormat::Assemble(unsigned char* dst, unsigned char* const src[4],
                                           const uint32_t at[4], const bool ecc[4]) {
  const uint32_t mainBytes = m_mainarea_sz_bytes;
  memset(dst, 0xFF, m_PageBytes);
  for (uint32_t k = 0; k < 4; ++k) {
    gbbm::SectorPut(dst, mainBytes, m_PageBytes, k, src[k] + at[k], src[k] + mainBytes);
    if (ecc[k]) gbbm::QuarterEccPut(dst, mainBytes, m_PageBytes, k);
  }
}

void BBMgr_GBBM22_SMDImageFormat::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                              unsigned char* data[4], ImagePageInfo& info) {
  if (block > NumBlocksProgGet() || page >= m_pages_per_blk) {
    return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
  }
  if (block < m_ImageBlkAmount) return BasePageDataGet(block, page, mode, data, info);
  const uint32_t k = block - m_ImageBlkAmount;
  if (k >= kSpecialBlocks) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
  if (block == 511) plat::DebugPrintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));

  mode = DATA_MODE_PER_DUT;
  if (m_mainarea_sz == 512) {
    const gbbm::Slot slot = gbbm::SmallSlot22(k, page, m_dev_word_size == 2);
    int type = -1;
    switch (slot) {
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
      // The two reserved blocks as one page for all DUTs.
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
    const bool wide = m_mainarea_sz == 2048;
    const bool used = k == 2 || k == 4 || (wide && k == 3);
    if (!used || page >= 2) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_BlankPage_p;
      return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      unsigned char* first = nullptr;
      unsigned char* second = nullptr;
      uint32_t at[4] = {0, 0, 0, 0};
      bool ecc[4] = {true, true, true, true};
      if (page == 1) {
        first = second = k == 4 ? m_LockedMap_page_p[d] : m_UnlockedMap_page_p[d];
        at[2] = at[3] = gbbm::kSectorBytes;
      } else if (k == 4) {
        first = m_LPCB_page_p[d];
        second = m_PartInfo_page_p[d];
      } else {
        first = k == 2 ? m_UPCB_page_p[d] : m_UPCB2_page_p[d];
        second = wide ? m_EPIA_page_p[d] : m_BlankPage_p;
        if (!wide) ecc[2] = ecc[3] = false;
      }
      unsigned char* const src[4] = {first, first, second, second};
      Assemble(m_LargePage_p[d], src, at, ecc);
      data[d] = m_LargePage_p[d];
    }
    return;
  }
  if (m_mainarea_sz == 256) return Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Under development.");
  plat::DebugPrintf("m_page_size = %d\n", static_cast<int>(m_mainarea_sz));
  Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Not defined spare area.");
}

bool BBMgr_GBBM22_SMDImageFormat::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate() != 0;
}

void BBMgr_GBBM22_SMDImageFormat::NewImageDataNotify() {}

int BBMgr_GBBM22_SMDImageFormat::CalculateReplacementBlks() {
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
      Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "RBA table overflow");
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

void BBMgr_GBBM22_SMDImageFormat::SetSpareAreaValues(unsigned char* page, unsigned char* spare,
                                                     int pageType) {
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

void BBMgr_GBBM22_SMDImageFormat::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare,
                                                            int pageType) {
  (void)page;
  if (pageType < kUpcbPage || pageType > kUpcb2Page) {
    plat::DebugPrintf("special_block = %d\n", pageType);
    return Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Not a special block.");
  }
  gbbm::LargeSpareWrite(spare, m_spare_sz * m_dev_word_size);
}

void BBMgr_GBBM22_SMDImageFormat::PageFinish(unsigned char* page, int pageType) {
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
    return Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Under development.");
  } else {
    plat::DebugPrintf("m_page_size = %d\n", static_cast<int>(m_mainarea_sz));
    return Raise(ALG_ERR_INTERNAL, __LINE__, m_name, "Not defined spare area.");
  }
  if (m_dev_word_size == 2 && m_api_p->JobParamGet(8) == 0) gbbm::SwapWords(page, m_PageBytes);
}

uint32_t BBMgr_GBBM22_SMDImageFormat::MapSectorsShown() const {
  // A 512-word page shows one sector of a map (on a 16-bit bus the second
  // sector is overwritten by a copy of the first); the large layouts two.
  return m_mainarea_sz == 512 ? 1 : 2;
}

int BBMgr_GBBM22_SMDImageFormat::PCBBufferGenerate() {
  for (uint32_t j = 0; j < kPartMax; ++j) {
    m_PartTable[4 * j] = m_PartID[j];
    m_PartTable[4 * j + 1] = m_PartAttribute[j];
    m_PartTable[4 * j + 2] = m_PartStart[j];
    m_PartTable[4 * j + 3] = m_PartLength[j];
  }
  int result = CalculateReplacementBlks();
  if (result != 0) return result;
  // Only the sectors inside the main area are written.
  uint32_t sectors = m_mainarea_sz_bytes / gbbm::kSectorBytes;
  if (sectors > 4) sectors = 4;
  const uint32_t shown = MapSectorsShown() * gbbm::kMapEntriesPerSector;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memset(m_UnlockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_LockedMap_page_p[d], 0xFF, m_PageBytes);
    memset(m_PartInfo_page_p[d], 0xFF, m_PageBytes);
    memset(m_EPIA_page_p[d], 0xFF, m_PageBytes);
    const gbbm::Entry* list = m_bad_blk_list[d];
    const uint32_t cnt = m_bad_blk_cnt[d];
    // A map whose entries the pages cannot show would hide replacements
    // from the target: such a DUT is failed as one with too long a list.
    const bool tooMany = cnt > kListMax ||
                         gbbm::MapEntryCount(list, cnt, m_UnlockedAreaStartBlk, m_usRBAStartNo) > shown ||
                         gbbm::MapEntryCount(list, cnt, 0, m_UnlockedAreaStartBlk) > shown;
    if (tooMany) {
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
    plat::PutLE32(p + 12, m_NumOfPartEntry);
    for (uint32_t j = 0; j < m_NumOfPartEntry && j < kPartMax; ++j) {
      for (uint32_t f = 0; f < 4; ++f) plat::PutLE32(p + 16 + 16 * j + 4 * f, m_PartTable[4 * j + f]);
    }
    PageFinish(p, kPartitionPage);

    p = m_LPCB_page_p[d];
    memset(p, 0xFF, m_PageBytes);
    gbbm::PcbPageBuild(p, gbbm::kLpcbSignature, m_second_LPCB_blk[d]);
    PageFinish(p, kLpcbPage);

    gbbm::MapPageBuild(m_UnlockedMap_page_p[d], sectors, list, cnt, m_UnlockedAreaStartBlk, m_usRBAStartNo,
                       m_usRBAStartNo);
    PageFinish(m_UnlockedMap_page_p[d], kUnlockedMapPage);
    gbbm::MapPageBuild(m_LockedMap_page_p[d], sectors, list, cnt, 0, m_UnlockedAreaStartBlk, m_usRBAStartNo);
    PageFinish(m_LockedMap_page_p[d], kLockedMapPage);

    p = m_UPCB2_page_p[d];
    memset(p, 0xFF, m_PageBytes);
    gbbm::PcbPageBuild(p, gbbm::kUpcbSignature, m_first_UPCB_blk[d]);
    PageFinish(p, kUpcb2Page);

    p = m_EPIA_page_p[d];
    plat::PutLE32(p, m_EPIAID);
    plat::PutLE32(p + 4, m_EPIASize);
    memcpy(p + 8, m_EPIAInf, sizeof m_EPIAInf);
    PageFinish(p, kEpiaPage);
  }
  return result;
}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat() {
  plat::DebugPrintf("%s: dtor\n", m_name);
  // The page buffers belong to the host's work space.
  for (auto& p : m_LargePage_p) delete[] p;
  delete[] m_BlankPage_p;
  delete[] m_PartTable;
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "GBBM v2.2 for SMD Image Format";
static const char* _BBFileName = "BBMgr_GBBM22_SMDImageFormat";
static uint32_t _BBUniqueID = 95;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_GBBM22_SMDImageFormat::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_GBBM22_SMDImageFormat::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_GBBM22_SMDImageFormat>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

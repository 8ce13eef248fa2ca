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

BB_REGISTER_SCHEME(BBMgr_GBBM22_SMDImageFormat, 95, "GBBM v2.2 for SMD Image Format",
                   "BBMgr_GBBM22_SMDImageFormat");

namespace {

const char kFile[] = "BBMgr_GBBM22_SMDImageFormat";

constexpr uint32_t kPageTypes = 7;
constexpr uint32_t kListMax = 254;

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
    : Gbbm22Scheme(name, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                   flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("%s::ctor\n", m_name);
}

void BBMgr_GBBM22_SMDImageFormat::InitializePartInfo() {
  SFValueGetPrivate("NumOfPartEntry", &m_NumOfPartEntry, __LINE__, m_name);
  // The partition page holds at most 31 entries.
  if (m_NumOfPartEntry > kPartMax) Raise(ALG_ERR_PARAMETER, __LINE__, m_name, "NumOfPartEntry exceeds 31.");
  for (uint32_t k = 0; k < m_NumOfPartEntry && k < kPartMax; ++k) PartSettingsRead(k);
}

void BBMgr_GBBM22_SMDImageFormat::Initialize() {
  InitializePartInfo();
  SpecialsReserve(kSpecialBlocks);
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

  AreaSettingsRead();
  UnlockedStartLog();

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

  AreasCheckAndSize();

  // The six special blocks are filled by the scheme: select them for
  // program and erase by their logical numbers L .. L + 5. The block numbers
  // from the RBA start name the same logical blocks only when the UBA starts
  // at 0 and the image is the device's size; otherwise they would leave
  // special blocks, among them the first UPCB, unprogrammed.
  BlocksEnable(m_ImageBlkAmount, m_ImageBlkAmount + kSpecialBlocks);
}

uint32_t BBMgr_GBBM22_SMDImageFormat::NumBlocksReadGet() {
  return m_ImageBlkAmount;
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
  uint32_t k = 0;
  if (!SpecialPage(block, page, mode, data, info, k)) return;
  mode = DATA_MODE_PER_DUT;
  if (m_mainarea_sz == 512) return SmallPageDataGet(k, page, mode, data);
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
  PageSizeRaise();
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
      if (MapTooSmall(d, cnt)) result = 1;
      continue;
    }
    PcbPagePut(m_UPCB_page_p[d], gbbm::kUpcbSignature, m_second_UPCB_blk[d], kUpcbPage);
    PartitionPagePut(d, m_NumOfPartEntry);
    PcbPagePut(m_LPCB_page_p[d], gbbm::kLpcbSignature, m_second_LPCB_blk[d], kLpcbPage);
    MapPagesPut(d, sectors, kUnlockedMapPage, kLockedMapPage);
    PcbPagePut(m_UPCB2_page_p[d], gbbm::kUpcbSignature, m_first_UPCB_blk[d], kUpcb2Page);

    unsigned char* p = m_EPIA_page_p[d];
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

// The shared parts of the version 2.2 reserved-block-area schemes (see
// Gbbm22Scheme.h).
#include "schemes/gbbm/Gbbm22Scheme.h"

#include <cstdio>
#include <cstring>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

namespace {

const char kPartSignature[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
constexpr uint32_t kPartVersion = 0x00011000;

}  // namespace

void Gbbm22Scheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical > NumBlocksProgGet()) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
  if (logical >= m_ImageBlkAmount) {
    const uint32_t k = logical - m_ImageBlkAmount;
    if (k >= kSpecialBlocks) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
    const uint32_t* const blocks[kSpecialBlocks] = {m_RsvBlk1,         m_RsvBlk2,        m_first_UPCB_blk,
                                                    m_second_UPCB_blk, m_first_LPCB_blk, m_second_LPCB_blk};
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = blocks[k][d];
    return;
  }
  ImageBlockTranslate(logical, physical);
}

uint32_t Gbbm22Scheme::NumBlocksProgGet() {
  return m_ImageBlkAmount + kSpecialBlocks;
}

int Gbbm22Scheme::CalculateReplacementBlks() {
  uint32_t* const up[4] = {m_RsvBlk1, m_RsvBlk2, m_first_UPCB_blk, m_second_UPCB_blk};
  uint32_t* const down[2] = {m_first_LPCB_blk, m_second_LPCB_blk};
  return ReplacementsChoose(4, up, 2, down);
}

void Gbbm22Scheme::ReplacementsChosen(int d) {
  plat::DebugPrintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", d,
                    static_cast<int>(m_first_UPCB_blk[d]), d, static_cast<int>(m_first_LPCB_blk[d]));
}

void Gbbm22Scheme::SetSpareAreaValues(unsigned char* page, unsigned char* spare, int pageType) {
  SmallSpareSet(page, spare, pageType, kUpcbPage, kLpcbPage, kUnlockedMapPage, kPartitionPage);
}

void Gbbm22Scheme::PartSettingsRead(uint32_t k) {
  char name[48];
  snprintf(name, sizeof name, "Partition %d ID", static_cast<int>(k + 1));
  SFValueGetPrivate(name, &m_PartID[k], __LINE__, m_name);
  snprintf(name, sizeof name, "Partition %d Attribute", static_cast<int>(k + 1));
  SFValueGetPrivate(name, &m_PartAttribute[k], __LINE__, m_name);
  snprintf(name, sizeof name, "Partition %d Start", static_cast<int>(k + 1));
  SFValueGetPrivate(name, &m_PartStart[k], __LINE__, m_name);
  snprintf(name, sizeof name, "Partition %d Length", static_cast<int>(k + 1));
  SFValueGetPrivate(name, &m_PartLength[k], __LINE__, m_name);
}

unsigned char* Gbbm22Scheme::PageOf(int pageType, int dut) {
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

bool Gbbm22Scheme::SpecialPage(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                               ImagePageInfo& info, uint32_t& k) {
  if (block > NumBlocksProgGet() || page >= m_pages_per_blk) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
    return false;
  }
  if (block < m_ImageBlkAmount) {
    BasePageDataGet(block, page, mode, data, info);
    return false;
  }
  k = block - m_ImageBlkAmount;
  if (k >= kSpecialBlocks) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, m_name, nullptr);
    return false;
  }
  if (block == 511) plat::DebugPrintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
  return true;
}

void Gbbm22Scheme::SmallPageDataGet(uint32_t k, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4]) {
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
}

void Gbbm22Scheme::PartitionPagePut(int dut, uint32_t count) {
  unsigned char* p = m_PartInfo_page_p[dut];
  memcpy(p, kPartSignature, 8);
  plat::PutLE32(p + 8, kPartVersion);
  plat::PutLE32(p + 12, count);
  for (uint32_t j = 0; j < count && j < kPartMax; ++j) {
    for (uint32_t f = 0; f < 4; ++f) plat::PutLE32(p + 16 + 16 * j + 4 * f, m_PartTable[4 * j + f]);
  }
  PageFinish(p, kPartitionPage);
}

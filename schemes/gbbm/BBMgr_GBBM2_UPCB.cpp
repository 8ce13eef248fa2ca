// Scheme 28 "Samsung GBBM2_UPCB" (see BBMgr_GBBM2_UPCB.h).
//
// Large pages (1024 or 2048 main words): page 0 of each special block is
// the image's page 0 of that block with the control page over sectors 0-1
// and quarters 0-1 (UPCB#2 with UPCB#1's block at bytes 10-11 of both
// sectors), page 1 the area's block map. Small pages as scheme 33, with the
// small spare on either bus width.
#include "schemes/gbbm/BBMgr_GBBM2_UPCB.h"

#include <cstdio>
#include <cstring>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/gbbm/GbbmLayout.h"

BB_REGISTER_SCHEME(BBMgr_GBBM2_UPCB, 28, "Samsung GBBM2_UPCB", "BBMgr_GBBM2_UPCB");

namespace {

const char kFile[] = "BBMgr_GBBM2_UPCB";

}  // namespace

const char* const BBMgr_GBBM2_UPCB::m_LPCB_location_str = "LPCB location in image file";

BBMgr_GBBM2_UPCB::BBMgr_GBBM2_UPCB(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                   uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                   FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                   uint32_t markOffset)
    : BBMgr_GBBM2(kFile, true, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                  flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_GBBM2_UPCB::ExtraSettingsRead() {
  SFValueGetPrivate(m_LPCB_location_str, &m_LPCB_Location, __LINE__, kFile);
  char line[96];
  switch (m_LPCB_Location) {
    case 0:
      m_api_p->EvtLogWrite("m_LPCB_Location=0, Next block after UPCB#2");
      break;
    case 1:
      m_api_p->EvtLogWrite("m_LPCB_Location=1, Last block of device image");
      break;
    case 2:
      m_api_p->EvtLogWrite("m_LPCB_Location=2, Last block of device image (DLL handle)");
      m_LPCB_Location = 0;
      break;
    default:
      snprintf(line, sizeof line, "Error: m_LPCB_Location = %d is larger than 2",
               static_cast<int>(m_LPCB_Location));
      m_api_p->EvtLogWrite(line);
      m_LPCB_Location = 0;
      break;
  }
}

void BBMgr_GBBM2_UPCB::Initialize() {
  BBMgr_GBBM2::Initialize();
  BlocksEnable(m_ImageBlkAmount, NumBlocksProgGet());
}

uint32_t BBMgr_GBBM2_UPCB::NumBlocksReadGet() {
  return m_ImageBlkAmount + 3;
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                        unsigned char* data[4], ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  const uint32_t n = m_page_sz_bytes;
  const uint64_t pos = (uint64_t{block} * m_pages_per_blk + page) * n;
  if (pos >= uint64_t{m_img_blocks} * m_pages_per_blk * n || page >= m_pages_per_blk) {
    return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
  }
  unsigned char* answer = nullptr;
  const uint32_t delta = static_cast<uint32_t>(pos) - info.data_offs_lo;
  const uintptr_t beg = reinterpret_cast<uintptr_t>(info.beg_data_p);
  const uintptr_t end = reinterpret_cast<uintptr_t>(info.end_data_p);
  if (info.beg_data_p != nullptr && end >= beg && uint64_t{delta} + n <= uint64_t{end - beg} + 1) {
    answer = info.beg_data_p + delta;
  } else {
    if (m_ExtraPage_p == nullptr) m_ExtraPage_p = new unsigned char[n];
    void* dst = m_ExtraPage_p;
    // A short delivery would hand out a page partly left from before.
    if (m_api_p->ImageBufGet(pos, &dst, n) < n) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    answer = m_ExtraPage_p;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = answer;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                       ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* ptrs[MAX_SOCKET_NUM] = {};
  if (m_LPCB_Location == 1 && block == m_ImageBlkAmount + 2) {
    PageDataGetExtra(m_dev_blocks - 1, page, mode, ptrs, info);
  } else {
    BasePageDataGet(block, page, mode, ptrs, info);
  }
  data = ptrs[0];
}

void BBMgr_GBBM2_UPCB::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                   ImagePageInfo& info) {
  if (m_mainarea_sz == 512 || block < m_ImageBlkAmount) {
    BBMgr_GBBM2::PageDataGet(block, page, mode, data, info);
    return;
  }
  if (block > NumBlocksProgGet() || page >= m_pages_per_blk) {
    return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
  }
  const uint32_t k = block - m_ImageBlkAmount;
  if (k > 2) return Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
  if (m_mainarea_sz == 256) return Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Under development.");
  if (m_mainarea_sz != 1024 && m_mainarea_sz != 2048) {
    plat::DebugPrintf("m_page_size = %d\n", static_cast<int>(m_mainarea_sz));
    return Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Not defined spare area.");
  }
  if (page >= 2) return AllDuts(mode, data, m_BlankPage_p);

  // The image's page 0 of the block, the same for every DUT.
  unsigned char* image = nullptr;
  if (page == 0) {
    DATA_MODE_E m = DATA_MODE_COMMON;
    unsigned char* src[MAX_SOCKET_NUM] = {};
    if (k == 2 && m_LPCB_Location == 1) {
      PageDataGetExtra(m_dev_blocks - 1, 0, m, src, info);
    } else {
      BasePageDataGet(block, 0, m, src, info);
    }
    image = src[0];
  }
  const bool swap = m_api_p->JobParamGet(8) == 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* dst = m_LargePage_p[d];
    if (page == 1) {
      memset(dst, 0xFF, m_PageBytes);
      LargeMapPut(dst, k == 2 ? m_LockedMap_page_p[d] : m_UnlockedMap_page_p[d]);
      continue;
    }
    memmove(dst, image, m_PageBytes);
    LargeHalfPut(dst, k == 2 ? m_LPCB_page_p[d] : m_UPCB_page_p[d]);
    if (k == 1) {
      // UPCB#2 names UPCB#1 in both sectors.
      for (uint32_t at : {10u, 10u + gbbm::kSectorBytes}) {
        if (at + 2 > m_mainarea_sz_bytes) continue;
        plat::PutLE16(dst + at, static_cast<uint16_t>(m_UPCB1_blk[d]));
        if (swap) gbbm::SwapWords(dst + at, 2);
      }
    }
  }
  PerDut(mode, data, m_LargePage_p);
}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() {
  delete[] m_ExtraPage_p;
}

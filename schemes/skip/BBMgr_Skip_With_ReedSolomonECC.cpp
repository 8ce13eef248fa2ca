// Scheme 242 "Skip With ReedSolomonECC": the skip layout of Skip Bad Blocks
// over one logical block more than scheme 1, pages straight from the image.
// It computes no ECC; it keeps the members of the re-mark scheme it was
// derived from, unused.
#include "schemes/skip/BBMgr_Skip_With_ReedSolomonECC.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_With_ReedSolomonECC, 242, "Skip With ReedSolomonECC",
                   "BBMgr_Skip_With_ReedSolomonECC");

namespace {

const char kFile[] = "BBMgr_Skip_With_ReedSolomonECC";

}  // namespace

BBMgr_Skip_With_ReedSolomonECC::BBMgr_Skip_With_ReedSolomonECC(
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_Skip_With_ReedSolomonECC::Initialize() {
  BadBlockMgr::Initialize();
  uint32_t pos = 0;
  // Without the setting the position counts as not given.
  if (m_api_p->SFValueGet("BB: mark position", &pos) == 0) pos = 0x0FFFFFFF;
  m_mark_pos = pos == 0x0FFFFFFF ? 0 : pos;
  for (auto& page : m_list_page) {
    if (page != nullptr) continue;
    page = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
    // The page is written without further checks, so no page is no job.
    if (page == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of bad block list page failed.");
      return;
    }
    memset(page, 0, m_page_sz_bytes);
  }
  const uint32_t n = NumBlocksProgGet();
  m_mark_blk = static_cast<uint16_t>(n - 1);
  plat::DebugPrintf("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
}

uint32_t BBMgr_Skip_With_ReedSolomonECC::NumBlocksProgGet() {
  return SkipRoom() + 1;
}

uint32_t BBMgr_Skip_With_ReedSolomonECC::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Skip_With_ReedSolomonECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4],
                                                       uint32_t start) {
  // The extra logical block may run past the end of a socket with many bad
  // blocks: that raises 40 whichever socket it is, switched on or not.
  SkipTranslateAll(logical, physical, start, __LINE__, kFile);
}

void BBMgr_Skip_With_ReedSolomonECC::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                                 unsigned char* data[4], ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
}

bool BBMgr_Skip_With_ReedSolomonECC::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  m_bSetBBTable = 1;
  plat::DebugPrintf("m_bSetBBTable = %d\n", 1);
  return stop;
}

void BBMgr_Skip_With_ReedSolomonECC::SwapBuff(unsigned char* buffer, uint32_t length) {
  plat::SwapBytePairs(buffer, length);
}

BBMgr_Skip_With_ReedSolomonECC::~BBMgr_Skip_With_ReedSolomonECC() {
  for (auto& page : m_list_page) {
    if (page != nullptr) m_api_p->MemFree(page);
    page = nullptr;
  }
  plat::DebugPrintf("BBMgr_MTK6516: dtor\n");
}

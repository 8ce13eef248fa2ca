// Scheme 238 "MTK Android Nand Writer 6516": the skip layout of Skip Bad
// Blocks plus one logical block behind the image, the re-mark block, which
// always goes to the device's last block. Its pages 0, 1, ppb - 4 and ppb - 2
// carry the MARK text with a zero bad-block mark byte in the spare area at
// word "BB: mark position"; its last page carries the socket's bad blocks
// as 32-bit big-endian words followed by zeros; its other pages are 0xFF.
// Erase goes block by block through the scheme, so the re-mark block is
// erased with the image.
#include "schemes/skip/BBMgr_MTK_Android_NAND_6516.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_MTK6516, 238, "MTK Android Nand Writer 6516", "BBMgr_MTK_Android_NAND_6516");

namespace {

const char kFile[] = "BBMgr_MTK_Android_NAND_6516";

}  // namespace

const char BBMgr_MTK6516::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

void BBMgr_MTK6516::Initialize() {
  BadBlockMgr::Initialize();
  uint32_t pos = 0;
  // Without the setting the position counts as not given.
  if (m_api_p->SFValueGet("BB: mark position", &pos) == 0) pos = 0x0FFFFFFF;
  m_mark_pos = pos == 0x0FFFFFFF ? 24 : pos;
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
  m_api_p->SectorEnableSet(1, n - 1, 1);  // the re-mark block is always programmed
  m_api_p->SectorEnableCommit();
  plat::DebugPrintf("BBMgr_MTK6516::Initialize\n");
}

uint32_t BBMgr_MTK6516::NumBlocksProgGet() {
  return SkipRoom() + 1;
}

uint32_t BBMgr_MTK6516::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_MTK6516::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) {
  // Compared at full width: a device past 65535 blocks must not send an
  // image block to the re-mark block.
  if (logical == NumBlocksProgGet() - 1) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_dev_blocks - 1;
    return;
  }
  // A socket refused at power-up may run off the device; once switched off
  // it no longer counts.
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint64_t p = SkipTranslate(d, logical, start);
    physical[d] = p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
    if (p >= m_dev_blocks && (active & (1u << d)) != 0) {
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
      return;
    }
  }
}

void BBMgr_MTK6516::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block != NumBlocksProgGet() - 1) return;

  const uint32_t ppb = m_pages_per_blk;
  unsigned char* p = data[0];
  if (page == 0 || page == 1 || page == ppb - 4 || page == ppb - 2) {
    memset(p, 0xFF, m_page_sz_bytes);
    memcpy(p, MARK, sizeof MARK);
    const uint64_t at = uint64_t{m_mainarea_sz_bytes} + 2 * uint64_t{m_mark_pos};
    if (at < m_page_sz_bytes) p[at] = 0x00;
    if (m_dev_word_size == 2) SwapBuff(p, sizeof MARK + 1);
  } else if (page == ppb - 1 && m_bSetBBTable == 1) {
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      unsigned char* list = m_list_page[d];
      memset(list, 0, m_page_sz_bytes);
      for (uint32_t i = 0; i < m_bad_blk_cnt[d] && 4 * (i + 1) <= m_page_sz_bytes; ++i)
        plat::PutBE32(list + 4 * i, m_bad_blk_list[d][i].dwBadBlk);
      data[d] = list;
    }
  } else if (page != ppb - 1) {
    memset(p, 0xFF, m_page_sz_bytes);
  }
}

bool BBMgr_MTK6516::BadBlocksReadNotify() {
  m_bSetBBTable = 0;
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  plat::DebugPrintf("MARK = %s\n", MARK);
  m_bSetBBTable = 1;
  plat::DebugPrintf("m_bSetBBTable = %d\n", 1);
  // The image's last block must stay below the re-mark block.
  if (LastBlockCheck(NumBlocksProgGet() - 2, m_dev_blocks - 1)) stop = true;
  return stop;
}

bool BBMgr_MTK6516::NeedBBMStyleErase() {
  return true;
}

void BBMgr_MTK6516::SwapBuff(unsigned char* buffer, uint32_t length) {
  plat::SwapBytePairs(buffer, length);
}

BBMgr_MTK6516::~BBMgr_MTK6516() {
  for (auto& page : m_list_page) {
    if (page != nullptr) m_api_p->MemFree(page);
    page = nullptr;
  }
  plat::DebugPrintf("BBMgr_MTK6516: dtor\n");
}

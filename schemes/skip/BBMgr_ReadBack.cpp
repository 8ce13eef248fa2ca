// Scheme 140 "BBM_ReadBack". A window setting out of range is adjusted
// silently; the window is judged in 64 bits, so no sum of settings wraps
// back into range.
#include "schemes/skip/BBMgr_ReadBack.h"

#include <cstdio>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_ReadBack, 140, "BBM_ReadBack", "BBMgr_ReadBack");

namespace {

const char kFile[] = "BBMgr_ReadBack";

const char kReadBad[] = "BBM RB: Read Bad Blocks";
const char kMove[] = "BBM RB: Move Read Blocks";
const char kFrom[] = "BBM RB: Read Chip Blocks From";
const char kTotal[] = "BBM RB: Total Read Blocks";
const char kMarkStyle[] = "BBM RB: BB Mark Style";
const char kMarkLocation[] = "BBM RB: BB Mark Location";

// Mark-table codes: 0 = position not looked at, 15 = end of the table.
constexpr unsigned short kMarkSkip = 0;
constexpr unsigned short kMarkEnd = 15;

}  // namespace

BBMgr_ReadBack::BBMgr_ReadBack(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_rb_read_bad(false),
      m_rb_move(false),
      m_rb_from(0),
      m_rb_total(0),
      m_rb_default_style(true),
      m_special_bbmark_p(nullptr) {}

void BBMgr_ReadBack::Initialize() {
  m_api_p->EvtLogWrite("BBMgr_ReadBack::Initialize()\n");
  m_api_p->EvtLogWrite("\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
  m_api_p->EvtLogWrite("This BBM can only be used for 'Load Master' or 'Read Job'\n");
  m_api_p->EvtLogWrite("If you machine get dead while read or verify, Please ask Korvanta Algo Engineer\n");
  m_api_p->EvtLogWrite(
      "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
      "properly\n");
  m_api_p->EvtLogWrite("\nAnd, it's prefered to close the 'partial download' feature\n");
  m_api_p->EvtLogWrite("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n");

  BadBlockMgr::Initialize();

  m_rb_read_bad = false;
  m_rb_move = false;
  m_rb_from = 0;
  m_rb_total = m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
  m_rb_default_style = true;

  uint32_t v = 0;
  if (m_api_p->SFValueGet(kReadBad, &v)) m_rb_read_bad = v != 0;
  v = 0;
  if (m_api_p->SFValueGet(kMove, &v)) m_rb_move = v != 0;

  // An absent window setting is taken as 0, which the rules below turn into
  // the widest window.
  v = 0;
  m_api_p->SFValueGet(kFrom, &v);
  m_rb_from = v < (m_rb_move ? m_dev_blocks : m_rb_total) ? v : 0;

  v = 0;
  m_api_p->SFValueGet(kTotal, &v);
  const uint64_t end = uint64_t{v} + m_rb_from;
  if (m_rb_move) {
    m_rb_total = (v != 0 && v <= m_img_blocks && end <= m_dev_blocks) ? v : m_dev_blocks - m_rb_from;
    if (m_rb_total > m_img_blocks) m_rb_total = m_img_blocks;
  } else {
    m_rb_total = (v != 0 && end <= m_rb_total) ? v : m_rb_total - m_rb_from;
  }

  uint32_t style = 0;
  if (m_api_p->SFValueGet(kMarkStyle, &style)) {
    m_rb_default_style = style == 0;
    if (style != 0) {
      uint32_t pos = 0;
      if (!m_api_p->SFValueGet(kMarkLocation, &pos)) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "'BBM RB: BB Mark Location' missed");
        return;
      }
      if (pos >= m_spare_sz) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "'BBM RB: BB Mark Location' has bad value");
        return;
      }
      // A table of an earlier initialisation is returned before the new one is taken.
      if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
      m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(2 * m_spare_sz + 20));
      // Without its table the special mark style cannot be judged: stop here.
      if (m_special_bbmark_p == nullptr) {
        Raise(ALG_ERR_BUFFER_ARENA, __LINE__, kFile, nullptr);
        return;
      }
      for (uint32_t i = 0; i < pos; ++i) m_special_bbmark_p[i] = kMarkSkip;
      m_special_bbmark_p[pos] = static_cast<unsigned short>(style);
      for (uint32_t i = pos + 1; i <= m_spare_sz; ++i) m_special_bbmark_p[i] = kMarkEnd;
      char line[96];
      snprintf(line, sizeof line, "BB mark located at #%dth of spare area, style is 0x%X\n",
               static_cast<int>(pos), style);
      m_api_p->EvtLogWrite(line);
    }
  }

  m_api_p->EvtLogWrite("\nAccording the default settings and/or the special feature settings, \n");
  m_api_p->EvtLogWrite("This BBM will work as below information: \n");
  if (m_rb_read_bad) {
    m_api_p->EvtLogWrite("As enabled to read the bad block, Please pay attention to the below settings:\n");
    m_api_p->EvtLogWrite(
        "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
    m_api_p->EvtLogWrite("___2nd, Verify may have errors because of the error-bits;\n\n");
  }
  const int first = static_cast<int>(m_rb_from);
  const int last = static_cast<int>(m_rb_from + m_rb_total - 1);
  char line[160];
  snprintf(line, sizeof line,
           "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
           "meaningless\n",
           first, last);
  m_api_p->EvtLogWrite(line);
  if (m_rb_move) {
    snprintf(line, sizeof line,
             "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
             first, last, static_cast<int>(m_rb_total - 1));
  } else {
    snprintf(line, sizeof line,
             "#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n", first,
             last);
  }
  m_api_p->EvtLogWrite(line);
  m_api_p->EvtLogWrite(
      "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
      "range!\n");
}

bool BBMgr_ReadBack::Listed(int dut, uint32_t block) const {
  if (m_bad_blk_list[dut] == nullptr) return false;
  for (uint32_t i = 0; i < m_bad_blk_cnt[dut]; ++i) {
    if (m_bad_blk_list[dut][i].dwBadBlk == block) return true;
  }
  return false;
}

uint32_t BBMgr_ReadBack::NumBlocksProgGet() {
  if (m_rb_move) return m_rb_total;
  return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
}

uint32_t BBMgr_ReadBack::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_ReadBack::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  const uint32_t p = m_rb_move ? logical + m_rb_from : logical;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = p;
  if (m_rb_read_bad) return;
  // The bad-block lists are compared with the logical number.
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (!Listed(d, logical)) continue;
    physical[d] = 0;
    plat::DebugPrintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", d, static_cast<int>(logical));
  }
}

void BBMgr_ReadBack::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  unsigned char* p = nullptr;
  PageDataGetRead(block, page, p, info);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = p;
}

void BBMgr_ReadBack::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                     ImagePageInfo& info) {
  // The page's distance from the slice start, in 32 bits as the host counts.
  const uint32_t delta = (block * m_pages_per_blk + page) * m_page_sz_bytes - info.data_offs_lo;
  const uintptr_t beg = reinterpret_cast<uintptr_t>(info.beg_data_p);
  const uintptr_t end = reinterpret_cast<uintptr_t>(info.end_data_p);
  if (info.beg_data_p == nullptr || end < beg || uint64_t{delta} + m_page_sz_bytes - 1 > end - beg) {
    data = nullptr;
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  data = info.beg_data_p + delta;

  if (!m_rb_move) {
    if (block < m_rb_from || uint64_t{block} >= uint64_t{m_rb_from} + m_rb_total) {
      data = nullptr;
      if (page == 0) plat::DebugPrintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(block));
    }
  } else if (block >= m_rb_total) {
    data = nullptr;
    if (page == 0) plat::DebugPrintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(block));
  }

  if (m_rb_read_bad || data == nullptr) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (!Listed(d, block)) continue;
    data = nullptr;
    if (page == 0)
      plat::DebugPrintf("PageDataGetRead Bad block at dut #%d, block #%d\n", d, static_cast<int>(block));
    return;
  }
}

bool BBMgr_ReadBack::BadBlocksReadNotify() {
  return false;
}

int BBMgr_ReadBack::HasSpecialBBmark() {
  return m_rb_default_style ? 0 : 1;
}

unsigned short* BBMgr_ReadBack::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

BBMgr_ReadBack::~BBMgr_ReadBack() {
  plat::DebugPrintf("BBMgr_ReadBack: dtor\n");
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
}

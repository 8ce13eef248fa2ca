// Scheme 94 "Skip with Required Good Blocks": the skip layout of Skip Bad Blocks on large-page
// devices (64 spare words) with an area, set by the settings "Required
// good block area: Start block" and "... Number of blocks", that must hold no bad block:
// a bad block there fails the socket as soon as it is reported (address
// block x 4096 + 2048, value 0) and is not listed. A special bad-block mark
// table is built for the algorithm, but the scheme does not ask for it to be
// used.
#include "badblock/BBMgr_Skip_RGB.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_Skip_RGB";

}  // namespace

BBMgr_Skip_RGB::BBMgr_Skip_RGB(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_Skip_RGB::SFValueGetArea(const char* name, uint32_t* value, const char* missing,
                                    unsigned short line) {
  if (m_api_p->SFValueGet(name, value) == 0) Raise(ALG_ERR_PARAMETER, line, kFile, missing);
}

void BBMgr_Skip_RGB::Initialize() {
  plat::DebugPrintf("BBMgr_PalmMP::Initialize ()\n");
  BadBlockMgr::Initialize();
  if (m_spare_sz != 64) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
    return;
  }
  SFValueGetArea(m_spec_func_needed_good_blk_start, &m_good_area_start,
                 "Missed Special Feature 'Required good block area: Start block'", __LINE__);
  SFValueGetArea(m_spec_func_needed_good_blk_size, &m_good_area_size,
                 "Missed Special Feature 'Required good block area: Number of blocks'", __LINE__);
  plat::DebugPrintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                    static_cast<int>(m_good_area_start), static_cast<int>(m_good_area_size));
  if (m_special_bbmark_p != nullptr) return;
  m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(m_spare_sz * 2));
  unsigned short* t = m_special_bbmark_p;
  if (t == nullptr) return;
  for (uint32_t i = 0; i < m_spare_sz; ++i) t[i] = 0;
  if (m_dev_word_size == 1) {
    t[5] = 3;
  } else if (m_dev_word_size == 2) {
    t[0] = 1;
  } else {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    return;
  }
  t[m_spare_sz - 1] = 15;
}

void BBMgr_Skip_RGB::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  SkipTranslateAll(logical, physical, 0, __LINE__, kFile);
}

uint32_t BBMgr_Skip_RGB::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Skip_RGB::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

int BBMgr_Skip_RGB::ReportBadBlock(unsigned short dutMask, uint32_t block) {
  if (!m_is_initialized) {
    Raise(ALG_ERR_ASSERT, __LINE__, kFile, "not intialized");
    return 0;
  }
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((dutMask & (1u << d)) == 0) continue;
    ++m_bad_blk_found[d];
    if (block >= m_good_area_start && block - m_good_area_start < m_good_area_size) {
      plat::DebugPrintf(
          "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
          static_cast<int>(block), static_cast<int>(m_good_area_start),
          static_cast<int>(m_good_area_start + m_good_area_size - 1));
      if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d),
                                    block * 4096u + 2048u, 0) == 0)
        stop = true;
      continue;
    }
    if (m_bad_blk_cnt[d] <= m_blk_bad_max) {
      m_bad_blk_list[d][m_bad_blk_cnt[d]].dwBadBlk = block;
      m_bad_blk_list[d][m_bad_blk_cnt[d]].dwInfo = 0;
      ++m_bad_blk_cnt[d];
    }
  }
  return stop ? 1 : 0;
}

int BBMgr_Skip_RGB::HasSpecialBBmark() {
  return 0;
}

unsigned short* BBMgr_Skip_RGB::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

BBMgr_Skip_RGB::~BBMgr_Skip_RGB() {
  plat::DebugPrintf("BBMgr_Skip_RGB: dtor\n");
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Skip with Required Good Blocks";
static const char* _BBFileName = "BBMgr_Skip_RGB";
static uint32_t _BBUniqueID = 94;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Skip_RGB::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Skip_RGB::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Skip_RGB>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

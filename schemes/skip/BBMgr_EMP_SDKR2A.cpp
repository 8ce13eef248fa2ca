// Scheme 146 "EMP File System for SDKR2A": the skip layout of Skip Bad Blocks
// for a file system whose two management blocks, 0 and 1, must be good. The
// marks are judged with a special table: spare positions 0, 1 and 5, by the
// low byte.
#include "schemes/skip/BBMgr_EMP_SDKR2A.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_EMP_SDKR2A";

}  // namespace

BBMgr_EMP_SDKR2A::BBMgr_EMP_SDKR2A(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                   uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                   FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                   uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_EMP_SDKR2A::Initialize() {
  BadBlockMgr::Initialize();
  if (m_special_bbmark_p != nullptr) return;
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "device\tdata width specified niether 16\tnor\t8!?");
    return;
  }
  m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(18));
  if (m_special_bbmark_p == nullptr) return;
  static const unsigned short kTable[] = {3, 3, 0, 0, 0, 3, 15};
  for (size_t i = 0; i < sizeof kTable / sizeof kTable[0]; ++i) m_special_bbmark_p[i] = kTable[i];
}

void BBMgr_EMP_SDKR2A::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  SkipTranslateAll(logical, physical, 0, __LINE__, kFile);
}

uint32_t BBMgr_EMP_SDKR2A::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_EMP_SDKR2A::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      const uint32_t b = m_bad_blk_list[d][i].dwBadBlk;
      const char* fmt = b == 0   ? "\tMBBS block of DUT%d\tis bad\n"
                        : b == 1 ? "\tIFBS block of DUT%d\tis bad\n"
                                 : nullptr;
      if (fmt == nullptr) continue;
      char msg[48];
      snprintf(msg, sizeof msg, fmt, d + 1);
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 0) == 0)
        stop = true;
    }
  }
  return stop;
}

int BBMgr_EMP_SDKR2A::HasSpecialBBmark() {
  // Without its table (the host gave no memory) the algorithm must not be
  // told to judge marks by one: it would read the table through a null pointer.
  return m_special_bbmark_p != nullptr ? 1 : 0;
}

unsigned short* BBMgr_EMP_SDKR2A::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A() {
  plat::DebugPrintf("BBMgr_EMP_SDKR2A:\tdtor\n");
  // The table goes back to the host, like every other scheme's host memory.
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "EMP File System for SDKR2A";
static const char* _BBFileName = "BBMgr_EMP_SDKR2A";
static uint32_t _BBUniqueID = 146;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_EMP_SDKR2A::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_EMP_SDKR2A::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_EMP_SDKR2A>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

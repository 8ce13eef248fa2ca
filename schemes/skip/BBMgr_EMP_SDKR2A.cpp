// Scheme 146 "EMP File System for SDKR2A": the skip layout of Skip Bad Blocks
// for a file system whose two management blocks, 0 and 1, must be good. The
// marks are judged with a special table: spare positions 0, 1 and 5, by the
// low byte.
#include "schemes/skip/BBMgr_EMP_SDKR2A.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_EMP_SDKR2A, 146, "EMP File System for SDKR2A", "BBMgr_EMP_SDKR2A");

namespace {

const char kFile[] = "BBMgr_EMP_SDKR2A";

}  // namespace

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

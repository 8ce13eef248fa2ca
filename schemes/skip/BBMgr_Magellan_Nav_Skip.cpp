// Scheme 150 "Magellan Navigation large blocks": the skip layout of Skip Bad
// Blocks with a fixed special bad-block mark table for 8-bit devices: spare
// byte 5 is the mark (64 entries, end code in entry 63).
#include "schemes/skip/BBMgr_Magellan_Nav_Skip.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Magellan_Nav_Skip, 150, "Magellan Navigation large blocks",
                   "BBMgr_Magellan_Nav_Skip");

namespace {

const char kFile[] = "BBMgr_Magellan_Nav_Skip";

}  // namespace

void BBMgr_Magellan_Nav_Skip::Initialize() {
  if (m_special_bbmark_p == nullptr) {
    m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(kTableEntries * 2));
    unsigned short* t = m_special_bbmark_p;
    if (t != nullptr) {
      for (uint32_t i = 0; i < kTableEntries; ++i) t[i] = 0;
      t[kTableEntries - 1] = 15;
    }
    if (m_dev_word_size == 1) {
      if (t != nullptr) t[5] = 3;
    } else {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
      return;
    }
  }
  BadBlockMgr::Initialize();
}

void BBMgr_Magellan_Nav_Skip::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  SkipTranslateAll(logical, physical, 0, __LINE__, kFile);
}

uint32_t BBMgr_Magellan_Nav_Skip::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Magellan_Nav_Skip::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Magellan_Nav_Skip::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4], ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
}

int BBMgr_Magellan_Nav_Skip::HasSpecialBBmark() {
  // Without its table (the host gave no memory) the algorithm must not be
  // told to judge marks by one: it would read the table through a null pointer.
  return m_special_bbmark_p != nullptr ? 1 : 0;
}

unsigned short* BBMgr_Magellan_Nav_Skip::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

BBMgr_Magellan_Nav_Skip::~BBMgr_Magellan_Nav_Skip() {
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
  plat::DebugPrintf("BBMgr_Magellan_Nav_Skip: dtor\n");
}

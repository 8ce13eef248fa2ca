// Scheme 60 "Skip with Specail Bad Block Mark": the skip layout of Skip Bad
// Blocks, with a special bad-block mark table built from the settings
// "Bad Block Marker Offset" (mandatory: a spare-area word position) and
// "Bad Block Mark Masks" (which part of a 16-bit word must read all ones).
// Spare words 0 and 5 and the configured position are judged; the table has
// 32 entries and ends with the end code in entry 31.
#include "schemes/skip/BBMgr_Skip_BBMark.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_BBMark, 60, "Skip with Specail Bad Block Mark", "BBMgr_Skip_BBMark");

namespace {

const char kFile[] = "BBMgr_Skip_BBMark";

}  // namespace

void BBMgr_Skip_BBMark::Initialize() {
  BadBlockMgr::Initialize();
  if (m_special_bbmark_p != nullptr) return;

  m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(kTableEntries * 2));
  unsigned short* t = m_special_bbmark_p;
  if (t != nullptr) {
    for (uint32_t i = 0; i < kTableEntries; ++i) t[i] = 0;
    t[kTableEntries - 1] = 15;
  }
  uint32_t pos = 0;
  SFValueGetPrivate("Bad Block Marker Offset", &pos, __LINE__, kFile);
  uint32_t masks = 0;
  m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
  if (t == nullptr) return;

  // A position past the table has no entry to carry its code.
  const bool posInTable = pos < kTableEntries;
  if (m_dev_word_size == 1) {
    t[0] = 3;
    for (int i = 1; i <= 4; ++i) t[i] = 0;
    t[5] = 3;
    if (posInTable) t[pos] = 3;
    t[kTableEntries - 1] = 15;
  } else if (m_dev_word_size == 2) {
    unsigned short code = 0;
    if (masks == 0)
      code = 1;  // the whole word must read 0xFFFF
    else if (masks == 1)
      code = 3;  // the low byte must read 0xFF
    else if (masks == 2)
      code = 5;  // the first byte must read 0xFF
    if (code != 0) {
      t[0] = code;
      t[5] = code;
      if (posInTable) t[pos] = code;
    }
    for (int i = 1; i <= 4; ++i) t[i] = 0;
    t[kTableEntries - 1] = 15;
  } else {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
  }
}

void BBMgr_Skip_BBMark::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

void BBMgr_Skip_BBMark::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) {
  SkipTranslateAll(logical, physical, start, __LINE__, kFile);
}

uint32_t BBMgr_Skip_BBMark::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Skip_BBMark::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

int BBMgr_Skip_BBMark::HasSpecialBBmark() {
  // Without its table (the host gave no memory) the algorithm must not be
  // told to judge marks by one: it would read the table through a null pointer.
  return m_special_bbmark_p != nullptr ? 1 : 0;
}

unsigned short* BBMgr_Skip_BBMark::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark() {
  // The table goes back to the host, like every other scheme's host memory.
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
  plat::DebugPrintf("BBMgr_Skip_BBMark: dtor\n");
}

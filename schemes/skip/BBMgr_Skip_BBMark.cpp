// Scheme 60 "Skip with Specail Bad Block Mark": the skip layout of Skip Bad
// Blocks, with a special bad-block mark table built from the settings
// "Bad Block Marker Offset" (mandatory: a spare-area word position) and
// "Bad Block Mark Masks" (which part of a 16-bit word must read all ones).
// Spare words 0 and 5 and the configured position are judged; the table has
// 32 entries and ends with the end code in entry 31.
#include "schemes/skip/BBMgr_Skip_BBMark.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_Skip_BBMark";

}  // namespace

BBMgr_Skip_BBMark::BBMgr_Skip_BBMark(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                     FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                     uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                     uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {}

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

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Skip with Specail Bad Block Mark";
static const char* _BBFileName = "BBMgr_Skip_BBMark";
static uint32_t _BBUniqueID = 60;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Skip_BBMark::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Skip_BBMark::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Skip_BBMark>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

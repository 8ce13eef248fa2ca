// Scheme 107 "Skip Bad Blocks within PrivateArea": the skip layout of Skip
// Bad Blocks, limited to the logical blocks of the private area that the
// mandatory setting "Blocks of Private Area" gives (large-page devices).
#include "schemes/skip/BBMgr_Skip_PrivateArea.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_Skip_PrivateArea";

}  // namespace

BBMgr_Skip_PRA::BBMgr_Skip_PRA(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_Skip_PRA::Initialize() {
  plat::DebugPrintf("BBMgr_Skip_PRA::Initialize ()\n");
  BadBlockMgr::Initialize();
  if (m_spare_sz != 64) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
    return;
  }
  if (m_api_p->SFValueGet("Blocks of Private Area", &m_pra_blocks) == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Missed Special Feature 'Blocks of Private Area'");
    return;
  }
  if (m_pra_blocks > m_dev_blocks - m_blk_bad_max) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "the value of 'Blocks of Private Area' is over range!");
    return;
  }
  plat::DebugPrintf("Blocks of Private Area=#%d\n", static_cast<int>(m_pra_blocks));
}

void BBMgr_Skip_PRA::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  SkipTranslateAll(logical, physical, 0, __LINE__, kFile);
}

uint32_t BBMgr_Skip_PRA::NumBlocksProgGet() {
  const uint32_t room = m_pra_blocks;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_Skip_PRA::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

BBMgr_Skip_PRA::~BBMgr_Skip_PRA() {
  plat::DebugPrintf("BBMgr_Skip_PRA: dtor\n");
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Skip Bad Blocks within PrivateArea";
static const char* _BBFileName = "BBMgr_Skip_PrivateArea";
static uint32_t _BBUniqueID = 107;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Skip_PRA::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Skip_PRA::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Skip_PRA>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

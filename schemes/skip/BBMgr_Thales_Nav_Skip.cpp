// Scheme 23 "Thales Navigation Skip": the skip layout of Skip Bad Blocks
// under its own number; pages come from the image slice as the base hands
// them out.
#include "schemes/skip/BBMgr_Thales_Nav_Skip.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_Thales_Nav_Skip";

}  // namespace

BBMgr_Thales_Nav_Skip::BBMgr_Thales_Nav_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                             FlashProgAPI* flashapi_p, unsigned char data_width,
                                             uint32_t value1, uint32_t value2, uint32_t value3,
                                             uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_Thales_Nav_Skip::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  SkipTranslateAll(logical, physical, 0, __LINE__, kFile);
}

uint32_t BBMgr_Thales_Nav_Skip::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Thales_Nav_Skip::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Thales_Nav_Skip::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                        unsigned char* data[4], ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
}

BBMgr_Thales_Nav_Skip::~BBMgr_Thales_Nav_Skip() {
  plat::DebugPrintf("BBMgr_Thales_Nav_Skip: dtor\n");
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Thales Navigation Skip";
static const char* _BBFileName = "BBMgr_Thales_Nav_Skip";
static uint32_t _BBUniqueID = 23;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Thales_Nav_Skip::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Thales_Nav_Skip::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Thales_Nav_Skip>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

// Scheme 192 "Skip With Monahans ECC": the skip layout of Skip Bad Blocks
// under its own number. It computes no ECC.
#include "schemes/skip/BBMgr_Skip_Monahans_ECC.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_Skip_Monahans_ECC";

}  // namespace

BBMgr_Skip_Monahans_ECC::BBMgr_Skip_Monahans_ECC(uint32_t dev_blocks, uint32_t img_blocks,
                                                 uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                 uint32_t mainarea_sz, uint32_t spare_sz,
                                                 FlashProgAPI* flashapi_p, unsigned char data_width,
                                                 uint32_t value1, uint32_t value2, uint32_t value3,
                                                 uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_Skip_Monahans_ECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

void BBMgr_Skip_Monahans_ECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) {
  SkipTranslateAll(logical, physical, start, __LINE__, kFile);
}

uint32_t BBMgr_Skip_Monahans_ECC::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Skip_Monahans_ECC::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

BBMgr_Skip_Monahans_ECC::~BBMgr_Skip_Monahans_ECC() {
  plat::DebugPrintf("BBMgr_Skip_Monahans_ECC: dtor\n");
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Skip With Monahans ECC";
static const char* _BBFileName = "BBMgr_Skip_Monahans_ECC";
static uint32_t _BBUniqueID = 192;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Skip_Monahans_ECC::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Skip_Monahans_ECC::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Skip_Monahans_ECC>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

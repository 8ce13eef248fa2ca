// Scheme 6 "Qualcomm MSM6100 style": the skip layout of BBMgr_Skip.
#include "schemes/skip/BBMgr_Qualcomm.h"

#include "platform/DebugPort.h"

BBMgr_Qualcomm::BBMgr_Qualcomm(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_Qualcomm::NewImageDataNotify() {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() {
  plat::DebugPrintf("BBMgr_Qualcomm: dtor\n");
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Qualcomm MSM6100 style";
static const char* _BBFileName = "BBMgr_Qualcomm";
static uint32_t _BBUniqueID = 6;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Qualcomm::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Qualcomm>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

// Scheme 114 "X-Loader Skip": behaves exactly as scheme 116, down to the
// destructor's debug line.
#include "schemes/partition/BBMgr_X-Loader_Skip.h"

BBMgr_XLoader_Skip::BBMgr_XLoader_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : BBMgr_GenericMPF(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                       data_width, value1, value2, value3, value4, value5, markOffset) {}

BBMgr_XLoader_Skip::~BBMgr_XLoader_Skip() {}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "X-Loader Skip";
static const char* _BBFileName = "BBMgr_X-Loader_Skip";
static uint32_t _BBUniqueID = 114;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_XLoader_Skip::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_XLoader_Skip::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_XLoader_Skip>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);

// Scheme 138 "Skip bad blocks MLC2". Logical block 0 is the first good
// block of each DUT (block 0 on every DUT that passes the base checks).
#include "badblock/BBMgr_Skip_MLC2.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_Skip_MLC2";

bool KeptErased(uint32_t block, uint32_t page) {
  return block == 0 && ((page >= 4 && page <= 9) || page == 126 || page == 127);
}

}  // namespace

BBMgr_Skip_MLC2::BBMgr_Skip_MLC2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {}

void BBMgr_Skip_MLC2::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

uint32_t BBMgr_Skip_MLC2::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Skip_MLC2::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Skip_MLC2::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (KeptErased(block, page)) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
  }
}

void BBMgr_Skip_MLC2::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                      ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* ptrs[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
  BasePageDataGet(block, page, mode, ptrs, info);
  data = ptrs[0];
}

void BBMgr_Skip_MLC2::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start) {
  SkipTranslateAll(logical, physical, start, __LINE__, kFile);
}

BBMgr_Skip_MLC2::~BBMgr_Skip_MLC2() {
  plat::DebugPrintf("BBMgr_Skip_MLC2: dtor\n");
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Skip bad blocks MLC2";
static const char* _BBFileName = "BBMgr_Skip_MLC2";
static uint32_t _BBUniqueID = 138;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Skip_MLC2::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Skip_MLC2::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Skip_MLC2>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
